/*
 * Turns /proc/meminfo, /proc/self/statm and /proc/self/maps under a chosen root into a
 * TMemoryStatus whose sizes are in bytes. ParseMemInfo reads the kibibyte fields.
 * UserAddressSpaceSize estimates the user address space from the stack mapping, capped by the
 * address-space rlimit. TMemoryReader::Read combines these results and caches the address-space
 * size in the atomic m_addressSpace with relaxed loads and stores; two first calls that race both
 * compute the value and store it.
 */
#include "platform/MemoryInfo.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// "16384 kB" in bytes; 0 when it holds no number.
quint64 KiBValue(QByteArrayView value)
{
    quint64 v = 0;
    return LeadingNumber(value, v) ? v * 1024 : 0;
}

quint64 PageSize()
{
    // Falls back to 4096 when sysconf fails; the static makes the lookup happen only once.
    static const quint64 size = quint64(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    return size;
}

} // namespace

TMemInfo ParseMemInfo(const char *data, qsizetype size)
{
    TMemInfo m;
    bool haveAvailable = false;
    quint64 memFree = 0, buffers = 0, cached = 0;
    QByteArrayView key, value;
    for (const QByteArrayView line : TTextLines(QByteArrayView(data, size))) {
        if (!SplitKeyValue(line, ':', key, value))
            continue;
        if (key == "MemTotal") {
            m.MemTotal = KiBValue(value);
            m.HasMemTotal = true;
        } else if (key == "MemAvailable") {
            m.MemAvailable = KiBValue(value);
            haveAvailable = true;
        } else if (key == "MemFree") {
            memFree = KiBValue(value);
        } else if (key == "Buffers") {
            buffers = KiBValue(value);
        } else if (key == "Cached") {
            cached = KiBValue(value);
        } else if (key == "SwapTotal") {
            m.SwapTotal = KiBValue(value);
        } else if (key == "Committed_AS") {
            m.CommittedAs = KiBValue(value);
        }
    }
    m.Cached = cached;
    // Without MemAvailable the figure is estimated as free plus buffers plus cached, capped at
    // MemTotal. For example, 100 MiB free, 20 MiB buffers and 300 MiB cached give 420 MiB.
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
    for (const QByteArrayView line : TTextLines(maps)) {
        if (!line.endsWith("[stack]"))
            continue;
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash < 0 || space < dash)
            break;
        bool ok = false;
        const quint64 stackEnd = line.sliced(dash + 1, space - dash - 1).toULongLong(&ok, 16);
        if (!ok || stackEnd == 0)
            break;
        // Rounds the stack's end address up to a power of two; for example, an end of
        // 0x7ffd12345000 gives 1 << 47. Only the first [stack] line is used, and a malformed one
        // gives 0.
        size = 1;
        while (size < stackEnd && size < (quint64(1) << 63))
            size <<= 1;
        break;
    }
    // A limit of 0 means no rlimit; otherwise the smaller of the two values wins.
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
    // The available figure is clamped so it never exceeds the total.
    out.AvailPhys = qMin(m.MemAvailable, m.MemTotal);
    // The commit limit is taken as RAM plus swap.
    out.TotalPageFile = m.MemTotal + m.SwapTotal;
    // With overcommit the committed total can pass the limit; nothing is left then.
    out.AvailPageFile = m.CommittedAs < out.TotalPageFile ? out.TotalPageFile - m.CommittedAs : 0;
    out.Committed = m.CommittedAs;
    out.Cache = m.Cached;

    // The address-space size never changes while the process runs; it is looked up once per
    // reader.
    quint64 space = m_addressSpace.load(std::memory_order_relaxed);
    // A value of 0 means not yet looked up. A lookup that yields 0 is stored as 0 and is therefore
    // retried on the next call.
    if (space == 0) {
        struct rlimit rl;
        quint64 limit = 0;
        if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            limit = quint64(rl.rlim_cur);
        space = UserAddressSpaceSize(m_mapsPath, limit);
        m_addressSpace.store(space, std::memory_order_relaxed);
    }
    // The virtual figures are set only when the address space is known and statm is readable;
    // otherwise they keep their defaults.
    if (space && ReadPseudoFile(m_statmPath.constData(), data, nullptr, 4096)) {
        quint64 pages = 0;
        // The first statm field is the program size in pages, and parsing stops at the first
        // non-digit. For example, "2500 310 ..." with 4096-byte pages gives 10240000 bytes.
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
