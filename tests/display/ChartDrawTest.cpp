/*
 * Tests where DrawBarChart and DrawChart put a chart and its frame for an item, and how SetChartXY
 * sizes a placed chart. Each case draws on a black image and locates each colour with ColourBox,
 * so the frame, background and series colours must stay distinct from one another and from black.
 * Items come from BarItem or TrendItem and are then changed by a lambda in each case before
 * drawing.
 */
#include "core/ChartHistory.h"
#include "core/OptionStore.h"
#include "display/BgrColor.h"
#include "display/ChartDraw.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

constexpr qint32 Frame = 0xffffff;
constexpr qint32 Background = 0x202020;
constexpr qint32 Green = 0x00ff00;
constexpr qint32 Red = 0x0000ff;

// Colours in the item are BGR integers; this converts them to the QRgb that image pixels hold.
QRgb Rgb(qint32 bgr)
{
    return BgrToColor(bgr).rgb();
}

// Returns the smallest rectangle holding every pixel of the colour, or a null QRect when no pixel
// has it, which the tables use for "not drawn". It scans the whole image, so a stray pixel
// anywhere widens the box.
QRect ColourBox(const QImage &img, qint32 bgr)
{
    const QRgb want = Rgb(bgr);
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == want) {
                x0 = qMin(x0, x);
                y0 = qMin(y0, y);
                x1 = qMax(x1, x);
                y1 = qMax(y1, y);
            }
    // QRect built from two points includes both corners, so a single pixel gives a 1 by 1 box.
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// A drive-like item with a bar of column 1 (and column 2 when asked), rows of 15 pixels.
TConfigItem BarItem(bool second = false)
{
    TConfigItem item;
    item.uid = QStringLiteral("bar");
    item.TextHeight = 15;
    TChartData &c = item.ChartData;
    c.ChartType = ctBar;
    c.Max = Variant(qint64(100));
    c.Series1 = Variant(qint64(1));
    if (second)
        c.Series2 = Variant(qint64(2));
    c.Color1 = c.Color2 = c.Color3 = Green;
    c.Height = 1;
    c.Border = true;
    // Series 1 and 2 name columns counted from 1, so they read 75 and 50 against a maximum of 100.
    item.RawData.RawValues = {{Variant(75), Variant(50)}};
    return item;
}

struct TBarDrawCase
{
    const char *name;
    std::function<void(TConfigItem &)> change;
    int orientation;
    QRect frame;      // null: no frame
    QRect greenBar;   // null: no green
    QPoint backgroundAt = QPoint(-1, -1); // a pixel past the level of the second bar
};

// At x 10, y 20, 102 pixels long: the thickness is (15 + 1) - 1 - 2 = 13, made even: 12; the
// frame is 14 pixels thick.
TEST(ChartDraw, BarChartsAtTheirPlace)
{
    // Horizontally, the frame spans x 10 to 111 and the bar starts inside it at 11, filling 75 of
    // the 100 inner pixels. Upright, the bar grows up from the inner bottom: 122 - 1 - 75 = 46.
    // Orientation 2 and a missing row draw nothing, not even the frame.
    const TBarDrawCase cases[] = {
        {"one bar at 75 %", [](TConfigItem &) {}, 0, QRect(10, 20, 102, 14), QRect(11, 21, 75, 12)},
        // Both in the first colour (no threshold): 75 % above, 50 % below, each 6 thick.
        {"two bars of half the thickness", [](TConfigItem &i) { i = BarItem(true); i.ChartData.Color2 = i.ChartData.Color3 = Red; },
         0, QRect(10, 20, 102, 14), QRect(11, 21, 75, 12), QPoint(11 + 50, 27)},
        {"upright", [](TConfigItem &) {}, 1, QRect(10, 20, 14, 102), QRect(11, 122 - 1 - 75, 12, 75)},
        {"no border", [](TConfigItem &i) { i.ChartData.Border = false; }, 0, QRect(), QRect(11, 21, 75, 12)},
        // Without series the frame is still drawn: the border setting alone decides.
        {"no series", [](TConfigItem &i) { i.ChartData.Series1 = Variant(); }, 0, QRect(10, 20, 102, 14), QRect()},
        {"another orientation", [](TConfigItem &) {}, 2, QRect(), QRect()},
        {"a row the item does not have", [](TConfigItem &i) { i.RawData.RawValues.clear(); }, 0, QRect(), QRect()},
    };
    for (const TBarDrawCase &c : cases) {
        SCOPED_TRACE(c.name);
        TConfigItem item = BarItem();
        c.change(item);
        QImage img(200, 150, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        DrawBarChart(p, item, 0, TChartBox{10, 20, 102, 0}, Frame, Background, c.orientation, 200, 1);
        p.end();
        EXPECT_EQ(ColourBox(img, Frame), c.frame);
        EXPECT_EQ(ColourBox(img, Green), c.greenBar);
        if (!c.greenBar.isNull()) {
            // Past the level: background.
            const QPoint past = c.orientation == 0 ? QPoint(c.greenBar.right() + 1, c.greenBar.top())
                                                   : QPoint(c.greenBar.left(), c.greenBar.top() - 1);
            EXPECT_EQ(img.pixel(past), Rgb(Background));
        }
        if (c.backgroundAt.x() >= 0) {
            EXPECT_EQ(img.pixel(c.backgroundAt), Rgb(Background));
            EXPECT_EQ(img.pixel(c.backgroundAt - QPoint(1, 0)), Rgb(Green));
            EXPECT_EQ(img.pixel(c.backgroundAt - QPoint(0, 1)), Rgb(Green)) << "the first bar goes on";
        }
    }
}

// A bar whose x lies within 5 pixels of the right edge it is given is skipped, so x 195 against
// 200 draws nothing. The second bar's box thickness of 4 gives a frame 6 high, and the image edge
// cuts its width to 50.
TEST(ChartDraw, BarNearTheRightEdgeIsNotDrawn)
{
    TConfigItem item = BarItem();
    QImage img(200, 150, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    DrawBarChart(p, item, 0, TChartBox{195, 20, 102, 0}, Frame, Background, 0, 200, 1);
    DrawBarChart(p, item, 0, TChartBox{150, 20, 102, 4}, Frame, Background, 0, 156, 1); // 150 < 156 - 5
    p.end();
    EXPECT_EQ(ColourBox(img, Frame), QRect(150, 20, 50, 6)) << "only the second, 4 pixels thick";
}

// A filled trend with one series at 80 out of 100 over ten divisions and a height of one row. The
// history is appended under an empty key, which the item's default row id finds.
TConfigItem TrendItem()
{
    TConfigItem item;
    item.uid = QStringLiteral("cpu");
    item.TextHeight = 15;
    item.ChartData.ChartType = ctLine;
    item.ChartData.Height = 1;
    item.ChartData.Border = true;
    item.RawData.RawValues = {{Variant(50)}};
    item.ChartData.Charts = std::make_shared<TChartHistory>();
    TTrend &t = item.ChartData.Charts->Append(QString());
    t.Style = tsFilled;
    t.SetDivisions(10);
    t.SetColors(0, Green);
    t.SetMaxVal(100);
    for (int i = 0; i < 10; ++i)
        t.Add(0, 80);
    return item;
}

// Each extra row adds 16 pixels, the text height 15 plus the line spacing 1: one row gives a frame
// 14 high and three rows 46. No matching history, no histories and a zero height draw nothing.
TEST(ChartDraw, TrendChartsFindTheirRowAndTakeTheRowsHeight)
{
    const struct
    {
        const char *name;
        std::function<void(TConfigItem &)> change;
        QRect frame;
        bool green;
    } cases[] = {
        {"one row: its height less one", [](TConfigItem &) {}, QRect(10, 20, 100, 14), true},
        {"three rows", [](TConfigItem &i) { i.ChartData.Height = 3; }, QRect(10, 20, 100, 46), true},
        {"no border: the frame in the background colour", [](TConfigItem &i) { i.ChartData.Border = false; }, QRect(), true},
        {"no history for the row's key",
         [](TConfigItem &i) { i.ChartData.RowId = Variant(qint64(1)); }, QRect(), false},
        {"no histories", [](TConfigItem &i) { i.ChartData.Charts.reset(); }, QRect(), false},
        {"no height", [](TConfigItem &i) { i.ChartData.Height = 0; }, QRect(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TConfigItem item = TrendItem();
        c.change(item);
        QImage img(200, 150, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        DrawChart(p, item, 0, TChartBox{10, 20, 100, 0}, Frame, Background, 1);
        p.end();
        EXPECT_EQ(ColourBox(img, Frame), c.frame);
        EXPECT_EQ(!ColourBox(img, Green).isNull(), c.green);
        // Without a border the frame is painted in the background colour, so the corner shows
        // background.
        if (c.green && c.frame.isNull()) {
            EXPECT_EQ(img.pixel(10, 20), Rgb(Background));
        }
    }
}

// Width and height come from the chart unless options override them. Text that is not a number
// gives 100 wide and 14 high. Rows are the height divided by TextHeight plus line spacing, at
// least one: 40 / 16 = 2, and a row height of 0 counts as 1, giving 40. "c" centres on x (50 - 150
// / 2 = -25) and "r" ends the chart at x (50 - 30 = 20).
TEST(ChartDraw, PlacedChartSizes)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<const char *, const char *>> options;
        QChar align;
        int lineSpacing;
        TChartBox box;
        int rows;
    } cases[] = {
        {"the chart's own width, height from its rows", {}, QChar(), 1, {50, 60, 80, 0}, 2},
        {"width and height options", {{"width", "150"}, {"height", "40"}}, QChar(), 1, {50, 60, 150, 40}, 2},
        {"centred", {{"width", "150"}}, QLatin1Char('c'), 1, {-25, 60, 150, 0}, 2},
        {"right edge at x", {{"width", "30"}}, QLatin1Char('r'), 1, {20, 60, 30, 0}, 2},
        {"not numbers: 100 wide, 14 high", {{"width", "wide"}, {"height", "x"}}, QChar(), 1, {50, 60, 100, 14}, 1},
        // A line spacing that leaves no room for a row: rows of one pixel.
        {"no row height", {{"height", "40"}}, QChar(), -15, {50, 60, 80, 40}, 40},
        {"less than a row", {{"height", "5"}}, QChar(), 1, {50, 60, 80, 5}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TConfigItem item;
        item.TextHeight = 15;
        item.Align = c.align;
        item.ChartData.ChartType = ctLine;
        item.ChartData.Width = 80;
        item.ChartData.Height = 2;
        for (const auto &[k, v] : c.options)
            SetOption(item, QString::fromLatin1(k), Variant(QString::fromLatin1(v)));
        const TPlacedChart placed = SetChartXY(item, 50, 60, c.lineSpacing);
        EXPECT_EQ(placed.box.x, c.box.x);
        EXPECT_EQ(placed.box.y, c.box.y);
        EXPECT_EQ(placed.box.width, c.box.width);
        EXPECT_EQ(placed.box.height, c.box.height);
        EXPECT_EQ(placed.heightRows, c.rows);
    }
}

} // namespace
