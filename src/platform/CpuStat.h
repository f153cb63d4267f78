#pragma once

#include <QList>
#include <QString>

// Processor times are counted in clock ticks of 10 ms. Over a window shorter than this many ticks
// per processor a share is mostly the rounding of those counters, so a sampler or list shared by
// several items keeps the figures of its last full window instead of measuring again.
constexpr quint64 MinShareWindowTicks = 25;

// Cumulative processor times of /proc/stat, in clock ticks (USER_HZ).
struct TCpuTimes
{
    quint64 User = 0;
    quint64 Nice = 0;
    quint64 System = 0;
    quint64 Idle = 0;
    quint64 IoWait = 0;
    quint64 Irq = 0;
    quint64 SoftIrq = 0;
    quint64 Steal = 0;
    // Guest times are already part of User and Nice; they are kept for completeness only.
    quint64 Guest = 0;
    quint64 GuestNice = 0;

    // Time spent waiting: idle plus waiting for input/output.
    quint64 IdleAll() const { return Idle + IoWait; }
    // Kernel time the way the load formulas want it: system, interrupts, stolen time and the
    // idle time, which counts as kernel time there.
    quint64 KernelAll() const { return System + Irq + SoftIrq + Steal + IdleAll(); }
    quint64 UserAll() const { return User + Nice; }
    quint64 Total() const { return KernelAll() + UserAll(); }
};

struct TCpuLine
{
    int Cpu = -1; // the N of "cpuN"
    TCpuTimes Times;
};

// One sample of /proc/stat.
struct TCpuStat
{
    TCpuTimes Total;             // the "cpu" line
    QList<TCpuLine> Cpus;        // the "cpuN" lines in file order (online processors)
    quint64 ContextSwitches = 0; // "ctxt"
    quint64 ProcsRunning = 0;    // "procs_running"
    quint64 ProcsBlocked = 0;    // "procs_blocked"
    quint64 BootTime = 0;        // "btime", seconds since 1970
    bool HasContextSwitches = false;
    bool HasProcsRunning = false;
};

// Reads `root`/proc/stat. Process-wide facts: the processor totals (CPU item), the per-processor
// lines (CPUUSAGE) and the totals the process items divide by all come from here.
class TCpuStatReader
{
public:
    explicit TCpuStatReader(const QString &root = QStringLiteral("/"));
    // False, with the reason in *error, when the file cannot be read or has no "cpu" line.
    bool Read(TCpuStat &out, QString *error = nullptr) const;

private:
    QByteArray m_path;
};

// Parses the text of /proc/stat; false when it holds no "cpu" line.
bool ParseCpuStat(const char *data, qsizetype size, TCpuStat &out);
