#pragma once

#include "platform/CpuStat.h"

#include <QList>
#include <QString>

#include <mutex>
#include <optional>

// The per-processor load sampler: one counter per "cpuN" line of `root`/proc/stat, in file
// order, fixed when the sampler starts. Each collection turns the times since the previous one
// into busy percentages; a collection moments after another (a second item) repeats its
// figures. One instance serves the process; every operation holds its lock.
class TCoreUsage
{
public:
    explicit TCoreUsage(const QString &root = QStringLiteral("/"));

    // Starts the sampler when needed (a failed start is tried again on the next call), takes
    // a new sample and returns the busy percentage of every counter, in counter order. Empty
    // when there are no counters, when /proc/stat cannot be read, and until a window worth
    // measuring has passed since the sampler started (the program's start).
    QList<double> Collect();
    // Starts the sampler when needed; the number of counters (0 when it could not start).
    int Count();
    // Empties the counters; the next call starts again (program end).
    void Stop();

private:
    bool StartLocked();
    const QString m_root;
    const TCpuStatReader m_stat;
    bool m_started = false;
    QList<int> m_cpus;          // processor number of each counter
    QList<TCpuTimes> m_last;    // times of the last measured window's end, per counter
    QList<std::optional<double>> m_values; // the percentages measured then, none before
    std::mutex m_mutex;
};

// The live system's.
TCoreUsage &CoreUsage();

// Busy percentage between two samples of one processor: the share of the elapsed time that
// was not idle, 0 when no time elapsed; kept within 0-100 when counters step backwards.
double BusyPercent(const TCpuTimes &previous, const TCpuTimes &current);
