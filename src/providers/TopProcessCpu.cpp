#include "providers/TopProcessCpu.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "providers/ProviderOptions.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>

namespace {

quint64 Grown(quint64 now, quint64 before)
{
    // The counters only grow; a reading that went back counts as no time.
    return now >= before ? now - before : 0;
}

} // namespace

void TTopProcessCpuList::Update(const TProcessSample &s, quint64 sysTotal, quint64 minWindow, qsizetype existing,
                                qsizetype &freeCursor)
{
    if (existing >= 0) {
        TProcessItem &e = m_list[existing];
        e.Name = s.Name;
        e.Comm = s.Comm;
        const quint64 sysDelta = Grown(sysTotal, e.SysTotal);
        // Another item measured moments ago: its shares stand until a window worth measuring.
        if (sysTotal >= e.SysTotal && sysDelta < minWindow)
            return;
        const quint64 procDelta = Grown(s.UserTicks, e.Usr) + Grown(s.KernelTicks, e.Ker);
        if (sysDelta > 0) {
            e.Pct = double(procDelta) * 100.0 / double(sysDelta);
            e.Measured = true;
        }
        e.Usr = s.UserTicks;
        e.Ker = s.KernelTicks;
        e.SysTotal = sysTotal;
        return;
    }
    const TProcessItem fresh{s.Name, s.Comm, s.Key, s.UserTicks, s.KernelTicks, sysTotal, 0.0, false};
    // The first free slot takes the new process; slots before the cursor are known to be taken.
    for (; freeCursor < m_list.size(); ++freeCursor) {
        if (m_list.at(freeCursor).Free) {
            m_list[freeCursor++] = fresh;
            return;
        }
    }
    m_list.append(fresh);
    freeCursor = m_list.size();
}

void TTopProcessCpuList::Collect(TConfigItem &item, const TProcessReader &reader)
{
    const QString method = QStringLiteral("GetTopProcessCpu");
    WriteLog(method, QString(), logDebug);
    std::lock_guard<std::mutex> guard(m_lock);
    {
        const int maxRows = OptionInt(item, QStringLiteral("maxrows"), 1);
        const QString filter = OptionText(item, QStringLiteral("filter"));
        const double minPct = OptionDouble(item, QStringLiteral("minpct"), 0.0);

        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles, {QStringLiteral("process"), QStringLiteral("pid"), QStringLiteral("cpu")});

        const std::optional<TMachineTicks> ticks = reader.ReadMachineTicks();
        if (!ticks) {
            item.RawData.LastError = QStringLiteral("the processor times of the machine cannot be read");
            return;
        }
        // A process keeps its name while its short name stays the same; a new program
        // (exec) changes the short name and is looked up again.
        QHash<TProcessKey, qsizetype> known;
        known.reserve(m_list.size());
        for (qsizetype i = 0; i < m_list.size(); ++i)
            if (!m_list.at(i).Free)
                known.insert(m_list.at(i).Key, i);
        const auto hint = [&](const TProcessSample &s) {
            const auto it = known.constFind(s.Key);
            return it != known.constEnd() && m_list.at(*it).Comm == s.Comm ? m_list.at(*it).Name : QString();
        };
        const quint64 minWindow = MinShareWindowTicks * quint64(ticks->Processors);
        const QList<TProcessSample> procs = reader.ReadAll(pfName, hint);
        QSet<TProcessKey> current;
        current.reserve(procs.size());
        qsizetype freeCursor = 0;
        for (const TProcessSample &s : procs) {
            current.insert(s.Key);
            if (MatchFilter(s.Name, filter) == 1)
                Update(s, ticks->Total, minWindow, known.value(s.Key, -1), freeCursor);
        }
        for (TProcessItem &e : m_list) {
            if (!e.Free && !current.contains(e.Key))
                e = TProcessItem{QString(), QString(), {}, 0, 0, 0, 0.0, true};
        }
        std::stable_sort(m_list.begin(), m_list.end(),
                         [](const TProcessItem &a, const TProcessItem &b) { return a.Pct > b.Pct; });

        // The list is shared by every TOPPROCESSCPU item; this item shows only the processes
        // its own filter admits.
        int rows = 0;
        for (const TProcessItem &e : std::as_const(m_list)) {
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

QList<TProcessItem> TTopProcessCpuList::Entries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_list;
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
    ProcessCpuList().Collect(*pItem, TProcessReader());
}
