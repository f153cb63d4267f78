// One refresh of the window (layout and painting of the canvas) with the built-in
// configuration, its charts fed 100 values, and 40 more trend charts of 100 points in every
// style. Aim: under 2 ms of CPU per refresh.
#include "core/ChartHistory.h"
#include "core/SharedState.h"
#include "display/MainForm.h"
#include "display/TrendPaint.h"
#include "display/WindowFrontEnd.h"
#include "engine/ChartFeed.h"
#include "engine/EngineWiring.h"
#include "providers/ProcNetDriveProviders.h"
#include "providers/SystemProviders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int ExtraCharts = 40;
constexpr int Points = 100;

// Spins the event loop for ms milliseconds so that queued signals, timers and cross-thread results
// are delivered. Each processEvents call is capped at 50 ms, so the clock is rechecked often.
void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A row of its own with a trend chart of `style`, two series of 100 values.
TConfigItem ChartRow(int i, int textHeight)
{
    // Indexed by i % 6, so the 40 rows cover every style: styles 0 to 3 get seven rows each and
    // styles 4 and 5 get six.
    static const TChartTyp types[] = {ctLine, ctVbar, ctVbarFilled, ctScatter, ctFilled, ct3d};
    TConfigItem item;
    item.ID = QStringLiteral("COMMENT");
    item.uid = QStringLiteral("bench%1").arg(i);
    item.Active = true;
    item.Page = 1;
    item.Desc = QStringLiteral("Chart %1").arg(i);
    item.TextHeight = textHeight;
    item.ColourLeft = item.ColourRight = 0xf0f0f0;
    item.RawData.Text = {item.Desc};
    item.RawData.Results = {QStringLiteral("%chart%")};
    TChartData &c = item.ChartData;
    c.ChartType = types[i % 6];
    c.Scale = csLinear;
    c.Series1 = Variant(qint64(1));
    c.Series2 = Variant(qint64(2));
    c.Color1 = 0x00ff00;
    c.Color2 = 0xbb00bb;
    c.Height = 1;
    c.Border = true;
    c.Points = Points;
    for (int k = 0; k < Points; ++k) {
        // Each pass replaces RawValues with one row of two values, and UpdateChartData appends
        // them to the history. For example, i = 0 and k = 3 gives 111 % 100 = 11 and 39 % 50 = 39.
        item.RawData.RawValues = {{Variant((k * 37 + i) % 100), Variant((k * 13 + i) % 50)}};
        UpdateChartData(item);
    }
    return item;
}

struct TFixture
{
    TFixture()
    {
        // These variables must be set before QApplication is constructed, or the platform and
        // scaling choices are not applied. The XDG directories point at the temporary dir, which
        // as a member is already built before this body runs.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qputenv("XDG_CONFIG_HOME", QByteArray(dir.path().toLocal8Bit()));
        qputenv("XDG_STATE_HOME", QByteArray(dir.path().toLocal8Bit()));
        // Static, because QApplication keeps referring to argc and argv for its whole lifetime.
        static int argc = 1;
        static char name[] = "bench_display_charts";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        WireEngine();
        RegisterSystemProviders();
        RegisterProcNetDriveProviders();
        frontEnd = std::make_unique<TWindowFrontEnd>(false);
        frontEnd->Cycle().DoDataRefresh();
        // The collector fills the first page once.
        Settle(4000);
        // The built-in charts, fed as after 100 collections.
        for (TConfigItem &item : ConfigItems()) {
            // Skips items without a chart, bar charts, and items with nothing collected yet. Every
            // other item gets its last row fed Points more times.
            if (item.ChartData.ChartType == ctNone || item.ChartData.ChartType == ctBar || item.RawData.RawValues.isEmpty())
                continue;
            for (int k = 0; k < Points; ++k)
                UpdateChartData(item);
        }
        // Falls back to 16 when there are no items at all.
        const int textHeight = ConfigItems().isEmpty() ? 16 : ConfigItems().first().TextHeight;
        for (int i = 0; i < ExtraCharts; ++i)
            ConfigItems().append(ChartRow(i, textHeight));
        // The window grows to the new rows.
        frontEnd->Form().UpdateEntries(false);
        // Gives the resize and repaint that follow the new rows time to be processed before timing
        // starts.
        Settle(500);
    }
    QTemporaryDir dir;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TWindowFrontEnd> frontEnd;
};

TFixture &Fixture()
{
    // A function-local static, built on first use and shared by both benchmarks, so the
    // seconds-long setup runs only once.
    static TFixture f;
    return f;
}

void BM_UpdateEntriesWithCharts(benchmark::State &state)
{
    TOrvaneMainForm &form = Fixture().frontEnd->Form();
    for (auto _ : state)
        form.UpdateEntries(false);
    // Counted after the timed loop. Items whose Charts is null add nothing.
    qsizetype charts = 0;
    for (const TConfigItem &item : ConfigItems()) {
        if (item.ChartData.Charts)
            charts += item.ChartData.Charts->size();
    }
    state.counters["histories"] = double(charts);
    state.counters["canvas_height"] = double(form.Bitmap.height());
    state.counters["content_rows"] = double(form.Layout.LayoutY);
}
// Process CPU time also counts work on other threads, while real time decides the iteration count.
BENCHMARK(BM_UpdateEntriesWithCharts)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One trend chart of two series of 100 points, 700 x 15 pixels, by style.
void BM_PaintTrend(benchmark::State &state)
{
    // Called only so that the QApplication exists before any painting.
    Fixture();
    TTrend t;
    t.Style = TTrendStyle(state.range(0));
    t.SetNumSeries(2);
    t.SetColors(0, 0x00ff00);
    t.SetColors(1, 0xbb00bb);
    for (int k = 0; k < Points; ++k) {
        t.Add(0, (k * 37) % 100);
        t.Add(1, (k * 13) % 50);
    }
    // The chart rectangle, 700 x 15 at (30, 10), lies inside this 760 x 40 image.
    QImage img(760, 40, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    for (auto _ : state)
        PaintTrend(p, t, QRect(30, 10, 700, 15), 0xf0f0f0, 0x301010);
}
// Registers one benchmark per style value, from tsBar to tsFilled inclusive.
BENCHMARK(BM_PaintTrend)->DenseRange(tsBar, tsFilled)->Unit(benchmark::kMicrosecond);

} // namespace
