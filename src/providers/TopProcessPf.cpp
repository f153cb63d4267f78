#include "providers/TopProcessPf.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "providers/ProviderOptions.h"

#include <QSet>

#include <algorithm>
#include <exception>

void TTopProcessPfList::Collect(TConfigItem &item, const TProcessReader &reader)
{
    const QString method = QStringLiteral("GetTopProcessPf");
    WriteLog(method, QString(), logDebug);
    std::lock_guard<std::mutex> guard(m_lock);
    {
        const int maxRows = OptionInt(item, QStringLiteral("maxrows"), 1);
        const QString filter = OptionText(item, QStringLiteral("filter"));

        item.RawData.RawValues.clear();
        SetStringArray(item.RawData.Titles, {QStringLiteral("process"), QStringLiteral("pid"), QStringLiteral("pf")});

        const QList<TProcessSample> procs = reader.ReadAll(pfName);
        QSet<TProcessKey> current;
        current.reserve(procs.size());
        for (const TProcessSample &s : procs) {
            current.insert(s.Key);
            if (MatchFilter(s.Name, filter) != 1)
                continue;
            auto it = std::find_if(m_list.begin(), m_list.end(), [&](const TProcessItemPf &e) { return e.Key == s.Key; });
            if (it != m_list.end()) {
                it->LastPageFaults = it->PageFaults;
                it->PageFaults = s.PageFaults;
                it->Name = s.Name;
            } else {
                m_list.append(TProcessItemPf{s.Name, s.Key, s.PageFaults, s.PageFaults});
            }
        }
        m_list.removeIf([&](const TProcessItemPf &e) { return !current.contains(e.Key); });
        std::stable_sort(m_list.begin(), m_list.end(),
                         [](const TProcessItemPf &a, const TProcessItemPf &b) { return a.PageFaults > b.PageFaults; });

        // Shared list: this item shows only what its own filter admits.
        int rows = 0;
        for (const TProcessItemPf &e : std::as_const(m_list)) {
            if (rows >= maxRows)
                break;
            if (MatchFilter(e.Name, filter) != 1)
                continue;
            SetDataArray(item.RawData.RawValues, {Variant(e.Name), Variant(quint32(e.Key.Pid)), Variant(double(e.PageFaults))}, true);
            ++rows;
        }
    }
}

QList<TProcessItemPf> TTopProcessPfList::Entries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_list;
}

TTopProcessPfList &ProcessPfList()
{
    static TTopProcessPfList list;
    return list;
}

void GetTopProcessPf(PConfigItem pItem)
{
    if (pItem)
        ProcessPfList().Collect(*pItem, TProcessReader());
}
