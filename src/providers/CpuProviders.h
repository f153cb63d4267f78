#pragma once

#include "core/ItemModel.h"
#include "platform/CpuStat.h"

#include <mutex>

class TCoreUsage;
class WqlClassSet;

// The Get forms are the registered providers and read the live system ("/"); the Collect forms
// take what they read from: the root of a tree, or the state made for it.

// CPU: total and kernel load since the previous sample, with the system counters; no values
// until a window worth measuring has passed since the program started.
void GetCpuTimes(PConfigItem pItem);
// CPUUSAGE: load per logical processor ("filter", "maxrows"); no values until measured.
void CollectCpuUsage(TConfigItem &item, TCoreUsage &usage);
void GetCpuUsage(PConfigItem pItem);
// CPUCOUNT: online logical processors of `root`'s topology and the sampler's counters.
void CollectCpuCount(TConfigItem &item, const QString &root, TCoreUsage &usage);
void GetCpuCount(PConfigItem pItem);
// CORETEMP: the highest core temperature, from the block published under `block` or the
// hardware monitors of `root`.
void CollectCoreTemp(TConfigItem &item, const QString &root, const QString &block);
void GetCoreTemp(PConfigItem pItem);

// The system-times baseline of the CPU item, taken when the program starts so that the first
// figures cover the time since then, never the time since the system started.
class TCpuLoadBaseline
{
public:
    // Takes `times` as the baseline unless there is one.
    void Start(const TCpuTimes &times);
    bool Started() const { return m_have; }
    // Busy and kernel percentages over the window since the baseline, which then moves to
    // `times`. False, with no figures, while there are none: without a baseline (`times`
    // becomes it) and until a window of at least `minWindow` ticks has passed. A shorter
    // window after a measured one (another CPU item moments ago) repeats the last figures
    // and keeps the baseline; so does a sample whose counters stepped backwards (logged).
    bool Sample(const TCpuTimes &times, quint64 minWindow, double &cpu, double &kernel);
    void Reset() { m_have = m_measured = false; }

private:
    bool m_have = false;
    bool m_measured = false; // m_cpu and m_kernel hold the figures of a measured window
    TCpuTimes m_last;
    double m_cpu = 0;
    double m_kernel = 0;
};

// The CPU item's process-wide state for one tree: its load baseline, under its lock. The
// system counters come from the class Win32_PerfFormattedData_PerfOS_System of the class set
// handed in, which keeps the context-switch baseline.
class TCpuLoad
{
public:
    explicit TCpuLoad(const QString &root = QStringLiteral("/"));

    // Takes the baselines unless there are some (the program's start), the counters' one
    // with a query of their class.
    void Start(const WqlClassSet &classes);
    void Collect(TConfigItem &item, const WqlClassSet &classes);
    // Forgets the load baseline.
    void Stop();

private:
    std::mutex m_mutex;
    const TCpuStatReader m_stat;
    TCpuLoadBaseline m_baseline;
};

// The live system's.
TCpuLoad &CpuLoad();

// Takes the baselines of the processor figures (the CPU item's system times and context
// switches, the per-processor sampler) when the program starts.
void StartCpuProviders();
// Forgets the CPU baseline, the system counters' baseline and stops the sampler.
void StopCpuProviders();
