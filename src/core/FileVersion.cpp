#include "core/FileVersion.h"

#include "core/AppPaths.h"
#include "core/Version.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads little-endian fields of an open file at absolute offsets; any read past the end or
// that fails leaves ok false and gives 0.
class TFieldReader
{
public:
    explicit TFieldReader(int fd, qint64 size) : m_fd(fd), m_size(size) {}

    quint32 U32(qint64 at) { return quint32(Bytes(at, 4)); }
    quint16 U16(qint64 at) { return quint16(Bytes(at, 2)); }
    bool ok = true;

private:
    quint64 Bytes(qint64 at, int n)
    {
        unsigned char b[8] = {0};
        if (!ok || at < 0 || at + n > m_size || ::pread(m_fd, b, size_t(n), off_t(at)) != n) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | b[i];
        return v;
    }

    int m_fd;
    qint64 m_size;
};

constexpr quint32 ResourceVersionType = 16;
constexpr quint32 FixedInfoSignature = 0xFEEF04BD;
constexpr int MaxSections = 96;
constexpr quint32 MaxDirectoryEntries = 4096;

struct TSection
{
    quint32 VirtualAddress = 0;
    quint32 VirtualSize = 0;
    quint32 RawOffset = 0;
    quint32 RawSize = 0;
};

// The file offset of a relative virtual address, or -1.
qint64 FileOffset(const QList<TSection> &sections, quint32 rva)
{
    for (const TSection &s : sections) {
        const quint32 span = qMax(s.VirtualSize, s.RawSize);
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < span) {
            const quint32 delta = rva - s.VirtualAddress;
            if (delta >= s.RawSize)
                return -1;
            return qint64(s.RawOffset) + delta;
        }
    }
    return -1;
}

// The entry of a resource directory (at file offset `dir`) whose id is `id`, or the first
// entry when `id` is negative; its raw offset field, or nothing.
std::optional<quint32> DirectoryEntry(TFieldReader &r, qint64 dir, qint64 id)
{
    const quint32 named = r.U16(dir + 12);
    const quint32 ids = r.U16(dir + 14);
    if (!r.ok || named + ids > MaxDirectoryEntries)
        return std::nullopt;
    for (quint32 i = 0; i < named + ids; ++i) {
        const qint64 entry = dir + 16 + qint64(i) * 8;
        const quint32 name = r.U32(entry);
        const quint32 offset = r.U32(entry + 4);
        if (!r.ok)
            return std::nullopt;
        if (id < 0 || (!(name & 0x80000000u) && name == quint32(id)))
            return offset;
    }
    return std::nullopt;
}

// The file version of a Windows program or library: the fixed part of its version resource.
QString PortableExecutableVersion(int fd, qint64 size, bool four)
{
    TFieldReader r(fd, size);
    if (r.U16(0) != 0x5A4D) // "MZ"
        return QString();
    const qint64 pe = r.U32(0x3C);
    if (!r.ok || r.U32(pe) != 0x00004550) // "PE\0\0"
        return QString();
    const int sectionCount = r.U16(pe + 6);
    const int optionalSize = r.U16(pe + 20);
    const qint64 optional = pe + 24;
    const quint16 magic = r.U16(optional);
    if (!r.ok || sectionCount > MaxSections || (magic != 0x10b && magic != 0x20b))
        return QString();
    const qint64 directories = optional + (magic == 0x20b ? 112 : 96);
    const quint32 directoryCount = r.U32(optional + (magic == 0x20b ? 108 : 92));
    if (!r.ok || directoryCount < 3 || directories + 3 * 8 > optional + optionalSize)
        return QString();
    const quint32 resourceRva = r.U32(directories + 2 * 8);
    QList<TSection> sections;
    const qint64 table = optional + optionalSize;
    for (int i = 0; i < sectionCount; ++i) {
        const qint64 at = table + qint64(i) * 40;
        sections << TSection{r.U32(at + 12), r.U32(at + 8), r.U32(at + 20), r.U32(at + 16)};
    }
    if (!r.ok || resourceRva == 0)
        return QString();
    const qint64 root = FileOffset(sections, resourceRva);
    if (root < 0)
        return QString();
    // Three levels: type, name, language; the first name and language of the version type.
    qint64 dir = root;
    quint32 entry = 0;
    for (int level = 0; level < 3; ++level) {
        const std::optional<quint32> found = DirectoryEntry(r, dir, level == 0 ? qint64(ResourceVersionType) : -1);
        if (!found)
            return QString();
        entry = *found;
        const bool subdirectory = entry & 0x80000000u;
        if (subdirectory != (level < 2))
            return QString();
        dir = root + (entry & 0x7fffffffu);
    }
    const qint64 data = FileOffset(sections, r.U32(dir));
    const quint32 dataSize = r.U32(dir + 4);
    if (!r.ok || data < 0)
        return QString();
    // VS_VERSIONINFO: a header, the key "VS_VERSION_INFO" and padding, then the fixed part.
    for (qint64 at = 4; at + 16 <= qint64(qMin<quint32>(dataSize, 256)); at += 4) {
        if (r.U32(data + at) != FixedInfoSignature)
            continue;
        const quint32 ms = r.U32(data + at + 8);
        const quint32 ls = r.U32(data + at + 12);
        if (!r.ok)
            return QString();
        QString text = QStringLiteral("%1.%2.%3").arg(ms >> 16).arg(ms & 0xffff).arg(ls >> 16);
        if (four)
            text += QStringLiteral(".%1").arg(ls & 0xffff);
        return text;
    }
    return QString();
}

} // namespace

QString FileVersionText(const QString &path, bool four)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return QString();
    if (fi.canonicalFilePath() == QFileInfo(ExecutablePath()).canonicalFilePath()) {
        if (four)
            return QStringLiteral("%1.%2.%3.%4")
                .arg(ORVANE_VERSION_MAJOR)
                .arg(ORVANE_VERSION_MINOR)
                .arg(ORVANE_VERSION_PATCH)
                .arg(ORVANE_VERSION_BUILD);
        return QStringLiteral("%1.%2.%3").arg(ORVANE_VERSION_MAJOR).arg(ORVANE_VERSION_MINOR).arg(ORVANE_VERSION_PATCH);
    }
    // Only a regular file is read; a FIFO or device must not block or be consumed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return QString();
    struct stat st;
    QString text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        text = PortableExecutableVersion(fd, qint64(st.st_size), four);
    ::close(fd);
    return text;
}
