#include "providers/TopProcessCpu.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"

#include <algorithm>
#include <exception>

namespace {

quint64 Grown(quint64 now, quint64 before)
{
    // The counters only grow; a reading that went back counts as no time.
    return now >= before ? now - before : 0;
}

} // namespace

void TTopProcessCpuList::Update(const TProcessSample &s, quint64 sysTotal, quint64 minWindow)
{
    if (TProcessItem *e = m_list.Find(s.Key)) {
        e->Name = s.Name;
        const quint64 sysDelta = Grown(sysTotal, e->SysTotal);
        // Another item measured moments ago: its shares stand until a window worth measuring.
        if (sysTotal >= e->SysTotal && sysDelta < minWindow)
            return;
        const quint64 procDelta = Grown(s.UserTicks, e->Usr) + Grown(s.KernelTicks, e->Ker);
        if (sysDelta > 0) {
            e->Pct = double(procDelta) * 100.0 / double(sysDelta);
            e->Measured = true;
        }
        e->Usr = s.UserTicks;
        e->Ker = s.KernelTicks;
        e->SysTotal = sysTotal;
        return;
    }
    m_list.Add(TProcessItem{s.Name, s.Key, s.UserTicks, s.KernelTicks, sysTotal, 0.0, false, false});
}

void TTopProcessCpuList::Collect(TConfigItem &item, TProcessTable &table)
{
    const QString method = QStringLiteral("GetTopProcessCpu");
    WriteLog(method, QString(), logDebug);
    {
        const int maxRows = OptionInt(item, QStringLiteral("maxrows"), 1);
        const QString filter = OptionText(item, QStringLiteral("filter"));
        const double minPct = OptionDouble(item, QStringLiteral("minpct"), 0.0);

        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles, {QStringLiteral("process"), QStringLiteral("pid"), QStringLiteral("cpu")});

        // The snapshot is taken while the list is held: a thread that took one and then waited
        // for the list would lay an older reading over a newer one.
        std::lock_guard<std::mutex> guard(m_lock);
        const std::shared_ptr<const TProcessSnapshot> snapshot = table.Take(Fields);
        if (!snapshot->Machine) {
            item.RawData.LastError = QStringLiteral("the processor times of the machine cannot be read");
            return;
        }
        const TMachineTicks ticks = *snapshot->Machine;
        const quint64 minWindow = MinShareWindowTicks * quint64(ticks.Processors);

        m_list.Begin();
        for (const TProcessSample &s : snapshot->Processes) {
            if (MatchFilter(s.Name, filter) == 1)
                Update(s, ticks.Total, minWindow);
        }
        m_list.EndGone(*snapshot);
        QList<TProcessItem> &list = m_list.Records();
        std::stable_sort(list.begin(), list.end(),
                         [](const TProcessItem &a, const TProcessItem &b) { return a.Pct > b.Pct; });

        // The list is shared by every TOPPROCESSCPU item; this item shows only the processes
        // its own filter admits.
        int rows = 0;
        for (const TProcessItem &e : std::as_const(list)) {
            if (rows >= maxRows || e.Pct < minPct)
                break;
            // A process seen for the first time has no share to show yet (not a share of 0).
            if (e.Free || !e.Measured || MatchFilter(e.Name, filter) != 1)
                continue;
            SetDataArray(item.RawData.RawValues, {Variant(e.Name), Variant(quint32(e.Key.Pid)), Variant(e.Pct)}, true);
            ++rows;
        }
    }
}

void TTopProcessCpuList::Collect(TConfigItem &item, const TProcessReader &reader)
{
    TProcessTable once(reader);
    Collect(item, once);
}

QList<TProcessItem> TTopProcessCpuList::Entries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_list.Records();
}

TTopProcessCpuList &ProcessCpuList()
{
    static TTopProcessCpuList list;
    return list;
}

void GetTopProcessCpu(PConfigItem pItem)
{
    if (!pItem)
        return;
    ProcessCpuList().Collect(*pItem, ProcessTable());
}
