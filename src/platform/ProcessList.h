#pragma once

#include "platform/CpuStat.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// What a reading fills besides the identity and times of /proc/PID/stat.
enum TProcessFields : unsigned {
    pfStat = 0,         // pid, start time, times, page faults, threads (always read)
    pfName = 1,         // executable name through GetProcessName
    pfMemory = 2,       // resident and private bytes from /proc/PID/statm (+ swap, see ReadProcess)
    pfHandles = 4,      // open descriptors, the entries of /proc/PID/fd
    pfMachineTicks = 8, // a snapshot only: the machine's processor time, read before the walk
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
    qint64 ParentPid = 0;    // 0 for the first process and the kernel's own threads
    bool KernelThread = false;
    quint64 UserTicks = 0;   // clock ticks (USER_HZ), the unit of /proc/stat
    quint64 KernelTicks = 0;
    quint64 PageFaults = 0;  // minor + major faults
    quint32 Threads = 0;
    bool HasMemory = false;  // false for kernel threads, ended processes and unreadable statm files
    quint64 WorkingSet = 0;  // resident bytes (VmRSS)
    quint64 PrivateUsage = 0; // anonymous resident + swapped out bytes (RssAnon + VmSwap)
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

// One reading of the process table: every process that could be read, ascending by pid, with the
// files named by Fields.
struct TProcessSnapshot
{
    unsigned Fields = pfStat;
    qsizetype Listed = 0; // pids listed, those that ended before their stat was read included
    std::optional<TMachineTicks> Machine; // with pfMachineTicks; nothing when /proc/stat is unreadable
    QList<TProcessSample> Processes;

    bool Holds(unsigned fields) const { return (Fields & fields) == fields; }
    // The process of that pid, or with that key (pid and start time); nullptr when not there.
    const TProcessSample *FindPid(qint64 pid) const;
    const TProcessSample *Find(const TProcessKey &key) const;
};

// Reads processes from <root>/proc. Every call reads afresh; nothing is cached.
class TProcessReader
{
public:
    // `pageSize` is the unit of /proc/PID/statm: 0 for this machine's (a tree recorded on another
    // machine names its own).
    explicit TProcessReader(const QString &root = QStringLiteral("/"), quint64 pageSize = 0);

    const QString &root() const { return m_root; }
    QString procRoot() const;

    // The pids present now, ascending.
    QList<qint64> ListPids() const;
    // A name known from an earlier reading of the same process (same key and short name),
    // or empty text; it spares the executable lookup. A walk asks in ascending pid order.
    using TNameHint = std::function<QString(const TProcessSample &)>;

    // Reads one process through one handle on its folder. False when the process is gone (or
    // its stat cannot be parsed); optional fields that cannot be read are left at their
    // defaults. Kernel threads are named by their short name, as GetProcessName would name them.
    // The swapped-out part of the private bytes is only in /proc/PID/status, the dearest file
    // of the folder: it is read only while some swap space is in use (/proc/swaps), since
    // without that no process has anything swapped out.
    bool ReadProcess(qint64 pid, unsigned fields, TProcessSample &out, const TNameHint &hint = {}) const;
    // Every process that could be read, with the machine's processor time first when `fields`
    // asks for it. /proc is listed once and each process read through one handle.
    TProcessSnapshot Snapshot(unsigned fields, const TNameHint &hint = {}) const;
    // Every process that could be read, ascending by pid.
    QList<TProcessSample> ReadAll(unsigned fields, const TNameHint &hint = {}) const;

    // One reading of /proc/stat: the machine's total processor time and processor count.
    std::optional<TMachineTicks> ReadMachineTicks() const;

private:
    // What one walk knows of the tree it reads.
    struct TWalk
    {
        int ProcFd = -1;
        bool SwapInUse = true;
        bool ProcFs = false; // the kernel's own /proc, not a tree of files
    };
    TWalk StartWalk(int procFd, unsigned fields) const;
    bool ReadAt(const TWalk &walk, qint64 pid, unsigned fields, TProcessSample &out, const TNameHint &hint) const;
    // False only when no swap space is in use for certain.
    bool SwapMayBeInUse() const;

    QString m_root;
    QByteArray m_proc; // encoded "<root>/proc"
    quint64 m_pageSize = 4096;
};

// Parses the text of /proc/PID/stat into `out` (Key, Comm, State, KernelThread, UserTicks,
// KernelTicks, PageFaults, Threads). The command name may hold spaces and parentheses: fields are counted from the
// last ")".
bool ParseProcStat(const char *text, qsizetype len, TProcessSample &out);

// Parses /proc/PID/statm into `out`: WorkingSet (resident pages), PrivateUsage (resident pages
// that are not file or shared memory pages, the RssAnon of /proc/PID/status) and HasMemory
// (false when the process has no address space: a kernel thread or an ended process).
bool ParseProcStatm(const char *text, qsizetype len, quint64 pageSize, TProcessSample &out);
