// Cost of one LOGICALDRIVES collection (mount table, statvfs, labels, disk counters) on the
// running machine, and of one PHYSICALDRIVES collection.

#include "core/Catalogue.h"
#include "providers/LogicalDrives.h"
#include "providers/PhysicalDrives.h"
#include "providers/ProcNetDriveProviders.h"

#include <benchmark/benchmark.h>

namespace {

TConfigItem Item(const char *keyword)
{
    // The static initialiser registers the providers once, on the first call, whichever benchmark
    // makes it.
    static const bool registered = [] {
        RegisterProcNetDriveProviders();
        return true;
    }();
    Q_UNUSED(registered);
    return GetItemTemplate(QString::fromLatin1(keyword));
}

void BM_LogicalDrives(benchmark::State &state)
{
    TConfigItem item = Item("LOGICALDRIVES");
    // Persists across iterations, holding the previous disk counters for the next collection.
    TDiskIoList io;
    const TDriveReader reader;
    // Advanced by 3000 before each call (4000, 7000, …), so consecutive collections always see a
    // positive interval.
    quint64 now = 1000;
    for (auto _ : state) {
        CollectLogicalDrives(item, reader, io, now += 3000);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
    // The number of rows from the last collection, which is the number of drives found on this
    // machine.
    state.counters["drives"] = double(item.RawData.RawValues.size());
}
BENCHMARK(BM_LogicalDrives)->Unit(benchmark::kMicrosecond);

void BM_PhysicalDrives(benchmark::State &state)
{
    TConfigItem item = Item("PHYSICALDRIVES");
    const TDriveReader reader;
    for (auto _ : state) {
        CollectPhysicalDrives(item, reader);
        benchmark::DoNotOptimize(item.RawData.RawValues);
    }
}
BENCHMARK(BM_PhysicalDrives)->Unit(benchmark::kMicrosecond);

} // namespace
