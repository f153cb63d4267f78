#include "providers/TopProcessPf.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"

#include <algorithm>
#include <exception>

void TTopProcessPfList::Collect(TConfigItem &item, TProcessTable &table)
{
    const QString method = QStringLiteral("GetTopProcessPf");
    WriteLog(method, QString(), logDebug);
    std::lock_guard<std::mutex> guard(m_lock);
    {
        const int maxRows = OptionInt(item, QStringLiteral("maxrows"), 1);
        const QString filter = OptionText(item, QStringLiteral("filter"));

        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles, {QStringLiteral("process"), QStringLiteral("pid"), QStringLiteral("pf")});

        const std::shared_ptr<const TProcessSnapshot> snapshot = table.Take(Fields);
        m_list.Begin();
        for (const TProcessSample &s : snapshot->Processes) {
            if (MatchFilter(s.Name, filter) != 1)
                continue;
            if (TProcessItemPf *e = m_list.Find(s.Key)) {
                e->LastPageFaults = e->PageFaults;
                e->PageFaults = s.PageFaults;
                e->Name = s.Name;
            } else {
                m_list.Add(TProcessItemPf{s.Name, s.Key, s.PageFaults, s.PageFaults});
            }
        }
        m_list.EndGone(*snapshot);
        QList<TProcessItemPf> &list = m_list.Records();
        std::stable_sort(list.begin(), list.end(),
                         [](const TProcessItemPf &a, const TProcessItemPf &b) { return a.PageFaults > b.PageFaults; });

        // Shared list: this item shows only what its own filter admits.
        int rows = 0;
        for (const TProcessItemPf &e : std::as_const(list)) {
            if (rows >= maxRows)
                break;
            if (MatchFilter(e.Name, filter) != 1)
                continue;
            SetDataArray(item.RawData.RawValues, {Variant(e.Name), Variant(quint32(e.Key.Pid)), Variant(double(e.PageFaults))}, true);
            ++rows;
        }
    }
}

void TTopProcessPfList::Collect(TConfigItem &item, const TProcessReader &reader)
{
    TProcessTable once(reader);
    Collect(item, once);
}

QList<TProcessItemPf> TTopProcessPfList::Entries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_list.Records();
}

TTopProcessPfList &ProcessPfList()
{
    static TTopProcessPfList list;
    return list;
}

void GetTopProcessPf(PConfigItem pItem)
{
    if (pItem)
        ProcessPfList().Collect(*pItem, ProcessTable());
}
