/*
 * Keeps the metrics snapshots the data server's /metrics page shows, one per served item, and
 * builds that page on request. The main thread fills the list with PublishServedMetrics and
 * replaces single snapshots with UpdateServedMetrics; CurrentMetricsPage copies the list under the
 * mutex and renders it outside. Snapshots are shared and const, so a page being built keeps the
 * ones it copied even when newer ones replace them.
 */
#include "exchange/ServedMetrics.h"

#include "core/AppPaths.h"
#include "core/FileVersion.h"
#include "exchange/MetricsPage.h"
#include "platform/ProcessList.h"

#include <QHash>

#include <atomic>
#include <cstdint>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

namespace {
class TServedMetrics
{
public:
    std::atomic<bool> enabled{false};
    std::mutex lock;
    TMetricsItems items;
    // The second index is the item's position in the item list; UpdateServedMetrics compares it to
    // tell the first item of a uid from later duplicates.
    QHash<QString, QPair<qsizetype, qsizetype>> places; // lower-cased uid -> (index in items, index of its item)
    qint64 itemsLoaded = 0;
};

TServedMetrics &Served()
{
    static TServedMetrics served;
    return served;
}

std::optional<double> OwnCpuSeconds()
{
    rusage u{};
    if (::getrusage(RUSAGE_SELF, &u) != 0)
        return std::nullopt;
    // User plus system time. Example: 1 s 500000 µs user and 0 s 250000 µs system give 1.75.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::optional<quint64> OwnResidentBytes()
{
    TProcessSample own;
    // Both a failed read and a sample without memory figures leave the value unset.
    if (!TProcessReader().ReadProcess(::getpid(), pfMemory, own) || !own.HasMemory)
        return std::nullopt;
    return own.WorkingSet;
}
} // namespace

void SetServedMetricsEnabled(bool enabled)
{
    Served().enabled = enabled;
}

void PublishServedMetrics(const TConfigArray &items)
{
    TServedMetrics &s = Served();
    if (!s.enabled)
        return;
    TMetricsItems list;
    QHash<QString, QPair<qsizetype, qsizetype>> places;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TConfigItem &item = items.at(i);
        const QString key = item.uid.toLower();
        // Same rule as the served documents: the first item of each non-empty uid is kept.
        if (key.isEmpty() || places.contains(key))
            continue;
        places.insert(key, {list.size(), i});
        list.append(std::make_shared<const TItemMetrics>(ItemMetrics(item)));
    }
    std::lock_guard<std::mutex> guard(s.lock);
    s.items.swap(list);
    s.places.swap(places);
    // Counts every item in the list, duplicates and items without a uid included.
    s.itemsLoaded = items.size();
}

void UpdateServedMetrics(const TConfigArray &items, const TConfigItem &item)
{
    TServedMetrics &s = Served();
    if (!s.enabled)
        return;
    // Where the item stands in the list (it may be a record from elsewhere: then nowhere).
    const auto at = reinterpret_cast<std::uintptr_t>(&item);
    const auto first = reinterpret_cast<std::uintptr_t>(items.constData());
    // Address arithmetic only: the item counts as part of the list when its address lies inside
    // the array's storage.
    if (at < first || at >= first + std::uintptr_t(items.size()) * sizeof(TConfigItem))
        return;
    // Example: an item 3 * sizeof(TConfigItem) bytes past the first element has index 3.
    const qsizetype index = qsizetype((at - first) / sizeof(TConfigItem));
    const QString key = item.uid.toLower();
    // Built before the lock so that readers never wait for ItemMetrics.
    auto snapshot = std::make_shared<const TItemMetrics>(ItemMetrics(item));
    std::lock_guard<std::mutex> guard(s.lock);
    const auto slot = s.places.constFind(key);
    // Only the first item with a uid is served.
    if (slot == s.places.cend() || slot->second != index)
        return;
    s.items[slot->first] = std::move(snapshot);
}

void ClearServedMetrics()
{
    TServedMetrics &s = Served();
    // The old snapshots move into `old` and are released after the lock, since `old` outlives the
    // guard.
    TMetricsItems old;
    std::lock_guard<std::mutex> guard(s.lock);
    s.items.swap(old);
    s.places.clear();
    s.itemsLoaded = 0;
}

std::optional<QByteArray> CurrentMetricsPage()
{
    TServedMetrics &s = Served();
    if (!s.enabled)
        return std::nullopt;
    // Read once on the first request and reused.
    static const QString version = FileVersionText(ExecutablePath(), false);
    TProgramMetrics program;
    program.Version = version;
    program.ConfigReloads = ConfigReloads();
    program.CollectorPasses = CollectorPasses();
    program.CpuSeconds = OwnCpuSeconds();
    program.ResidentBytes = OwnResidentBytes();
    TMetricsItems items;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        items = s.items;
        program.ItemsLoaded = s.itemsLoaded;
    }
    return MetricsPage(items, program);
}
