#include "core/Trend.h"
#include "display/BarChartPaint.h"
#include "display/BgrColor.h"
#include "display/TrendPaint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>

namespace {

constexpr qint32 Frame = 0xffffff;
constexpr qint32 Background = 0x202020;
constexpr qint32 Green = 0x00ff00;
constexpr qint32 Magenta = 0xff00ff;
// The chart's place on a black canvas: left 20, top 30, right 122, bottom 92 (exclusive).
const QRect Place(20, 30, 102, 62);

QRgb Rgb(qint32 bgr)
{
    return BgrToColor(bgr).rgb();
}

// Bounding box of the pixels of one colour within `area`.
QRect ColourBox(const QImage &img, qint32 bgr, const QRect &area)
{
    const QRgb want = Rgb(bgr);
    const QRect r = area.intersected(img.rect());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) == want) {
                x0 = qMin(x0, x);
                y0 = qMin(y0, y);
                x1 = qMax(x1, x);
                y1 = qMax(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// True when every pixel outside `area` is still the canvas black.
bool UntouchedOutside(const QImage &img, const QRect &area)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!area.contains(x, y) && img.pixel(x, y) != qRgb(0, 0, 0))
                return false;
    return true;
}

QImage Paint(const TTrend &t, qint32 frame = Frame)
{
    QImage img(160, 130, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    PaintTrend(p, t, Place, frame, Background);
    return img;
}

// Ten divisions, range 0..100: series 1 (green) at 50 everywhere, series 2 (magenta) at 20.
TTrend TwoSeries(TTrendStyle style)
{
    TTrend t;
    t.Style = style;
    t.SetDivisions(10);
    t.SetNumSeries(2);
    t.SetColors(0, Green);
    t.SetColors(1, Magenta);
    t.SetMinVal(0);
    t.SetMaxVal(100);
    for (int i = 0; i < 10; ++i) {
        t.Add(0, 50);
        t.Add(1, 20);
    }
    return t;
}

struct TStyleCase
{
    const char *name;
    TTrendStyle style;
    int greenTop;    // first row of series 1
    int greenBottom; // last row of series 1
    int magentaTop;
    bool hollow; // bars drawn as outlines: the inside of a bar is not green
};

// With the place above: plot height 60, zero line at row 90 (the bottom is 92), a value v
// at row 90 - v * 58 / 100: 50 at 61, 20 at 78. Series 2 is drawn after series 1.
TEST(TrendPaint, EachStyleDrawsTheSeriesAtTheirValuesInsideTheChart)
{
    const TStyleCase cases[] = {
        {"line", tsLine, 61, 61, 78, false},
        {"bars", tsBar, 61, 89, 78, true},
        {"filled bars", tsBarFilled, 61, 89, 78, false},
        // Dots of 2 pixels around 90 - 50 * (58 - 4) / 100 + 2 = 65 and 90 - 10.8 + 2.
        {"scatter", tsScatter, 63, 67, 79, true},
        {"3-D bars", ts3D, 61, 89, 78, false},
        // Series 2 covers series 1 from its own line down.
        {"filled", tsFilled, 61, 77, 78, false},
    };
    for (const TStyleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = Paint(TwoSeries(c.style));
        EXPECT_TRUE(UntouchedOutside(img, Place));
        // Background and frame.
        EXPECT_EQ(img.pixel(Place.topLeft()), Rgb(Frame));
        EXPECT_EQ(img.pixel(Place.bottomRight()), Rgb(Frame));
        EXPECT_EQ(img.pixel(Place.left() + 1, Place.bottom() - 1), Rgb(Background));
        // The values never cover the frame.
        for (int x = Place.left(); x <= Place.right(); ++x) {
            ASSERT_EQ(img.pixel(x, Place.top()), Rgb(Frame)) << x;
            ASSERT_EQ(img.pixel(x, Place.bottom()), Rgb(Frame)) << x;
        }
        for (int y = Place.top(); y <= Place.bottom(); ++y) {
            ASSERT_EQ(img.pixel(Place.left(), y), Rgb(Frame)) << y;
            ASSERT_EQ(img.pixel(Place.right(), y), Rgb(Frame)) << y;
        }
        const QRect inside = Place.adjusted(1, 1, -1, -1);
        const QRect green = ColourBox(img, Green, inside);
        const QRect magenta = ColourBox(img, Magenta, inside);
        ASSERT_FALSE(green.isNull());
        ASSERT_FALSE(magenta.isNull());
        EXPECT_NEAR(green.top(), c.greenTop, 1);
        EXPECT_NEAR(green.bottom(), c.greenBottom, 1);
        EXPECT_NEAR(magenta.top(), c.magentaTop, 1);
        EXPECT_LT(green.left(), Place.left() + 15) << "the values span the width";
        EXPECT_GT(green.right(), Place.right() - 20);
        if (c.hollow) {
            bool filledInside = true;
            for (int x = green.left(); x <= green.right() && filledInside; ++x)
                filledInside = img.pixel(x, (green.top() + green.bottom()) / 2) == Rgb(Green);
            EXPECT_FALSE(filledInside);
        }
        if (c.style == ts3D) {
            EXPECT_FALSE(ColourBox(img, 0xc300c3, inside).isNull()) << "the side face, 60 darker";
            EXPECT_FALSE(ColourBox(img, 0xff3cff, inside).isNull()) << "the top face, 60 lighter";
        }
    }
}

TEST(TrendPaint, ZeroLineOnlyWhenZeroIsAboveTheBottom)
{
    TTrend t = TwoSeries(tsLine);
    const QRect inside = Place.adjusted(1, 1, -1, -1);
    EXPECT_TRUE(ColourBox(Paint(t), 0x808080, inside).isNull());
    t.SetMinVal(-50);
    t.SetMaxVal(50);
    // Zero at 90 - 50 * 60 / 100 = 60.
    const QRect grey = ColourBox(Paint(t), 0x808080, inside);
    ASSERT_FALSE(grey.isNull());
    EXPECT_EQ(grey.top(), 60);
    EXPECT_EQ(grey.bottom(), 60);
}

TEST(TrendPaint, DegenerateTrendsStayInsideTheirPlace)
{
    struct Case
    {
        const char *name;
        std::function<void(TTrend &)> change;
        bool greenDrawn;
    };
    const Case cases[] = {
        {"no series: background and frame only", [](TTrend &t) { t.SetNumSeries(0); }, false},
        {"an invalid colour leaves its series out", [](TTrend &t) { t.SetColors(0, -1); }, false},
        {"minimum above maximum", [](TTrend &t) { t.SetMinVal(200); t.SetMaxVal(100); }, true},
        {"the widest range",
         [](TTrend &t) {
             t.SetMinVal(std::numeric_limits<qint64>::min());
             t.SetMaxVal(std::numeric_limits<qint64>::max());
             t.Add(0, std::numeric_limits<qint64>::min());
         },
         true},
        {"no range", [](TTrend &t) { t.SetMinVal(5); t.SetMaxVal(5); }, true},
        {"no values yet", [](TTrend &t) { t.SetDivisions(20); }, false},
    };
    for (TTrendStyle style : {tsBar, tsBarFilled, tsLine, tsScatter, ts3D, tsFilled}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in style " + std::to_string(int(style)));
            TTrend t = TwoSeries(style);
            c.change(t);
            const QImage img = Paint(t);
            EXPECT_TRUE(UntouchedOutside(img, Place));
            if (!c.greenDrawn) {
                EXPECT_TRUE(ColourBox(img, Green, Place).isNull());
            }
            if (t.NumSeries() == 0) {
                // Every pixel inside the frame is background.
                EXPECT_EQ(ColourBox(img, Background, Place), Place.adjusted(1, 1, -1, -1));
            }
        }
    }
}

TEST(TrendPaint, ATinyPlaceDrawsNoValues)
{
    TTrend t = TwoSeries(tsLine);
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    for (const QRect &r : {QRect(5, 5, 3, 3), QRect(5, 5, 0, 10), QRect(5, 5, 1, 1)})
        PaintTrend(p, t, r, Frame, Background);
    p.end();
    EXPECT_TRUE(ColourBox(img, Green, img.rect()).isNull());
    EXPECT_TRUE(UntouchedOutside(img, QRect(5, 5, 3, 10)));
}

// A chart far taller and wider than the canvas (a height of many rows): only the part on the
// canvas is drawn, without a picture of the whole.
TEST(TrendPaint, AChartBeyondTheCanvasDrawsItsVisiblePart)
{
    for (TTrendStyle style : {tsLine, ts3D, tsFilled}) {
        TTrend t = TwoSeries(style);
        t.SetMaxVal(1);
        t.Add(0, std::numeric_limits<qint64>::max()); // far above the range set later
        QImage img(100, 80, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        PaintTrend(p, t, QRect(10, 20, 1 << 20, 1 << 20), Frame, Background);
        p.end();
        EXPECT_EQ(img.pixel(10, 20), Rgb(Frame)) << style;
        EXPECT_EQ(img.pixel(10, 79), Rgb(Frame)) << style << ": the left edge goes down past the canvas";
        EXPECT_EQ(img.pixel(50, 50), Rgb(Background)) << style;
        EXPECT_EQ(img.pixel(5, 5), qRgb(0, 0, 0)) << style;
    }
}

// Colours of a bar 100 pixels long, threshold 80: c1 up to 60, c1 to c2 up to 80, c2 to c3
// after it. The defaults: green 00aa00, olive 00aaaa, red 0000cc (BGR).
TEST(PercentBar, GradientAlongTheBar)
{
    const qint32 c1 = 0x00aa00, c2 = 0x00aaaa, c3 = 0x0000cc;
    const struct
    {
        int position;
        int threshold;
        qint32 colour;
    } cases[] = {
        {0, 80, c1},         {59, 80, c1},        {60, 80, c1},
        {70, 80, 0x00aa55},  // halfway to olive: red channel up by ceil(170 / 20 * 10)
        {80, 80, c2},        {99, 80, 0x0009cb}, // nearly red
        {0, 0, c1},          {99, 0, c1},        // no threshold: one colour
        {9, 20, c1},         {10, 20, c1},       {20, 20, c2}, // 20: the first part is half of it
        {10, 5, c1},         {20, 5, c2},        // below 20 counts as 20
        {0, -80, c3},        {80, -80, c2},      // negative: the colours run the other way
        {59, 500, c1},       {60, 500, c1},      // clamped to 100
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GradientColour(c.position, 100, c.threshold, c1, c2, c3), c.colour)
            << "at " << c.position << " with threshold " << c.threshold;
    }
}

struct TBarCase
{
    const char *name;
    int percent;
    int threshold;
    qint32 c1;
    int direction;
    int filledLength; // pixels from the start in colour, the rest background
    qint32 firstColour;
    qint32 lastFilledColour;
};

TEST(PercentBar, FilledPartAndBackground)
{
    const qint32 c2 = 0x00aaaa, c3 = 0x0000cc;
    const TBarCase cases[] = {
        {"75 % in one colour", 75, 0, Green, 0, 75, Green, Green},
        {"50 % under a threshold of 80: only the first colour", 50, 80, Green, 0, 50, Green, Green},
        {"95 % over a threshold of 80 reaches into red", 95, 80, 0x00aa00, 0, 95, 0x00aa00, 0x0033c2},
        {"negative threshold: the colour of the level everywhere", 50, -80, Green, 0, 50, c3, c3},
        {"upright, 30 %", 30, 0, Green, 1, 30, Green, Green},
        {"above 100 %", 150, 0, Green, 0, 100, Green, Green},
        {"below 0 %", -20, 0, Green, 0, 0, Background, Background},
        {"an invalid colour leaves the bar empty", 75, 0, -1, 0, 0, Background, Background},
    };
    for (const TBarCase &c : cases) {
        SCOPED_TRACE(c.name);
        QImage img(130, 130, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        const QRect bar = c.direction == 0 ? QRect(10, 20, 100, 8) : QRect(20, 10, 8, 100);
        PaintPercentBar(p, bar, c.percent, c.threshold, Background, c.c1, c2, c3, c.direction);
        p.end();
        EXPECT_TRUE(UntouchedOutside(img, bar));
        // The pixel `i` along the bar, in its middle.
        const auto along = [&](int i) {
            return c.direction == 0 ? img.pixel(bar.left() + i, bar.top() + 4) : img.pixel(bar.left() + 4, bar.bottom() - i);
        };
        if (c.filledLength > 0) {
            EXPECT_EQ(along(0), Rgb(c.firstColour));
            EXPECT_EQ(along(c.filledLength - 1), Rgb(c.lastFilledColour));
        }
        if (c.filledLength < 100) {
            EXPECT_EQ(along(c.filledLength), Rgb(Background));
        }
        EXPECT_EQ(along(99), c.filledLength == 100 ? Rgb(c.lastFilledColour) : Rgb(Background));
    }
}

} // namespace
