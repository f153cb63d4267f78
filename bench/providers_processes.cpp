// Cost of one TOPPROCESSCPU collection (over a /proc tree of 1000 processes and over the
// running machine) and of one PROCESSCOUNT collection, which walks every descriptor table.

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "providers/ProcNetDriveProviders.h"
#include "providers/ProcessCount.h"
#include "providers/TopProcessCpu.h"

#include "ThousandProcesses.h"

#include <benchmark/benchmark.h>


namespace {

// Registers the providers on the first call only, then returns the TOPPROCESSCPU template limited
// to five rows; each benchmark takes its own copy.
TConfigItem TopItem()
{
    static const bool registered = [] {
        RegisterProcNetDriveProviders();
        return true;
    }();
    Q_UNUSED(registered);
    TConfigItem item = GetItemTemplate(QStringLiteral("TOPPROCESSCPU"));
    SetOption(item, QStringLiteral("maxrows"), Variant(QStringLiteral("5")));
    return item;
}

void BM_TopProcessCpu_1000ProcessTree(benchmark::State &state)
{
    // Static, so the 1000-process tree is built once and shared by every run of this benchmark.
    static TThousandProcesses tree;
    // Made outside the loop, so every Collect works on the same list and Entries() after the loop
    // gives the process count of the last collection.
    TTopProcessCpuList list;
    const TProcessReader reader(tree.root());
    TConfigItem item = TopItem();
    for (auto _ : state) {
        list.Collect(item, reader);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
    state.counters["processes"] = double(list.Entries().size());
}
BENCHMARK(BM_TopProcessCpu_1000ProcessTree)->Unit(benchmark::kMillisecond);

void BM_TopProcessCpu_LiveMachine(benchmark::State &state)
{
    TTopProcessCpuList list;
    // A reader made without a root, unlike the tree benchmark above, for the running machine.
    const TProcessReader reader;
    TConfigItem item = TopItem();
    for (auto _ : state) {
        list.Collect(item, reader);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
    state.counters["processes"] = double(list.Entries().size());
}
BENCHMARK(BM_TopProcessCpu_LiveMachine)->Unit(benchmark::kMillisecond);

void BM_ProcessCount_LiveMachine(benchmark::State &state)
{
    const TProcessReader reader;
    TConfigItem item = GetItemTemplate(QStringLiteral("PROCESSCOUNT"));
    for (auto _ : state) {
        CollectProcessCount(item, reader);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
    // Column 0 of the first row is read as the process count and column 1 as the handle count; an
    // empty result reports 0 for both.
    state.counters["processes"] = item.RawData.RawValues.isEmpty() ? 0.0 : item.RawData.RawValues.at(0).at(0).toDouble();
    state.counters["handles"] = item.RawData.RawValues.isEmpty() ? 0.0 : item.RawData.RawValues.at(0).at(1).toDouble();
}
BENCHMARK(BM_ProcessCount_LiveMachine)->Unit(benchmark::kMillisecond);

} // namespace
