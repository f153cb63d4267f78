// One collector pass over 50 cheap items: the due test and copy, provider, processing and the
// merge back into the item list, as the collector does them (without the thread hand-off).
#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "engine/Collector.h"
#include "engine/CollectorCallbacks.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

void CheapProvider(PConfigItem item)
{
    SetStringArray(item->RawData.Titles, {QStringLiteral("used"), QStringLiteral("total"), QStringLiteral("pct")});
    SetDataArray(item->RawData.RawValues,
                 {Variant(qint64(3ll << 30)), Variant(qint64(16ll << 30)), Variant(18.75)}, false);
}

void BM_CollectorPass50(benchmark::State &state)
{
    ConfigItems().clear();
    CurrentPage() = 1;
    for (int i = 0; i < 50; ++i) {
        TConfigItem item = GetItemTemplate(QStringLiteral("PHYSICALRAM"));
        item.Proc = CheapProvider;
        item.uid = QStringLiteral("item%1").arg(i);
        item.Active = true;
        item.Page = 1;
        item.Global = true; // due on every pass
        item.Display = QStringLiteral("%1[3.1b]B / %2[3.1b]B (%3[1.0f]%)");
        ConfigItems() << item;
    }
    const auto log = [](const QString &, TLogLevel) {};
    for (auto _ : state) {
        int count = 0;
        CollectorGetItemCount(count);
        for (int n = 0; n < count; ++n) {
            std::optional<TConfigItem> copy = CollectorGetItem(n);
            if (copy && TCollector::RunItem(*copy, log))
                CollectorSetItem(n, CollectedPart(*copy));
        }
    }
    state.SetItemsProcessed(state.iterations() * 50);
    ConfigItems().clear();
}
BENCHMARK(BM_CollectorPass50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
