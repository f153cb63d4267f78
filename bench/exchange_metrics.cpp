// Cost of the data server's /metrics page: the snapshot the main thread takes after each
// merge, and the page built on a server thread from 200 items' snapshots (the whole answer to
// one scrape, the program's own figures included).
#include "exchange/MetricsPage.h"
#include "exchange/ServedMetrics.h"

#include <benchmark/benchmark.h>

namespace {
// An item as the usual configurations have them: one row of six numbers and two texts, one alarm.
TConfigItem Item(int n)
{
    TConfigItem item;
    item.ID = QStringLiteral("WMI");
    item.uid = QStringLiteral("item%1").arg(n);
    item.RawData.Titles = QStringList{"name", "used", "total", "usedpct", "free", "freepct", "state", "started"};
    item.RawData.RawValues = {{Variant(QStringLiteral("disk \"%1\"").arg(n)), Variant(quint64(123456789) * n),
                               Variant(quint64(987654321) * n), Variant(12.5 + n), Variant(quint64(5555) * n),
                               Variant(87.5 - n / 10.0), Variant(QStringLiteral("OK")), Variant::fromDateTime(45322.5)}};
    item.RawData.CollectedTime = 45322.75;
    item.Alarms = {TAlarmRec{}};
    item.AlarmsActive = {n % 7 == 0};
    return item;
}

TConfigArray Items(int count)
{
    TConfigArray items;
    for (int i = 0; i < count; ++i)
        items.append(Item(i));
    return items;
}

void BM_ItemSnapshot(benchmark::State &state)
{
    const TConfigItem item = Item(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ItemMetrics(item));
}
BENCHMARK(BM_ItemSnapshot);

void BM_MetricsPage(benchmark::State &state)
{
    TMetricsItems snapshots;
    for (const TConfigItem &item : Items(int(state.range(0))))
        snapshots.append(std::make_shared<const TItemMetrics>(ItemMetrics(item)));
    TProgramMetrics program;
    program.Version = QStringLiteral("0.1.0");
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray page = MetricsPage(snapshots, program);
        bytes = page.size();
        benchmark::DoNotOptimize(page.constData());
    }
    state.counters["page_bytes"] = double(bytes);
}
BENCHMARK(BM_MetricsPage)->Arg(200)->Unit(benchmark::kMicrosecond);

// What one scrape costs the server thread: the snapshots taken under the lock, the program's
// own figures read (processor time, resident memory) and the page built.
void BM_ScrapeAnswer(benchmark::State &state)
{
    const TConfigArray items = Items(int(state.range(0)));
    SetServedMetricsEnabled(true);
    PublishServedMetrics(items);
    for (auto _ : state)
        benchmark::DoNotOptimize(CurrentMetricsPage());
    SetServedMetricsEnabled(false);
    ClearServedMetrics();
}
BENCHMARK(BM_ScrapeAnswer)->Arg(200)->Unit(benchmark::kMicrosecond);
} // namespace
