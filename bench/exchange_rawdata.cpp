// Cost of the raw-data document: building it (every merge while the server runs, every
// shared-data publication) and reading it back (every COLLECTOR and ORV collection).
#include "exchange/RawDataXml.h"
#include "exchange/SharedBlocks.h"

#include <benchmark/benchmark.h>

namespace {
// One item with rows rows of five values each. The names contain "&", so the XML builder's
// escaping is exercised on every row.
TConfigItem Item(int rows)
{
    TConfigItem item;
    item.uid = QStringLiteral("benchitem");
    item.RawData.Titles = QStringList{"name", "pid", "cpu", "memory", "started"};
    for (int r = 0; r < rows; ++r) {
        item.RawData.RawValues.append({Variant(QStringLiteral("process-%1 & co").arg(r)), Variant(qint32(1000 + r)),
                                       Variant(12.5 + r), Variant(quint64(123456789) * r), Variant::fromDateTime(45322.5)});
        item.RawData.Text.append(QStringLiteral("Process %1").arg(r));
        item.RawData.Results.append(QStringLiteral("%1 %").arg(12.5 + r));
    }
    return item;
}

void BM_CreateRawDataXml(benchmark::State &state)
{
    const TConfigItem item = Item(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CreateRawDataXml(item));
}
// One run each for 1, 20 and 500 rows, to show how cost grows with row count.
BENCHMARK(BM_CreateRawDataXml)->Arg(1)->Arg(20)->Arg(500);

void BM_ConvertXmlToData(benchmark::State &state)
{
    // The document is built once, outside the loop, so only parsing is timed. Each iteration
    // starts from a fresh TItemData and fresh flags.
    const QString xml = CreateRawDataXml(Item(int(state.range(0))));
    for (auto _ : state) {
        TItemData d;
        bool raw = false, display = false;
        benchmark::DoNotOptimize(ConvertXmlToData(xml, d, raw, display));
    }
}
BENCHMARK(BM_ConvertXmlToData)->Arg(1)->Arg(20)->Arg(500);

void BM_PublishAndReadSharedBlock(benchmark::State &state)
{
    const QString xml = CreateRawDataXml(Item(int(state.range(0))));
    QString back;
    for (auto _ : state) {
        // Each iteration publishes and then reads back under the same block name, so one round
        // trip is timed.
        PublishSharedText(QStringLiteral("benchblock"), xml);
        ReadSharedText(QStringLiteral("benchblock"), back);
    }
    // Drops the block after the run so that later benchmarks start without it.
    RemovePublishedBlocks();
}
BENCHMARK(BM_PublishAndReadSharedBlock)->Arg(1)->Arg(500);
} // namespace
