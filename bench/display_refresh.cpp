// One refresh of the window (layout and painting of the canvas) with the built-in
// configuration and live values. Aim: well under 2 ms of CPU per refresh.
#include "core/SharedState.h"
#include "display/MainForm.h"
#include "display/WindowFrontEnd.h"
#include "engine/EngineWiring.h"
#include "providers/ProcNetDriveProviders.h"
#include "providers/SystemProviders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct TFixture
{
    // The environment is set before QApplication is constructed, so the offscreen platform and the
    // temporary config home take effect. The argument storage is static because the application
    // keeps referring to it.
    TFixture()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qputenv("XDG_CONFIG_HOME", QByteArray(dir.path().toLocal8Bit()));
        static int argc = 1;
        static char name[] = "bench_display_refresh";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        WireEngine();
        RegisterSystemProviders();
        RegisterProcNetDriveProviders();
        frontEnd = std::make_unique<TWindowFrontEnd>(false);
        frontEnd->Cycle().DoDataRefresh();
        // Let the collector fill the first page once.
        QElapsedTimer t;
        t.start();
        // Four seconds of event processing, so the collector's first results reach the item list
        // before timing.
        while (t.elapsed() < 4000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QTemporaryDir dir;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TWindowFrontEnd> frontEnd;
};

TFixture &Fixture()
{
    // A function-local static, so both benchmarks share one application and front end, built on
    // first use.
    static TFixture f;
    return f;
}

void BM_UpdateEntries(benchmark::State &state)
{
    TOrvaneMainForm &form = Fixture().frontEnd->Form();
    for (auto _ : state)
        form.UpdateEntries(false);
    // Counts result rows over all items after the timed loop, to show how much content each
    // refresh laid out.
    qsizetype rows = 0;
    for (const TConfigItem &item : ConfigItems())
        rows += item.RawData.Results.size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_UpdateEntries)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DataRefresh(benchmark::State &state)
{
    TProgramCycle &cycle = Fixture().frontEnd->Cycle();
    // Drives the same cycle the fixture started, so any work it triggers on other threads falls
    // within the process CPU time measured.
    for (auto _ : state)
        cycle.DoDataRefresh();
}
BENCHMARK(BM_DataRefresh)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
