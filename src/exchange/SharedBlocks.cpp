#include "exchange/SharedBlocks.h"

#include "core/Logging.h"
#include "core/SystemError.h"
#include "exchange/RawDataXml.h"

#include <QHash>
#include <QUrl>

#include <cerrno>
#include <cstring>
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

// A block must belong to us and be closed to others.
bool OwnBlock(int fd, struct stat &st, QString &why)
{
    if (::fstat(fd, &st) != 0) {
        why = SystemErrorMessage();
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        why = QStringLiteral("block is not owned by this user or is open to others");
        return false;
    }
    if (st.st_size < 0 || st.st_size > MaxBlockSize) {
        why = QStringLiteral("block size %1 out of range").arg(qint64(st.st_size));
        return false;
    }
    return true;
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
    const qint64 needed = (body.size() + 1) * 2;
    TPublishedBlocks &table = Published();
    std::lock_guard<std::mutex> guard(table.lock);
    try {
        TPublishedBlock block = table.blocks.value(name);
        if (block.fd < 0) {
            const QByteArray n = name.toUtf8();
            const int fd = ::shm_open(n.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                throw std::runtime_error(("cannot open: " + SystemErrorMessage()).toStdString());
            struct stat st {};
            QString why;
            if (!OwnBlock(fd, st, why)) {
                ::close(fd);
                throw std::runtime_error(why.toStdString());
            }
            block.fd = fd;
            block.size = st.st_size;
            table.blocks.insert(name, block);
        }
        if (needed > block.size) {
            // Blocks only grow: a reader that sized the block a moment ago never maps past its end.
            const qint64 size = (needed * 2 + PageSize - 1) / PageSize * PageSize;
            if (size > MaxBlockSize)
                throw std::runtime_error("document too large for a shared block");
            if (::ftruncate(block.fd, size) != 0)
                throw std::runtime_error(("cannot grow: " + SystemErrorMessage()).toStdString());
            block.size = size;
            table.blocks.insert(name, block);
        }
        void *map = ::mmap(nullptr, size_t(needed), PROT_READ | PROT_WRITE, MAP_SHARED, block.fd, 0);
        if (map == MAP_FAILED)
            throw std::runtime_error(("cannot map: " + SystemErrorMessage()).toStdString());
        auto *dst = static_cast<char16_t *>(map);
        std::memcpy(dst, body.utf16(), size_t(body.size()) * 2);
        dst[body.size()] = 0;
        ::munmap(map, size_t(needed));
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool ReadSharedText(const QString &uid, QString &text, int *errorCode)
{
    text.clear();
    const QByteArray n = SharedBlockName(uid).toUtf8();
    const int fd = ::shm_open(n.constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errorCode)
            *errorCode = errno;
        return false;
    }
    struct stat st {};
    QString why;
    const bool own = OwnBlock(fd, st, why);
    if (!own || st.st_size < 2) {
        ::close(fd);
        if (errorCode)
            *errorCode = own ? ENODATA : EPERM;
        return false;
    }
    const size_t size = size_t(st.st_size);
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        if (errorCode)
            *errorCode = errno;
        return false;
    }
    const auto *src = static_cast<const char16_t *>(map);
    const size_t units = size / 2;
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
        ::close(it.value().fd);
        ::shm_unlink(it.key().toUtf8().constData());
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
        QString text;
        int code = 0;
        if (!ReadSharedText(name, text, &code)) {
            WriteLog(method, name + QStringLiteral(" Error Code: ") + QString::number(code) + QStringLiteral(" (") +
                                 SystemErrorMessage(code) + QLatin1Char(')'),
                     logError);
            return {};
        }
        return text;
    } catch (const std::exception &e) {
        WriteLog(method, name, e, logError);
        return {};
    }
}
