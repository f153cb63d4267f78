#pragma once

#include "platform/CpuStat.h"

#include <QString>

#include <mutex>
#include <optional>

// The system-wide performance facts of the operating-system class that Linux has (processor
// queue length, process and thread counts, context switches per second), built from /proc.
// A fact that cannot be read, or a rate without a window to measure it over, has no value.
// Linux counts neither system calls nor exception dispatches: those facts are not here at all.
struct TSystemPerformance
{
    std::optional<double> ProcessorQueueLength;  // runnable tasks beyond the online processors
    std::optional<double> Processes;             // numeric entries of /proc, recounted at most once a second
    std::optional<double> Threads;               // scheduling entities, from /proc/loadavg
    std::optional<double> ContextSwitchesPerSec; // "ctxt" delta over the time since the last sample
};

// Keeps the context-switch baseline between samples; one instance serves the whole process
// and guards its baseline with its own lock.
class TSystemPerformanceReader
{
public:
    explicit TSystemPerformanceReader(const QString &root = QStringLiteral("/"));

    // Fills `out` from a /proc/stat sample the caller already took plus /proc and
    // /proc/loadavg. `nowMs` is the sample's tick count. Facts that cannot be read have no
    // value; false, with the reasons in *error, when any of them failed. The first sample
    // only starts the context-switch baseline. Listing /proc costs about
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
    std::optional<double> m_lastRate;
    bool m_haveBaseline = false;
};

// Counts the entries of a folder whose names are all digits (the processes of /proc);
// -1 when the folder cannot be read.
qint64 CountNumericEntries(const char *folder);
