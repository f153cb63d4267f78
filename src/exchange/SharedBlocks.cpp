#include "exchange/SharedBlocks.h"

#include "core/Logging.h"
#include "core/SystemError.h"
#include "exchange/RawDataXml.h"
#include "platform/ProcessList.h"

#include <QHash>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 PageSize = 4096;
// A block larger than this is not one of ours.
constexpr qint64 MaxBlockSize = 256ll * 1024 * 1024;

// The last bytes of every block name the process that published into it last: its pid and its
// start time, so that a pid the kernel hands out again is not taken for it. They lie behind the
// document's terminator, where a reader that takes the text up to the first zero never looks.
struct TBlockPublisher
{
    char Magic[8];
    quint64 Pid;
    quint64 StartTime; // clock ticks after boot, as in /proc/PID/stat
    quint64 Check;     // Pid ^ StartTime ^ CheckSeed: a torn or foreign trailer does not pass
};
static_assert(sizeof(TBlockPublisher) == 32, "the trailer has a fixed layout");
constexpr qint64 TrailerSize = qint64(sizeof(TBlockPublisher));
constexpr char PublisherMagic[8] = {'o', 'r', 'v', '-', 'p', 'u', 'b', '1'};
constexpr quint64 CheckSeed = 0x6f72766e65c0ffeeull;

bool ValidTrailer(const TBlockPublisher &p)
{
    return std::memcmp(p.Magic, PublisherMagic, sizeof p.Magic) == 0 && p.Pid != 0 &&
           p.Check == (p.Pid ^ p.StartTime ^ CheckSeed);
}

TBlockPublisher PublisherOf(qint64 pid, quint64 startTime)
{
    TBlockPublisher p{};
    std::memcpy(p.Magic, PublisherMagic, sizeof p.Magic);
    p.Pid = quint64(pid);
    p.StartTime = startTime;
    p.Check = p.Pid ^ p.StartTime ^ CheckSeed;
    return p;
}

// This process as a publisher (its start time read once).
const TBlockPublisher &OwnPublisher()
{
    static const TBlockPublisher own = [] {
        TProcessSample self;
        TProcessReader().ReadProcess(::getpid(), pfStat, self);
        return PublisherOf(::getpid(), self.Key.StartTime);
    }();
    return own;
}

bool SamePublisher(const TBlockPublisher &a, const TBlockPublisher &b)
{
    return a.Pid == b.Pid && a.StartTime == b.StartTime;
}

// Whether the process a trailer names still runs: same pid, same start time, not a zombie.
bool PublisherRuns(const TBlockPublisher &p)
{
    TProcessSample s;
    if (p.Pid > quint64(std::numeric_limits<qint32>::max()) || !TProcessReader().ReadProcess(qint64(p.Pid), pfStat, s))
        return false;
    return s.Key.StartTime == p.StartTime && s.State != 'Z' && s.State != 'X';
}

bool ReadTrailer(int fd, qint64 size, TBlockPublisher &out)
{
    if (size < TrailerSize)
        return false;
    return ::pread(fd, &out, sizeof out, size - TrailerSize) == ssize_t(sizeof out) && ValidTrailer(out);
}

struct TPublishedBlock
{
    int fd = -1;
    qint64 size = 0;
};

// The blocks this process publishes, by POSIX name. One lock for the table and the writes.
class TPublishedBlocks
{
public:
    std::mutex lock;
    QHash<QString, TPublishedBlock> blocks;
};

TPublishedBlocks &Published()
{
    static TPublishedBlocks table;
    return table;
}

QString Trimmed(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && (text.at(b) == QLatin1Char('\r') || text.at(b) == QLatin1Char('\n')))
        ++b;
    while (e > b && (text.at(e - 1) == QLatin1Char('\r') || text.at(e - 1) == QLatin1Char('\n')))
        --e;
    return text.mid(b, e - b);
}

// Opens a block without ever waiting (a FIFO under the name would block open() for good) and
// without following a symbolic link; glibc's shm_open hands these flags to open(2).
int OpenBlock(const QString &name, int access)
{
    const QByteArray n = name.toUtf8();
    return ::shm_open(n.constData(), access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
}

QString OpenError(int error)
{
    if (error == ELOOP)
        return QStringLiteral("a symbolic link, not a block");
    return SystemErrorMessage(error);
}

QString FileKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("another kind of file");
}

// A block must be a regular file that belongs to us and is closed to others, of a sane size.
// `code` receives an errno value for the refusal.
bool OwnBlock(int fd, struct stat &st, QString &why, int &code)
{
    if (::fstat(fd, &st) != 0) {
        code = errno;
        why = SystemErrorMessage(code);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        code = EINVAL;
        why = QStringLiteral("not a regular file but %1").arg(FileKind(st.st_mode));
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        code = EPERM;
        why = QStringLiteral("block is not owned by this user or is open to others");
        return false;
    }
    if (st.st_size < 0 || st.st_size > MaxBlockSize) {
        code = EFBIG;
        why = QStringLiteral("block size %1 out of range").arg(qint64(st.st_size));
        return false;
    }
    return true;
}

// Whether the name still leads to the block open as `fd` (and not to one made anew).
bool NameLeadsTo(const QString &name, int fd)
{
    const int other = OpenBlock(name, O_RDONLY);
    if (other < 0)
        return false;
    struct stat a {}, b {};
    const bool same = ::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    ::close(other);
    return same;
}
} // namespace

QString SharedBlockName(const QString &uid)
{
    const QByteArray enc = QUrl::toPercentEncoding(uid.toLower());
    return QStringLiteral("/orvane.%1.").arg(::geteuid()) + QString::fromLatin1(enc);
}

bool PublishSharedText(const QString &uid, const QString &text, QString *error)
{
    const QString name = SharedBlockName(uid);
    const QString body = Trimmed(text);
    const qint64 needed = (body.size() + 1) * 2 + TrailerSize;
    TPublishedBlocks &table = Published();
    std::lock_guard<std::mutex> guard(table.lock);
    try {
        TPublishedBlock block = table.blocks.value(name);
        struct stat st {};
        QString why;
        int code = 0;
        if (block.fd >= 0 && (::fstat(block.fd, &st) != 0 || st.st_nlink == 0)) {
            // Another instance that published here last has ended and removed the name: the
            // block is published anew.
            ::close(block.fd);
            table.blocks.remove(name);
            block = TPublishedBlock{};
        }
        if (block.fd < 0) {
            const int fd = OpenBlock(name, O_RDWR | O_CREAT);
            if (fd < 0)
                throw std::runtime_error(("cannot open: " + OpenError(errno)).toStdString());
            if (!OwnBlock(fd, st, why, code)) {
                ::close(fd);
                throw std::runtime_error(why.toStdString());
            }
            block.fd = fd;
            table.blocks.insert(name, block);
        } else if (!OwnBlock(block.fd, st, why, code)) {
            throw std::runtime_error(why.toStdString());
        }
        // Another instance publishing the same uid may have grown the block meanwhile.
        block.size = st.st_size;
        if (needed > block.size) {
            // Blocks only grow: a reader that sized the block a moment ago never maps past its end.
            const qint64 size = (needed * 2 + PageSize - 1) / PageSize * PageSize;
            if (size > MaxBlockSize)
                throw std::runtime_error("document too large for a shared block");
            if (::ftruncate(block.fd, size) != 0)
                throw std::runtime_error(("cannot grow: " + SystemErrorMessage()).toStdString());
            block.size = size;
        }
        table.blocks.insert(name, block);
        void *map = ::mmap(nullptr, size_t(block.size), PROT_READ | PROT_WRITE, MAP_SHARED, block.fd, 0);
        if (map == MAP_FAILED)
            throw std::runtime_error(("cannot map: " + SystemErrorMessage()).toStdString());
        auto *dst = static_cast<char16_t *>(map);
        std::memcpy(dst, body.utf16(), size_t(body.size()) * 2);
        dst[body.size()] = 0;
        const TBlockPublisher &own = OwnPublisher();
        std::memcpy(static_cast<char *>(map) + block.size - TrailerSize, &own, sizeof own);
        ::munmap(map, size_t(block.size));
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool ReadSharedText(const QString &uid, QString &text, int *errorCode, QString *why)
{
    text.clear();
    QString reason;
    int code = 0;
    const auto fail = [&](int c, const QString &r) {
        if (errorCode)
            *errorCode = c;
        if (why)
            *why = r;
        return false;
    };
    const int fd = OpenBlock(SharedBlockName(uid), O_RDONLY);
    if (fd < 0) {
        code = errno;
        return fail(code, OpenError(code));
    }
    struct stat st {};
    if (!OwnBlock(fd, st, reason, code)) {
        ::close(fd);
        return fail(code, reason);
    }
    TBlockPublisher publisher{};
    if (st.st_size < TrailerSize + 2 || !ReadTrailer(fd, st.st_size, publisher)) {
        ::close(fd);
        return fail(ENODATA, QStringLiteral("the block names no publisher"));
    }
    // A block outlives a publisher that was killed; its data is not current.
    if (!PublisherRuns(publisher)) {
        ::close(fd);
        return fail(ESRCH, QStringLiteral("the publishing process (pid %1) has ended").arg(publisher.Pid));
    }
    const size_t size = size_t(st.st_size);
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    code = errno;
    ::close(fd);
    if (map == MAP_FAILED)
        return fail(code, SystemErrorMessage(code));
    const auto *src = static_cast<const char16_t *>(map);
    const size_t units = (size - size_t(TrailerSize)) / 2;
    size_t len = 0;
    while (len < units && src[len] != 0)
        ++len;
    text = QString::fromUtf16(src, qsizetype(len));
    ::munmap(map, size);
    if (errorCode)
        *errorCode = 0;
    return true;
}

void RemovePublishedBlocks()
{
    TPublishedBlocks &table = Published();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.blocks.cbegin(); it != table.blocks.cend(); ++it) {
        // Only a block this process published last is removed: another instance publishing the
        // same uid keeps its block (and publishes anew into one this process removed).
        const int fd = it.value().fd;
        struct stat st {};
        TBlockPublisher last{};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0 && ReadTrailer(fd, st.st_size, last) &&
            SamePublisher(last, OwnPublisher()) && NameLeadsTo(it.key(), fd))
            ::shm_unlink(it.key().toUtf8().constData());
        ::close(fd);
    }
    table.blocks.clear();
}

void SetSharedData(const TConfigItem &item)
{
    if (item.RawData.RawValues.isEmpty())
        return;
    const QString xml = CreateRawDataXml(item);
    if (xml.isEmpty())
        return;
    QString error;
    if (!PublishSharedText(item.uid, xml, &error))
        WriteLog(QStringLiteral("SetSharedData"), SharedBlockName(item.uid) + QStringLiteral(": ") + error, logError);
}

QString GetCollectorData(const QString &name)
{
    const QString method = QStringLiteral("GetCollectorData");
    WriteLog(method, name, logDebug);
    try {
        QString text, why;
        int code = 0;
        if (!ReadSharedText(name, text, &code, &why)) {
            WriteLog(method, name + QStringLiteral(" Error Code: ") + QString::number(code) + QStringLiteral(" (") + why +
                                 QLatin1Char(')'),
                     logError);
            return {};
        }
        return text;
    } catch (const std::exception &e) {
        WriteLog(method, name, e, logError);
        return {};
    }
}
