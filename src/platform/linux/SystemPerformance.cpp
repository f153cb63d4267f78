/*
 * Gathers system-wide performance figures on Linux. The processor queue length and the context
 * switch rate come from an already parsed /proc/stat sample, the process count from the numeric
 * entries of /proc, and the thread count from /proc/loadavg. TSystemPerformanceReader keeps the
 * paths built from its root. Under a mutex it also keeps a process count cached for a second and
 * the previous context-switch sample, so Read needs samples in time order to give rates. Each
 * figure that cannot be had makes the result false and adds its reason to the error text, while
 * the other figures are still filled.
 */
#include "platform/SystemPerformance.h"

#include "platform/linux/PseudoFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The record layout getdents64 fills: reclen is the byte length of the whole record, and name is a
// NUL-terminated name inside it.
struct TLinuxDirent64
{
    quint64 ino;
    qint64 off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

bool AllDigits(const char *s)
{
    // An empty name is not a number.
    if (!*s)
        return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9')
            return false;
    }
    return true;
}

// The total of "running/total" in /proc/loadavg: every task (thread) the scheduler knows.
bool ParseLoadavgThreads(const QByteArray &text, std::optional<double> &threads)
{
    // In a line such as "0.52 0.58 0.59 3/812 4242" the digits right after the first slash, here
    // 812, are taken. The result is false when no digit follows the slash.
    const qsizetype slash = text.indexOf('/');
    if (slash < 0)
        return false;
    qsizetype i = slash + 1;
    quint64 v = 0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + quint64(text[i] - '0');
        ++i;
        any = true;
    }
    if (any)
        threads = double(v);
    return any;
}

void AddError(QString *error, const QString &text)
{
    if (!error)
        return;
    // Reasons are joined with "; " in the order they arise.
    if (!error->isEmpty())
        error->append(QStringLiteral("; "));
    error->append(text);
}

} // namespace

qint64 CountNumericEntries(const char *folder)
{
    // getdents64 with a large buffer: one or two system calls for a few hundred processes,
    // where readdir would stat nothing but still copy through a small buffer.
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // -1 tells the caller the folder could not be listed; a failed getdents64 call that was not
    // interrupted gives -1 as well.
    if (fd < 0)
        return -1;
    alignas(8) char buf[32768];
    qint64 count = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            count = -1;
            break;
        }
        if (n == 0)
            break;
        for (long off = 0; off < n;) {
            const auto *d = reinterpret_cast<const TLinuxDirent64 *>(buf + off);
            // A zero record length would never advance the offset, so the rest of this buffer is
            // skipped.
            if (d->reclen == 0)
                break;
            if (AllDigits(d->name))
                ++count;
            off += d->reclen;
        }
    }
    ::close(fd);
    return count;
}

TSystemPerformanceReader::TSystemPerformanceReader(const QString &root)
    : m_root(root)
    , m_procPath(QFile::encodeName(RootedPath(root, "/proc")))
    , m_loadavgPath(QFile::encodeName(RootedPath(root, "/proc/loadavg")))
{
}

bool TSystemPerformanceReader::Read(const TCpuStat &stat, quint64 nowMs, TSystemPerformance &out, QString *error)
{
    out = TSystemPerformance();
    bool ok = true;

    // Queue length: runnable tasks beyond what the online processors are running; /proc/stat
    // has one cpuN line per online processor.
    if (stat.HasProcsRunning) {
        // At least one processor is assumed. For example, 6 running tasks on 4 processors give a
        // queue of 2, while 3 running tasks give 0.
        const quint64 processors = quint64(qMax<qsizetype>(1, stat.Cpus.size()));
        out.ProcessorQueueLength = stat.ProcsRunning > processors ? double(stat.ProcsRunning - processors) : 0.0;
    } else {
        ok = false;
        AddError(error, QStringLiteral("no procs_running in /proc/stat"));
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // The count is taken again when none is cached, when the clock moved back, or when 1000 ms
    // have passed. A failed count (-1) is retried at the next call.
    if (m_processes < 0 || nowMs < m_processesMs || nowMs - m_processesMs >= 1000) {
        m_processes = CountNumericEntries(m_procPath.constData());
        m_processesMs = nowMs;
    }
    if (m_processes >= 0) {
        out.Processes = double(m_processes);
    } else {
        ok = false;
        AddError(error, QStringLiteral("cannot list %1").arg(QFile::decodeName(m_procPath)));
    }

    QByteArray loadavg;
    QString why;
    // When why stays empty, trimmed() drops the blank left after the path.
    if (!ReadPseudoFile(m_loadavgPath.constData(), loadavg, &why, 4096) || !ParseLoadavgThreads(loadavg, out.Threads)) {
        ok = false;
        AddError(error, QStringLiteral("cannot read %1 %2").arg(QFile::decodeName(m_loadavgPath), why).trimmed());
    }

    if (stat.HasContextSwitches) {
        // Example: 12000 more switches after 500 ms give 24000 per second. A counter that went
        // down is taken as a restart: the rate is dropped and the new value becomes the baseline.
        if (m_haveBaseline && nowMs > m_lastMs && stat.ContextSwitches >= m_lastSwitches)
            m_lastRate = double(stat.ContextSwitches - m_lastSwitches) * 1000.0 / double(nowMs - m_lastMs);
        else if (!m_haveBaseline || stat.ContextSwitches < m_lastSwitches)
            m_lastRate.reset();
        // Within the same millisecond the last rate stands and the old baseline stays, so
        // the next sample still measures a real interval.
        out.ContextSwitchesPerSec = m_lastRate;
        if (!m_haveBaseline || nowMs > m_lastMs || stat.ContextSwitches < m_lastSwitches) {
            m_lastSwitches = stat.ContextSwitches;
            m_lastMs = nowMs;
            m_haveBaseline = true;
        }
    } else {
        ok = false;
        AddError(error, QStringLiteral("no ctxt in /proc/stat"));
    }
    return ok;
}
