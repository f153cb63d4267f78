#pragma once

#include "core/ItemModel.h"
#include "providers/ProcessBaselines.h"
#include "providers/ProcessTable.h"

#include <mutex>

// Statistics of one process, followed from one PROCESSMEM call to the next. Sizes and counts
// are 64-bit: programs of 4 GiB and more are common.
class TProcessMonitor
{
public:
    TProcessMonitor(const QString &name, const TProcessKey &key);

    // Takes the process's times and counters from `s`, a reading with memory and descriptors;
    // `systemTicks` is the machine's total time read with it. The times move on only when at
    // least `minWindow` ticks passed since the last refresh.
    void RefreshStats(const TProcessSample &s, quint64 systemTicks, quint64 minWindow);
    // Share of the whole machine since the previous refresh, rounded; 0 before a second refresh.
    int GetProcessCpuTimePercent() const;
    // Whether a window has been measured, that is whether the share above is a figure.
    bool HasCpuShare() const { return fSamples >= 2; }

    const QString &Name() const { return fProcessName; }
    const TProcessKey &Key() const { return fKey; }
    quint64 WorkingSetSize() const { return fWorkingSetSize; }
    quint64 PrivateUsageSize() const { return fPrivateUsageSize; }
    quint64 PageFileUsage() const { return fPageFileUsage; }
    quint64 PageFaultCount() const { return fPageFaultCount; }
    quint64 Handles() const { return fHandles; }
    quint64 Threads() const { return fThreads; }

private:
    QString fProcessName;
    TProcessKey fKey;
    quint64 fProcessSysTime = 0;
    quint64 fProcessLastSysTime = 0;
    quint64 fSystemSysTime = 0;
    quint64 fSystemLastSysTime = 0;
    int fSamples = 0; // times read so far
    quint64 fWorkingSetSize = 0;
    quint64 fPrivateUsageSize = 0;
    quint64 fPageFileUsage = 0;
    quint64 fPageFaultCount = 0;
    quint64 fHandles = 0;
    quint64 fThreads = 0;
};

struct TProcessStats
{
    int Cpu = 0;
    bool CpuMeasured = false; // at least one process had a measured share
    quint64 WorkingSetSize = 0;
    quint64 PrivateUsage = 0;
    quint64 PageFileUsage = 0;
    quint64 PageFaultCount = 0;
    quint64 Handles = 0;
    quint64 Threads = 0;
};

// The monitors of the processes looked at by PROCESSMEM items, with its own lock.
class TProcessMonitors
{
public:
    // What the item reads of every process; memory and descriptors are read for the monitored
    // processes alone, unless the snapshot holds them already.
    static constexpr unsigned Fields = pfName | pfMachineTicks;

    // Fills the seven PROCESSMEM values for the processes named "key" from the table's snapshot.
    void Collect(TConfigItem &item, TProcessTable &table);
    // The same from a reading of its own.
    void Collect(TConfigItem &item, const TProcessReader &reader);

    // Adds monitors for new processes named `key` and drops those whose process ended.
    void RefreshList(const QString &key, const TProcessSnapshot &snapshot);
    // Sums over the monitors named `key`; errors of the updates go to `errors`.
    TProcessStats GetStats(const QString &key, const TProcessSnapshot &snapshot, const TProcessReader &reader,
                           QString &errors);
    qsizetype Count() const { return fMonitorList.Records().size(); }

private:
    struct TMonitorRecord
    {
        TProcessKey Key;
        TProcessMonitor Monitor{QString(), TProcessKey{}};
    };

    std::mutex m_lock;
    TProcessBaselines<TMonitorRecord> fMonitorList{TProcessBaselines<TMonitorRecord>::TEnded::Remove};
};

TProcessMonitors &ProcessMonitors();
void GetProcessMemory(PConfigItem pItem);
