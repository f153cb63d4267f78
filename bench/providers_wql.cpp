// Cost of WQL queries: "select *" of each class of the running machine, and the process class
// over a /proc tree of 1000 processes beside the process snapshot it reads (the query should
// cost at most twice the snapshot).

#include "providers/LinuxClasses.h"
#include "providers/ProcessTable.h"

#include <benchmark/benchmark.h>

#include "ThousandProcesses.h"

namespace {

void QueryOnce(benchmark::State &state, const WqlClassSet &classes, const QString &text)
{
    qint64 rows = 0;
    for (auto _ : state) {
        const WqlResult r = RunWqlText(classes, text);
        if (!r.error.isEmpty()) {
            state.SkipWithError(r.error.toStdString().c_str());
            return;
        }
        rows = r.rows.size();
        benchmark::DoNotOptimize(r.rows);
    }
    state.counters["rows"] = double(rows);
}

// Every Take() walks: the clock moves a second on each call.
TProcessTable FreshTable(const QString &root)
{
    return TProcessTable(TProcessReader(root), [t = quint64(0)]() mutable { return t += 1000; });
}

void BM_ProcessSnapshot_1000(benchmark::State &state, unsigned fields)
{
    static TThousandProcesses tree;
    TProcessTable table = FreshTable(tree.root());
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Take(fields));
}
BENCHMARK_CAPTURE(BM_ProcessSnapshot_1000, stat_name, unsigned(pfStat | pfName))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessSnapshot_1000, all, unsigned(pfStat | pfName | pfMemory | pfHandles))->Unit(benchmark::kMillisecond);

void BM_ProcessQuery_1000(benchmark::State &state, const char *text)
{
    static TThousandProcesses tree;
    TProcessTable table = FreshTable(tree.root());
    const TLinuxClasses classes(tree.root(), table);
    QueryOnce(state, classes, QString::fromLatin1(text));
}
BENCHMARK_CAPTURE(BM_ProcessQuery_1000, name_pid, "select Name, ProcessId from Win32_Process")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessQuery_1000, star, "select * from Win32_Process")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessQuery_1000, where, "select ProcessId from Win32_Process where Name like 'worker1%'")->Unit(benchmark::kMillisecond);

// One "select *" per class of the running machine.
const bool registered = [] {
    for (const QString &name : LinuxClasses().classNames()) {
        const std::string label = "BM_LiveClass/" + name.toStdString();
        benchmark::RegisterBenchmark(label.c_str(), [name](benchmark::State &state) {
            QueryOnce(state, LinuxClasses(), QStringLiteral("select * from ") + name);
        })->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
