#include "providers/TopProcessMem.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"

#include <algorithm>
#include <exception>

void CollectTopProcessMem(TConfigItem &item, TProcessTable &table)
{
    const QString method = QStringLiteral("GetTopProcessMem");
    WriteLog(method, QString(), logDebug);
    {
        const QString counter = OptionText(item, QStringLiteral("counter"), QStringLiteral("pu"));
        const int maxRows = OptionInt(item, QStringLiteral("maxrows"), 1);
        const QString filter = OptionText(item, QStringLiteral("filter"));

        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles, {QStringLiteral("process"), QStringLiteral("pid"), QStringLiteral("mem")});

        QList<TProcessItemMem> rows;
        const std::shared_ptr<const TProcessSnapshot> snapshot = table.Take(pfName | pfMemory);
        for (const TProcessSample &s : snapshot->Processes) {
            // Kernel threads have no memory of their own to rank.
            if (!s.HasMemory || MatchFilter(s.Name, filter) != 1)
                continue;
            TProcessItemMem r{s.Name, s.Key.Pid, s.PageFaults, s.WorkingSet, s.PrivateUsage, 0};
            if (counter == QLatin1String("ws"))
                r.Mem = r.WorkingSetSize;
            else if (counter == QLatin1String("pu"))
                r.Mem = r.PageFileUsage;
            rows.append(r);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TProcessItemMem &a, const TProcessItemMem &b) { return a.Mem > b.Mem; });
        const qsizetype n = std::min<qsizetype>(rows.size(), std::max(maxRows, 0));
        for (qsizetype i = 0; i < n; ++i) {
            const TProcessItemMem &r = rows.at(i);
            SetDataArray(item.RawData.RawValues, {Variant(r.Name), Variant(quint32(r.Pid)), Variant(r.Mem)}, true);
        }
    }
}

void CollectTopProcessMem(TConfigItem &item, const TProcessReader &reader)
{
    TProcessTable once(reader);
    CollectTopProcessMem(item, once);
}

void GetTopProcessMem(PConfigItem pItem)
{
    if (pItem)
        CollectTopProcessMem(*pItem, ProcessTable());
}
