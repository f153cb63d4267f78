#include "providers/ProcessMonitor.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "providers/ProviderOptions.h"

#include <QSet>

#include <cmath>
#include <exception>
#include <stdexcept>

TProcessMonitor::TProcessMonitor(const QString &name, const TProcessKey &key)
    : fProcessName(name), fKey(key)
{
}

void TProcessMonitor::RefreshStats(const TProcessReader &reader, quint64 systemTicks, quint64 minWindow, QString &errors)
{
    TProcessSample s;
    if (!reader.ReadProcess(fKey.Pid, pfMemory | pfHandles, s) || s.Key.StartTime != fKey.StartTime) {
        errors += QStringLiteral(" UpdateProcessTimes: process %1 has ended|").arg(fKey.Pid);
        return;
    }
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

    fThreads = s.Threads;
    fPageFaultCount = s.PageFaults;
    // A descriptor table that cannot be read (another user's process) leaves the handles out.
    fHandles = s.Handles >= 0 ? quint64(s.Handles) : 0;
    fWorkingSetSize = s.WorkingSet;
    fPrivateUsageSize = s.PrivateUsage;
    fPageFileUsage = s.PrivateUsage;
}

int TProcessMonitor::GetProcessCpuTimePercent() const
{
    if (fSamples < 2 || fSystemSysTime <= fSystemLastSysTime || fProcessSysTime < fProcessLastSysTime)
        return 0;
    const double sysDelta = double(fSystemSysTime - fSystemLastSysTime);
    const double procDelta = double(fProcessSysTime - fProcessLastSysTime);
    const double pct = std::trunc(procDelta * 100.0 / sysDelta + 0.5);
    return pct <= 0 ? 0 : int(std::min(pct, 100.0));
}

void TProcessMonitors::RefreshList(const QString &key, const TProcessReader &reader)
{
    const QList<TProcessSample> procs = reader.ReadAll(pfName);
    QSet<TProcessKey> current;
    current.reserve(procs.size());
    QSet<TProcessKey> known;
    for (const auto &m : std::as_const(fMonitorList))
        known.insert(m->Key());
    for (const TProcessSample &s : procs) {
        current.insert(s.Key);
        if (s.Name.compare(key, Qt::CaseInsensitive) == 0 && !known.contains(s.Key))
            fMonitorList.append(std::make_shared<TProcessMonitor>(s.Name, s.Key));
    }
    for (qsizetype i = fMonitorList.size() - 1; i >= 0; --i) {
        if (!current.contains(fMonitorList.at(i)->Key()))
            fMonitorList.removeAt(i);
    }
}

TProcessStats TProcessMonitors::GetStats(const QString &key, const TProcessReader &reader, QString &errors)
{
    TProcessStats st;
    const TMachineTicks sys = reader.ReadMachineTicks().value_or(TMachineTicks{});
    if (sys.Total == 0)
        errors += QStringLiteral(" UpdateSystemTimes: the processor times of the machine cannot be read|");
    const quint64 minWindow = MinShareWindowTicks * quint64(sys.Processors);
    for (const auto &m : std::as_const(fMonitorList)) {
        if (m->Name().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        m->RefreshStats(reader, sys.Total, minWindow, errors);
        // A process refreshed for the first time has no share yet; it adds nothing.
        if (m->HasCpuShare()) {
            st.Cpu += m->GetProcessCpuTimePercent();
            st.CpuMeasured = true;
        }
        st.WorkingSetSize += m->WorkingSetSize();
        st.PrivateUsage += m->PrivateUsageSize();
        st.PageFileUsage += m->PageFileUsage();
        st.PageFaultCount += m->PageFaultCount();
        st.Handles += m->Handles();
        st.Threads += m->Threads();
    }
    return st;
}

void TProcessMonitors::Collect(TConfigItem &item, const TProcessReader &reader)
{
    const QString method = QStringLiteral("GetProcessMemory");
    const QString key = OptionText(item, QStringLiteral("key"));
    WriteLog(method, key, logDebug);
    std::lock_guard<std::mutex> guard(m_lock);
    QString stage;
    try {
        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles,
                       {QStringLiteral("working_set"), QStringLiteral("page_file_usage"), QStringLiteral("page_faults"),
                        QStringLiteral("cpu"), QStringLiteral("private_usage"), QStringLiteral("handles"),
                        QStringLiteral("threads")});
        stage = QStringLiteral("refresh list ");
        RefreshList(key, reader);
        stage = QStringLiteral("process stats");
        QString errors;
        const TProcessStats st = GetStats(key, reader, errors);
        stage = QStringLiteral("retrieve data");
        if (!errors.isEmpty())
            WriteLog(method, key + QLatin1Char(' ') + errors, logDebug);
        if (st.WorkingSetSize == 0)
            return;
        stage = QStringLiteral("return results");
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
    static TProcessMonitors monitors;
    return monitors;
}

void GetProcessMemory(PConfigItem pItem)
{
    if (pItem)
        ProcessMonitors().Collect(*pItem, TProcessReader());
}
