// 1000 SET variables, each built from another: the configuration load and one collector pass
// over the SET items. Aim: each under 100 ms.
// Shapes (argument): 0 each refers to the one before ("SET v5 = {{%v4%+1}}"), 1 each appends
// to the one before ("SET v5 = %v4%x", values grow to 1000 characters), 2 each refers to the
// one after ("SET v5 = %v6%", resolved only when the SET items run, through the whole chain).
#include "config/ConfigHome.h"
#include "config/ConfigLoad.h"
#include "config/ItemLoader.h"
#include "core/SharedState.h"
#include "engine/Collector.h"
#include "engine/CollectorCallbacks.h"
#include "engine/EngineWiring.h"
#include "engine/LoadEngine.h"
#include "engine/UserVariables.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The engine as a load sees it (user variables, expressions, load-time runs).
TEngineLoad &EngineLoad()
{
    static TEngineLoad engine;
    return engine;
}

constexpr int Count = 1000;

// The whole [items] section: Count lines v0 .. v999, the most a section may hold.
QByteArray ChainedSets(int shape)
{
    QByteArray text = "[options]\r\n[items]\r\n";
    for (int i = 0; i < Count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray before = QByteArray::number(i - 1);
        const QByteArray after = QByteArray::number(i + 1);
        if (shape == 0)
            text += i == 0 ? QByteArray("SET v0 = 1") : "SET v" + n + " = {{%v" + before + "%+1}}";
        else if (shape == 1)
            text += i == 0 ? QByteArray("SET v0 = x") : "SET v" + n + " = %v" + before + "%x";
        else
            text += i == Count - 1 ? "SET v" + n + " = end" : "SET v" + n + " = %v" + after + "%";
        text += "\r\n";
    }
    return text;
}

// Lengths of the first and last variable's values, to see that the chain was followed.
void CountValues(benchmark::State &state)
{
    state.counters["v0"] = double(UserVariableValue(QStringLiteral("v0")).toString().size());
    state.counters["v999"] = double(UserVariableValue(QStringLiteral("v999")).toString().size());
}

struct THome
{
    explicit THome(int shape)
    {
        QFile f(dir.filePath(QStringLiteral("orvane.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(ChainedSets(shape));
        f.close();
        SetConfigHomeOverride(dir.path());
    }
    ~THome()
    {
        ClearConfig(ConfigItems());
        SetConfigHomeOverride(QString());
    }
    QTemporaryDir dir;
};

void BM_LoadChainedSets(benchmark::State &state)
{
    THome home(int(state.range(0)));
    for (auto _ : state)
        LoadOptions(EngineLoad());
    state.counters["items"] = double(ConfigItems().size());
    CountValues(state);
}
BENCHMARK(BM_LoadChainedSets)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The SET items as one collector pass runs them (without the thread hand-off).
void CollectorPass()
{
    const auto log = [](const QString &, TLogLevel) {};
    int count = 0;
    CollectorGetItemCount(count);
    for (int n = 0; n < count; ++n) {
        std::optional<TConfigItem> copy = CollectorGetItem(n);
        if (copy && TCollector::RunItem(*copy, log))
            CollectorSetItem(n, CollectedPart(*copy));
    }
}

// The first pass after a load, when every variable of the third shape changes.
void BM_FirstPassChainedSets(benchmark::State &state)
{
    THome home(int(state.range(0)));
    CurrentPage() = 1;
    for (auto _ : state) {
        state.PauseTiming();
        LoadOptions(EngineLoad());
        state.ResumeTiming();
        CollectorPass();
    }
    CountValues(state);
}
BENCHMARK(BM_FirstPassChainedSets)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Later passes, when the values stay as they are.
void BM_CollectorPassChainedSets(benchmark::State &state)
{
    THome home(int(state.range(0)));
    LoadOptions(EngineLoad());
    CurrentPage() = 1;
    CollectorPass();
    for (auto _ : state)
        CollectorPass();
    CountValues(state);
}
BENCHMARK(BM_CollectorPassChainedSets)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    WireEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
