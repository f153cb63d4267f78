#include "providers/TopProcessCpu.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "providers/ProviderOptions.h"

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

void TTopProcessCpuList::Update(const TProcessSample &s, quint64 sysTotal)
{
    for (TProcessItem &e : m_list) {
        if (e.Free || !(e.Key == s.Key))
            continue;
        const quint64 sysDelta = Grown(sysTotal, e.SysTotal);
        const quint64 procDelta = Grown(s.UserTicks, e.Usr) + Grown(s.KernelTicks, e.Ker);
        if (sysDelta > 0)
            e.Pct = double(procDelta) * 100.0 / double(sysDelta);
        e.Name = s.Name;
        e.Usr = s.UserTicks;
        e.Ker = s.KernelTicks;
        e.SysTotal = sysTotal;
        return;
    }
    TProcessItem fresh{s.Name, s.Key, s.UserTicks, s.KernelTicks, sysTotal, 0.0, false};
    for (TProcessItem &e : m_list) {
        if (e.Free) {
            e = fresh;
            return;
        }
    }
    m_list.append(fresh);
}

void TTopProcessCpuList::Collect(TConfigItem &item, const TProcessReader &reader)
{
    const QString method = QStringLiteral("GetTopProcessCpu");
    WriteLog(method, QString(), logDebug);
    std::lock_guard<std::mutex> guard(m_lock);
    try {
        const int maxRows = OptionInt(item, QStringLiteral("maxrows"), 1);
        const QString filter = OptionText(item, QStringLiteral("filter"));
        const double minPct = OptionDouble(item, QStringLiteral("minpct"), 0.0);

        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles, {QStringLiteral("process"), QStringLiteral("pid"), QStringLiteral("cpu")});

        const std::optional<quint64> sysTotal = reader.ReadTotalCpuTicks();
        if (!sysTotal) {
            item.RawData.LastError = QStringLiteral("the processor times of the machine cannot be read");
            return;
        }
        const QList<TProcessSample> procs = reader.ReadAll(pfName);
        QSet<TProcessKey> current;
        current.reserve(procs.size());
        for (const TProcessSample &s : procs) {
            current.insert(s.Key);
            if (MatchFilter(s.Name, filter) == 1)
                Update(s, *sysTotal);
        }
        for (TProcessItem &e : m_list) {
            if (!e.Free && !current.contains(e.Key))
                e = TProcessItem{QString(), {}, 0, 0, 0, 0.0, true};
        }
        std::stable_sort(m_list.begin(), m_list.end(),
                         [](const TProcessItem &a, const TProcessItem &b) { return a.Pct > b.Pct; });

        // The list is shared by every TOPPROCESSCPU item; this item shows only the processes
        // its own filter admits.
        int rows = 0;
        for (const TProcessItem &e : std::as_const(m_list)) {
            if (rows >= maxRows || e.Pct < minPct)
                break;
            if (e.Free || MatchFilter(e.Name, filter) != 1)
                continue;
            SetDataArray(item.RawData.RawValues, {Variant(e.Name), Variant(quint32(e.Key.Pid)), Variant(e.Pct)}, true);
            ++rows;
        }
    } catch (const std::exception &e) {
        WriteLog(method, QString(), e, logError);
        item.RawData.LastError = ExceptionText(e);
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
