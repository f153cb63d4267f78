#pragma once

#include "platform/CpuStat.h"

#include <QString>

#include <mutex>

// The system-wide performance facts of the operating-system class (processor queue length,
// process and thread counts, rates of system calls, context switches and exception
// dispatches), built from /proc.
struct TSystemPerformance
{
    double ProcessorQueueLength = 0;      // runnable tasks beyond the online processors
    double Processes = 0;                 // numeric entries of /proc, recounted at most once a second
    double Threads = 0;                   // scheduling entities, from /proc/loadavg
    double SystemCallsPerSec = 0;         // no source on Linux: always 0
    double ContextSwitchesPerSec = 0;     // "ctxt" delta over the time since the last sample
    double ExceptionDispatchesPerSec = 0; // no source on Linux: always 0
};

// Keeps the context-switch baseline between samples; one instance serves the whole process
// and guards its baseline with its own lock.
class TSystemPerformanceReader
{
public:
    explicit TSystemPerformanceReader(const QString &root = QStringLiteral("/"));

    // Fills `out` from a /proc/stat sample the caller already took plus /proc and
    // /proc/loadavg. `nowMs` is the sample's tick count. Facts that cannot be read stay 0;
    // false, with the reasons in *error, when any of them failed. Listing /proc costs about
    // half a microsecond per process, far more than the rest together, so the process count
    // is taken again only when a second has passed since the last count.
    bool Read(const TCpuStat &stat, quint64 nowMs, TSystemPerformance &out, QString *error = nullptr);

    QString Root() const { return m_root; }

private:
    QString m_root;
    QByteArray m_procPath;
    QByteArray m_loadavgPath;
    std::mutex m_mutex;
    qint64 m_processes = -1;
    quint64 m_processesMs = 0;
    quint64 m_lastSwitches = 0;
    quint64 m_lastMs = 0;
    bool m_haveBaseline = false;
};

// Counts the entries of a folder whose names are all digits (the processes of /proc);
// -1 when the folder cannot be read.
qint64 CountNumericEntries(const char *folder);
