// Cost of the live readers behind the CPU and memory items, one by one.

#include "platform/CpuStat.h"
#include "platform/MemoryInfo.h"
#include "platform/PagingCounters.h"
#include "platform/SystemPerformance.h"
#include "platform/linux/PseudoFile.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ReadCpuStat(benchmark::State &state)
{
    // The reader is built once, outside the loop, so only Read is timed; the same TCpuStat is
    // filled each time.
    const TCpuStatReader reader;
    TCpuStat stat;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.Read(stat));
}
BENCHMARK(BM_ReadCpuStat)->Unit(benchmark::kMicrosecond);

void BM_CountProcesses(benchmark::State &state)
{
    // The cost grows with the number of entries under the real /proc on the running machine.
    for (auto _ : state)
        benchmark::DoNotOptimize(CountNumericEntries("/proc"));
}
BENCHMARK(BM_CountProcesses)->Unit(benchmark::kMicrosecond);

void BM_ReadLoadavg(benchmark::State &state)
{
    // The buffer is reused across iterations, so the timing covers reading rather than allocating
    // a fresh array.
    QByteArray data;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPseudoFile("/proc/loadavg", data));
}
BENCHMARK(BM_ReadLoadavg)->Unit(benchmark::kMicrosecond);

void BM_ReadOnlineCpus(benchmark::State &state)
{
    QByteArray data;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPseudoFile("/sys/devices/system/cpu/online", data));
}
BENCHMARK(BM_ReadOnlineCpus)->Unit(benchmark::kMicrosecond);

void BM_ReadMemoryStatus(benchmark::State &state)
{
    // As with the CPU reader, construction stays outside the timed loop and one result struct is
    // refilled.
    const TMemoryReader reader;
    TMemoryStatus status;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.Read(status));
}
BENCHMARK(BM_ReadMemoryStatus)->Unit(benchmark::kMicrosecond);

void BM_ReadPaging(benchmark::State &state)
{
    const TPagingReader reader;
    TPagingCounters counters;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.Read(counters));
}
BENCHMARK(BM_ReadPaging)->Unit(benchmark::kMicrosecond);

} // namespace
