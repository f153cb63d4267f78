/*
 * Backs PROCESSMEM with one shared TProcessMonitors, which keeps one TProcessMonitor per process
 * whose name matches an item's key, from one call to the next. Each Collect, under the monitors'
 * lock, takes a snapshot and refreshes the list, adding matching new processes and dropping ended
 * ones. It then refreshes each matching monitor from the snapshot, or reads that one process
 * again, and sums the monitors into one row. The CPU share is the process's tick growth over the
 * machine's between the last two refreshes that were at least the minimum window apart.
 */
#include "providers/ProcessMonitor.h"

#include "core/Logging.h"
#include "core/OptionStore.h"

#include <cmath>
#include <exception>
#include <stdexcept>

TProcessMonitor::TProcessMonitor(const QString &name, const TProcessKey &key)
    : fProcessName(name), fKey(key)
{
}

void TProcessMonitor::RefreshStats(const TProcessSample &s, quint64 systemTicks, quint64 minWindow)
{
    // Another item refreshed this monitor moments ago: its share stands until a window worth
    // measuring has passed.
    const bool shortWindow = fSamples > 0 && systemTicks >= fSystemSysTime && systemTicks - fSystemSysTime < minWindow;
    if (!shortWindow) {
        fSystemLastSysTime = fSystemSysTime;
        fSystemSysTime = systemTicks;
        fProcessLastSysTime = fProcessSysTime;
        fProcessSysTime = s.UserTicks + s.KernelTicks;
        ++fSamples;
    }

    // The counters are updated on every refresh, even when the times are held back.
    fThreads = s.Threads;
    fPageFaultCount = s.PageFaults;
    // A descriptor table that cannot be read (another user's process) leaves the handles out.
    fHandles = s.Handles >= 0 ? quint64(s.Handles) : 0;
    fWorkingSetSize = s.WorkingSet;
    fPrivateUsageSize = s.PrivateUsage;
    // Page-file usage is filled from the same private-usage figure as fPrivateUsageSize.
    fPageFileUsage = s.PrivateUsage;
}

int TProcessMonitor::GetProcessCpuTimePercent() const
{
    // Gives 0 before two samples, when the machine total did not grow (the check also avoids
    // dividing by zero), and when the process total went down.
    if (fSamples < 2 || fSystemSysTime <= fSystemLastSysTime || fProcessSysTime < fProcessLastSysTime)
        return 0;
    const double sysDelta = double(fSystemSysTime - fSystemLastSysTime);
    const double procDelta = double(fProcessSysTime - fProcessLastSysTime);
    // Adding 0.5 then truncating rounds half up: 37 process ticks over 800 machine ticks is 4.625
    // %, which gives 5; the result is then kept within 0 to 100.
    const double pct = std::trunc(procDelta * 100.0 / sysDelta + 0.5);
    return pct <= 0 ? 0 : int(std::min(pct, 100.0));
}

void TProcessMonitors::RefreshList(const QString &key, const TProcessSnapshot &snapshot)
{
    // TProcessBaselines requires this order: Begin, then Find or Add, then EndGone.
    fMonitorList.Begin();
    for (const TProcessSample &s : snapshot.Processes) {
        // Find also marks an existing monitor as seen, so only processes with no monitor yet get
        // one.
        if (s.Name.compare(key, Qt::CaseInsensitive) == 0 && !fMonitorList.Find(s.Key))
            fMonitorList.Add(TMonitorRecord{s.Key, TProcessMonitor(s.Name, s.Key)});
    }
    fMonitorList.EndGone(snapshot);
}

TProcessStats TProcessMonitors::GetStats(const QString &key, const TProcessSnapshot &snapshot,
                                         const TProcessReader &reader, QString &errors)
{
    TProcessStats st;
    // With no machine times the total is 0; this is logged, but collection goes on and no share
    // can grow.
    const TMachineTicks sys = snapshot.Machine.value_or(TMachineTicks{});
    if (sys.Total == 0)
        errors += QStringLiteral(" UpdateSystemTimes: the processor times of the machine cannot be read|");
    // The minimum window is given in machine ticks, scaled by the processor count.
    const quint64 minWindow = MinShareWindowTicks * quint64(sys.Processors);
    constexpr unsigned counters = pfMemory | pfHandles;
    for (TMonitorRecord &r : fMonitorList.Records()) {
        TProcessMonitor &m = r.Monitor;
        // The list is shared by every PROCESSMEM item, so monitors for other keys are skipped.
        if (m.Name().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const TProcessSample *listed = snapshot.Find(r.Key);
        TProcessSample read;
        // When the snapshot lacks memory or descriptors, only those are read for this one process.
        if (listed && !snapshot.Holds(counters)) {
            // The memory and the descriptors of this process alone; its times stay those of
            // the snapshot, read with the machine's.
            if (reader.ReadProcess(r.Key.Pid, counters, read) && read.Key == r.Key) {
                read.UserTicks = listed->UserTicks;
                read.KernelTicks = listed->KernelTicks;
            } else {
                listed = nullptr;
            }
        } else if (listed) {
            read = *listed;
        }
        // An ended process is reported, but its monitor keeps its last values, and these are still
        // added to the sums below.
        if (!listed) {
            errors += QStringLiteral(" UpdateProcessTimes: process %1 has ended|").arg(r.Key.Pid);
        } else {
            m.RefreshStats(read, sys.Total, minWindow);
        }
        // A process refreshed for the first time has no share yet; it adds nothing.
        if (m.HasCpuShare()) {
            st.Cpu += m.GetProcessCpuTimePercent();
            st.CpuMeasured = true;
        }
        st.WorkingSetSize += m.WorkingSetSize();
        st.PrivateUsage += m.PrivateUsageSize();
        st.PageFileUsage += m.PageFileUsage();
        st.PageFaultCount += m.PageFaultCount();
        st.Handles += m.Handles();
        st.Threads += m.Threads();
    }
    return st;
}

void TProcessMonitors::Collect(TConfigItem &item, TProcessTable &table)
{
    const QString method = QStringLiteral("GetProcessMemory");
    const QString key = OptionText(item, QStringLiteral("key"));
    WriteLog(method, key, logDebug);
    // The lock covers the snapshot and the whole refresh, so calls from two items cannot
    // interleave on the monitors.
    std::lock_guard<std::mutex> guard(m_lock);
    QString stage;
    try {
        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles,
                       {QStringLiteral("working_set"), QStringLiteral("page_file_usage"), QStringLiteral("page_faults"),
                        QStringLiteral("cpu"), QStringLiteral("private_usage"), QStringLiteral("handles"),
                        QStringLiteral("threads")});
        // `stage` records how far the collection got, for the error text in the handler below.
        stage = QStringLiteral("refresh list ");
        // Taken while the monitors are held, so that they only ever move to newer readings.
        const std::shared_ptr<const TProcessSnapshot> snapshot = table.Take(Fields);
        RefreshList(key, *snapshot);
        stage = QStringLiteral("process stats");
        QString errors;
        const TProcessStats st = GetStats(key, *snapshot, table.Reader(), errors);
        stage = QStringLiteral("retrieve data");
        if (!errors.isEmpty())
            WriteLog(method, key + QLatin1Char(' ') + errors, logDebug);
        // A zero total working set, as when no process matches, leaves the item with its titles
        // and no row.
        if (st.WorkingSetSize == 0)
            return;
        stage = QStringLiteral("return results");
        // The cpu value is null when no monitor had a measured share yet.
        SetDataArray(item.RawData.RawValues,
                     {Variant(st.WorkingSetSize), Variant(st.PageFileUsage), Variant(st.PageFaultCount),
                      st.CpuMeasured ? Variant(qint32(st.Cpu)) : Variant::null(), Variant(st.PrivateUsage),
                      Variant(st.Handles), Variant(st.Threads)},
                     false);
    } catch (const std::exception &e) {
        // How far it came goes into the item's error; the log names the original exception.
        std::throw_with_nested(std::runtime_error((stage + QLatin1Char(' ') + QString::fromUtf8(e.what())).toStdString()));
    }
}

TProcessMonitors &ProcessMonitors()
{
    // One set of monitors for the whole process, built on first use.
    static TProcessMonitors monitors;
    return monitors;
}

void TProcessMonitors::Collect(TConfigItem &item, const TProcessReader &reader)
{
    // The table is built for this one call, but the monitors are the shared ones.
    TProcessTable once(reader);
    Collect(item, once);
}

void GetProcessMemory(PConfigItem pItem)
{
    // A null item is ignored.
    if (pItem)
        ProcessMonitors().Collect(*pItem, ProcessTable());
}
