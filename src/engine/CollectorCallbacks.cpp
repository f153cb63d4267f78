/*
 * Serves the collector thread from the main thread. It counts the items, hands out a copy of an
 * item when it is due, and merges the copy's results back, then feeds the charts and applies IF
 * items. Every callback stamps g_lastActivity, which the watchdog reads through
 * LastCollectorActivity to tell whether the collector has gone silent.
 */
#include "engine/CollectorCallbacks.h"

#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "engine/ChartFeed.h"

#include <atomic>

namespace {
// This is atomic so it can be read without a lock from any thread.
std::atomic<quint64> g_lastActivity{0};

bool ReadBool(const QString &text, bool *value)
{
    bool ok = false;
    // The text is parsed through Variant's conversion. Text that does not read as a boolean leaves
    // *value untouched.
    const bool v = Variant(text).toBool(&ok);
    if (ok)
        *value = v;
    return ok;
}
} // namespace

quint64 LastCollectorActivity()
{
    return g_lastActivity;
}

void TouchCollectorActivity()
{
    g_lastActivity = TickCount64();
}

bool ItemDue(const TConfigItem &item, quint64 now, int currentPage)
{
    // The current tick is truncated to whole seconds, but the last update keeps its fraction. With
    // the last update at 10.9 s and an interval of 5, the item is due at tick 16000 (16 >= 15.9)
    // but not at 15999.
    const quint64 nowSeconds = now / 1000;
    const double last = double(item.ProcLastUpdate) / 1000.0;
    // In the foreground, global items are always due. Otherwise only an active item on the shown
    // page is due, and only when it has never run or its interval has passed.
    const bool foreground =
        item.Global ||
        (item.Active && item.Page == currentPage &&
         (item.ProcLastUpdate == 0 || (item.Interval > 0 && double(nowSeconds) >= last + item.Interval)));
    // The background interval applies regardless of Active or page.
    const bool background = item.BackgroundInterval >= 1 && double(nowSeconds) >= last + item.BackgroundInterval;
    return foreground || background || (item.Active && item.CollectNow);
}

void CollectorGetItemCount(int &itemCount)
{
    TouchCollectorActivity();
    itemCount = int(ConfigItems().size());
}

std::optional<TConfigItem> CollectorGetItem(int num)
{
    TouchCollectorActivity();
    if (num < 0 || num >= ConfigItems().size())
        return std::nullopt;
    TConfigItem &shared = ConfigItems()[num];
    // An item collected only in the background stays inactive: it is not run.
    if (!shared.Active || !shared.Proc || !ItemDue(shared, TickCount64(), CurrentPage()))
        return std::nullopt;
    // CollectNow is cleared before the copy is made, so each request is served once.
    shared.CollectNow = false;
    TConfigItem copy = shared;
    // Chart histories stay with the main thread; a collection only brings new values.
    copy.ChartData.Charts.reset();
    return copy;
}

void CollectorSetItem(int num, const TCollectedItem &collected, TItemOutputs *outputs)
{
    TouchCollectorActivity();
    if (num < 0 || num >= ConfigItems().size())
        return;
    try {
        TConfigItem &t = ConfigItems()[num];
        MergeCollected(t, collected);
        UpdateChartData(t);

        const TDataArray &rows = t.RawData.RawValues;
        // The first value of an IF item's first row sets Active on the next `eval` items (default
        // 1), stopping at the end of the list. A value that is not a boolean changes nothing.
        if (t.ID.compare(QLatin1String("IF"), Qt::CaseInsensitive) == 0 && !rows.isEmpty() && !rows.first().isEmpty()) {
            const int n = GetOption(t, QStringLiteral("eval"), Variant(qint32(1))).toInt();
            bool active = false;
            if (ReadBool(rows.first().first().toString(), &active)) {
                for (int i = num + 1; i <= num + n && i < ConfigItems().size(); ++i)
                    ConfigItems()[i].Active = active;
            }
        }
        if (outputs)
            outputs->ItemMerged(ConfigItems()[num]);
    } catch (const std::exception &e) {
        CollectorWriteLog(num, QStringLiteral("CollectorSetItem"), QString::fromUtf8(e.what()), logError);
    }
}

void CollectorWriteLog(int num, const QString &method, const QString &info, TLogLevel level)
{
    Q_UNUSED(num); // the collector has already put the item's uid into the text
    TouchCollectorActivity();
    WriteLog(method, info, level);
}

TCollectorCallbacks DefaultCollectorCallbacks(TItemOutputs *outputs)
{
    // The lambda binds `outputs`, since SetItem has no parameter for it.
    const auto setItem = [outputs](int num, const TCollectedItem &collected) { CollectorSetItem(num, collected, outputs); };
    return TCollectorCallbacks{CollectorGetItemCount, CollectorGetItem, setItem, CollectorWriteLog};
}
