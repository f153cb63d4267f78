#pragma once

#include "platform/CpuStat.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// What TProcessReader::ReadProcess fills besides the identity and times of /proc/PID/stat.
enum TProcessFields : unsigned {
    pfStat = 0,        // pid, start time, times, page faults, threads (always read)
    pfName = 1,        // executable name through GetProcessName
    pfMemory = 2,      // resident and private bytes from /proc/PID/status
    pfHandles = 4,     // open descriptors, the entries of /proc/PID/fd
};

// A process is the pair of its pid and its start time: a pid that the kernel hands out again
// belongs to a new process with a later start time.
struct TProcessKey
{
    qint64 Pid = 0;
    quint64 StartTime = 0; // clock ticks after boot
    bool operator==(const TProcessKey &o) const = default;
};

inline size_t qHash(const TProcessKey &k, size_t seed = 0) noexcept
{
    return ::qHash(k.Pid, seed) ^ ::qHash(k.StartTime, seed * 31 + 7);
}

struct TProcessSample
{
    TProcessKey Key;
    QString Name;
    QString Comm;            // the kernel's short command name (from stat)
    char State = 0;          // the state letter of stat: R, S, D, Z (ended, not yet reaped), ...
    bool KernelThread = false;
    quint64 UserTicks = 0;   // clock ticks (USER_HZ), the unit of /proc/stat
    quint64 KernelTicks = 0;
    quint64 PageFaults = 0;  // minor + major faults
    quint32 Threads = 0;
    bool HasMemory = false;  // false for kernel threads and unreadable status files
    quint64 WorkingSet = 0;  // VmRSS, bytes
    quint64 PrivateUsage = 0; // RssAnon + VmSwap, bytes
    qint64 Handles = -1;     // -1 when the descriptor table cannot be read
};

// The machine's processor time from /proc/stat: the total over all processors (the "cpu" line:
// user, nice, system, idle, iowait, irq, softirq, steal) in clock ticks, and the number of
// processors (its cpuN lines; 1 when it names none).
struct TMachineTicks
{
    quint64 Total = 0;
    int Processors = 1;
};

// Reads processes from <root>/proc. Every call reads afresh; nothing is cached.
class TProcessReader
{
public:
    explicit TProcessReader(const QString &root = QStringLiteral("/"));

    const QString &root() const { return m_root; }
    QString procRoot() const;

    // The pids present now, ascending.
    QList<qint64> ListPids() const;
    // A name known from an earlier reading of the same process (same key and short name),
    // or empty text; it spares the executable lookup.
    using TNameHint = std::function<QString(const TProcessSample &)>;

    // False when the process is gone (or its stat cannot be parsed); optional fields that
    // cannot be read are left at their defaults. Kernel threads are named by their short
    // name, as GetProcessName would name them.
    bool ReadProcess(qint64 pid, unsigned fields, TProcessSample &out, const TNameHint &hint = {}) const;
    // Every process that could be read, ascending by pid.
    QList<TProcessSample> ReadAll(unsigned fields, const TNameHint &hint = {}) const;

    // One reading of /proc/stat: the machine's total processor time and processor count.
    std::optional<TMachineTicks> ReadMachineTicks() const;
    // Its parts alone.
    std::optional<quint64> ReadTotalCpuTicks() const;
    int ReadProcessorCount() const;

private:
    QString m_root;
    QByteArray m_proc; // encoded "<root>/proc"
};

// Parses the text of /proc/PID/stat into `out` (Key, Comm, State, KernelThread, UserTicks,
// KernelTicks, PageFaults, Threads). The command name may hold spaces and parentheses: fields are counted from the
// last ")".
bool ParseProcStat(const char *text, qsizetype len, TProcessSample &out);
