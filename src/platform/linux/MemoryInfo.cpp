#include "platform/MemoryInfo.h"

#include "platform/linux/PseudoFile.h"

#include <QFile>

#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

quint64 KiBValue(const char *p, const char *eol)
{
    while (p < eol && (*p == ' ' || *p == '\t'))
        ++p;
    quint64 v = 0;
    while (p < eol && *p >= '0' && *p <= '9')
        v = v * 10 + quint64(*p++ - '0');
    return v * 1024;
}

quint64 PageSize()
{
    static const quint64 size = quint64(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    return size;
}

} // namespace

TMemInfo ParseMemInfo(const char *data, qsizetype size)
{
    TMemInfo m;
    bool haveAvailable = false;
    quint64 memFree = 0, buffers = 0, cached = 0;
    const char *p = data;
    const char *const end = data + size;
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        const char *colon = static_cast<const char *>(std::memchr(p, ':', size_t(eol - p)));
        if (colon) {
            const size_t len = size_t(colon - p);
            auto is = [&](const char *key) { return std::strlen(key) == len && std::memcmp(p, key, len) == 0; };
            if (is("MemTotal")) {
                m.MemTotal = KiBValue(colon + 1, eol);
                m.HasMemTotal = true;
            } else if (is("MemAvailable")) {
                m.MemAvailable = KiBValue(colon + 1, eol);
                haveAvailable = true;
            } else if (is("MemFree")) {
                memFree = KiBValue(colon + 1, eol);
            } else if (is("Buffers")) {
                buffers = KiBValue(colon + 1, eol);
            } else if (is("Cached")) {
                cached = KiBValue(colon + 1, eol);
            } else if (is("SwapTotal")) {
                m.SwapTotal = KiBValue(colon + 1, eol);
            } else if (is("Committed_AS")) {
                m.CommittedAs = KiBValue(colon + 1, eol);
            }
        }
        p = eol + 1;
    }
    if (!haveAvailable)
        m.MemAvailable = qMin(m.MemTotal, memFree + buffers + cached);
    return m;
}

quint64 UserAddressSpaceSize(const QString &mapsPath, quint64 limit)
{
    QByteArray maps;
    if (!ReadPseudoFile(mapsPath, maps, nullptr, 4 << 20))
        return 0;
    quint64 size = 0;
    for (const QByteArray &line : maps.split('\n')) {
        if (!line.endsWith("[stack]"))
            continue;
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash < 0 || space < dash)
            break;
        bool ok = false;
        const quint64 stackEnd = line.mid(dash + 1, space - dash - 1).toULongLong(&ok, 16);
        if (!ok || stackEnd == 0)
            break;
        size = 1;
        while (size < stackEnd && size < (quint64(1) << 63))
            size <<= 1;
        break;
    }
    if (size && limit && limit < size)
        size = limit;
    return size;
}

TMemoryReader::TMemoryReader(const QString &root)
    : m_meminfoPath(QFile::encodeName(RootedPath(root, "/proc/meminfo")))
    , m_statmPath(QFile::encodeName(RootedPath(root, "/proc/self/statm")))
    , m_mapsPath(RootedPath(root, "/proc/self/maps"))
{
}

bool TMemoryReader::Read(TMemoryStatus &out, QString *error) const
{
    out = TMemoryStatus();
    QByteArray data;
    QString why;
    if (!ReadPseudoFile(m_meminfoPath.constData(), data, &why, 65536)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(QFile::decodeName(m_meminfoPath), why);
        return false;
    }
    const TMemInfo m = ParseMemInfo(data.constData(), data.size());
    if (!m.HasMemTotal) {
        if (error)
            *error = QStringLiteral("%1 has no MemTotal").arg(QFile::decodeName(m_meminfoPath));
        return false;
    }
    out.TotalPhys = m.MemTotal;
    out.AvailPhys = qMin(m.MemAvailable, m.MemTotal);
    out.TotalPageFile = m.MemTotal + m.SwapTotal;
    // With overcommit the committed total can pass the limit; nothing is left then.
    out.AvailPageFile = m.CommittedAs < out.TotalPageFile ? out.TotalPageFile - m.CommittedAs : 0;

    // The address-space size never changes while the process runs; it is looked up once per
    // reader.
    quint64 space = m_addressSpace.load(std::memory_order_relaxed);
    if (space == 0) {
        struct rlimit rl;
        quint64 limit = 0;
        if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            limit = quint64(rl.rlim_cur);
        space = UserAddressSpaceSize(m_mapsPath, limit);
        m_addressSpace.store(space, std::memory_order_relaxed);
    }
    if (space && ReadPseudoFile(m_statmPath.constData(), data, nullptr, 4096)) {
        quint64 pages = 0;
        for (char c : data) {
            if (c < '0' || c > '9')
                break;
            pages = pages * 10 + quint64(c - '0');
        }
        const quint64 vmSize = pages * PageSize();
        out.TotalVirtual = space;
        out.AvailVirtual = vmSize < out.TotalVirtual ? out.TotalVirtual - vmSize : 0;
    }
    return true;
}
