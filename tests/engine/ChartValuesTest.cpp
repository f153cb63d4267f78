/*
 * Tests the number and text helpers behind charts. BarChartValues turns one row into up to two bar
 * percentages of the maximum plus a threshold percentage. TruncateToInt64 and SignedLog2 convert
 * values, ChartRowKey derives a row's history key, and BarText, Sparkline and ChartText draw bars
 * and trends as characters. BarItem builds the bar item that the value and text tests share.
 */
#include "engine/ChartValues.h"
#include "engine/UserVariables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The threshold is given as a raw value and stored times 10000 in TValue. With threshold 75 and
// max 200, for example, the bar's threshold comes out as 37 percent.
TConfigItem BarItem(const TVarArray &row, const Variant &max, const Variant &s1, const Variant &s2 = Variant(),
                    qint64 threshold = 0, TChartScale scale = csLinear)
{
    TConfigItem item;
    item.uid = QStringLiteral("drives");
    item.ChartData.ChartType = ctBar;
    item.ChartData.Scale = scale;
    item.ChartData.Max = max;
    item.ChartData.Min = Variant(qint64(0));
    item.ChartData.Series1 = s1;
    item.ChartData.Series2 = s2;
    item.ChartData.TValue = threshold * 10000;
    item.RawData.Titles = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    item.RawData.RawValues = {row};
    return item;
}

// count is the number of bars drawn, first and second are their percentages, and threshold is the
// threshold percentage.
struct TBarCase
{
    const char *name;
    TConfigItem item;
    int count;
    int first;
    int second;
    int threshold;
};

TEST(BarChartValues, PercentagesOfTheMaximum)
{
    const qint64 one = 1, two = 2;
    const Variant c1(one), c2(two), hundred(qint64(100));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 75 of 200 is 37.5, truncated to 37, and 60.9 gives 60. Values clamp to 0..100. A maximum at
    // or below 0, a non-number or an infinite maximum gives all zeros. A max of 0.5 with value 1
    // clamps to 100. Max "%2" reads 200, so 50 gives 25. Series column 0 draws nothing, so series
    // 2's 40 takes the first slot. A negative column or no series counts no bar. An infinite value
    // gives 100 and NaN gives 0.
    const TBarCase cases[] = {
        {"one series", BarItem({Variant(75)}, hundred, c1), 1, 75, 0, 0},
        {"two series", BarItem({Variant(30), Variant(60.9)}, hundred, c1, c2), 2, 30, 60, 0},
        {"above the maximum", BarItem({Variant(150)}, hundred, c1), 1, 100, 0, 0},
        {"below zero", BarItem({Variant(-5)}, hundred, c1), 1, 0, 0, 0},
        {"a maximum of 200", BarItem({Variant(75)}, Variant(qint64(200)), c1, Variant(), 75), 1, 37, 0, 37},
        {"a negative threshold", BarItem({Variant(10)}, hundred, c1, Variant(), -40), 1, 10, 0, -40},
        {"a threshold beyond the maximum", BarItem({Variant(10)}, hundred, c1, Variant(), 500), 1, 10, 0, 100},
        {"maximum 0", BarItem({Variant(10)}, Variant(qint64(0)), c1, Variant(), 50), 1, 0, 0, 0},
        {"maximum below 0", BarItem({Variant(10)}, Variant(qint64(-10)), c1, Variant(), 50), 1, 0, 0, 0},
        {"maximum between 0 and 1", BarItem({Variant(1)}, Variant(QStringLiteral("0.5")), c1), 1, 100, 0, 0},
        {"maximum from the row", BarItem({Variant(50), Variant(200)}, Variant(QStringLiteral("%2")), c1), 1, 25, 0, 0},
        {"a maximum that is no number", BarItem({Variant(50)}, Variant(QStringLiteral("lots")), c1), 1, 0, 0, 0},
        {"an infinite maximum", BarItem({Variant(50)}, Variant(QStringLiteral("1e400")), c1), 1, 0, 0, 0},
        {"a series written as a template", BarItem({Variant(20), Variant(3)}, hundred, Variant(QStringLiteral("{{%1 * %2}}"))), 1, 60, 0, 0},
        {"column 0 draws no bar", BarItem({Variant(20), Variant(40)}, hundred, Variant(qint64(0)), c2), 1, 40, 0, 0},
        {"a negative column draws no bar", BarItem({Variant(20)}, hundred, Variant(qint64(-3))), 0, 0, 0, 0},
        {"a column beyond the row reads 0", BarItem({Variant(20)}, hundred, Variant(qint64(9))), 1, 0, 0, 0},
        {"a null value reads 0", BarItem({Variant(), Variant(20)}, hundred, c1), 1, 0, 0, 0},
        {"a text value that is no number", BarItem({Variant(QStringLiteral("n/a"))}, hundred, c1), 1, 0, 0, 0},
        {"no series", BarItem({Variant(20)}, hundred, Variant()), 0, 0, 0, 0},
        {"not a number", BarItem({Variant(nan)}, hundred, c1), 1, 0, 0, 0},
        {"infinite", BarItem({Variant(inf)}, hundred, c1), 1, 100, 0, 0},
        {"log scale: 1024 is 10", BarItem({Variant(1024)}, hundred, c1, Variant(), 0, csLog2), 1, 10, 0, 0},
    };
    for (const TBarCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TBarValues v = BarChartValues(c.item, 0);
        EXPECT_EQ(v.count, c.count);
        EXPECT_EQ(v.percents[0], c.first);
        EXPECT_EQ(v.percents[1], c.second);
        EXPECT_EQ(v.threshold, c.threshold);
    }
    // Row 1 does not exist in a one-row item, so every percentage reads 0.
    const TBarValues none = BarChartValues(cases[0].item, 1);
    EXPECT_EQ(none.percents[0], 0) << "a row the item does not have";
}

// Values truncate toward zero. Values at or beyond the qint64 limits, including the infinities,
// clamp to the limit, and NaN gives 0.
TEST(ChartNumbers, TruncationClampsWhatDoesNotFit)
{
    const qint64 top = std::numeric_limits<qint64>::max();
    const qint64 bottom = std::numeric_limits<qint64>::min();
    const struct
    {
        double value;
        qint64 expected;
    } cases[] = {
        {12.9, 12},
        {-12.9, -12},
        {9.2233720368547758e18, top},
        {1e300, top},
        {std::numeric_limits<double>::infinity(), top},
        {-9.2233720368547758e18, bottom},
        {-1e300, bottom},
        {-std::numeric_limits<double>::infinity(), bottom},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TruncateToInt64(c.value), c.expected) << c.value;
    // SignedLog2 keeps the sign of its input: -8 gives -3 and 0 gives 0.
    EXPECT_EQ(SignedLog2(1024), 10);
    EXPECT_EQ(SignedLog2(-8), -3);
    EXPECT_EQ(SignedLog2(0), 0);
}

TEST(ChartNumbers, RowKeys)
{
    // User variables are global, so they are cleared before and after the test; site feeds the
    // %site% part of the template case.
    ClearUserVariables();
    SetUserVariable(QStringLiteral("site"), Variant(QStringLiteral("lab")));
    TConfigItem item;
    item.RawData.Titles = {QStringLiteral("letter"), QStringLiteral("size")};
    item.RawData.RawValues = {{Variant(QStringLiteral("C")), Variant(10)}, {Variant(QStringLiteral("D")), Variant(20)}};
    const struct
    {
        const char *name;
        Variant rowId;
        qsizetype row;
        const char *key;
    } cases[] = {
        {"none", Variant(), 0, ""},
        {"a column", Variant(qint64(1)), 1, "D"},
        {"column 0", Variant(qint64(0)), 1, ""},
        {"a column beyond the row", Variant(qint64(5)), 1, ""},
        {"a template", Variant(QStringLiteral("%letter%-%2-%site%")), 0, "C-10-lab"},
        {"a row the item does not have", Variant(qint64(1)), 2, ""},
    };
    for (const auto &c : cases) {
        item.ChartData.RowId = c.rowId;
        EXPECT_EQ(ChartRowKey(item, c.row), QString::fromUtf8(c.key)) << c.name;
    }
    ClearUserVariables();
}

} // namespace

#include "core/ChartHistory.h"
#include "engine/ChartText.h"

namespace {

// Ten cells with one # per full ten percent, so 75 draws seven. Percentages clamp to 0..100 before
// drawing, and the number is printed after the cells.
TEST(ChartText, BarsAsCells)
{
    const struct
    {
        int percent;
        const char *text;
    } cases[] = {
        {70, "[#######...] 70%"}, {0, "[..........] 0%"}, {100, "[##########] 100%"},
        {75, "[#######...] 75%"}, {-5, "[..........] 0%"}, {250, "[##########] 100%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BarText(c.percent), QString::fromUtf8(c.text)) << c.percent;
}

// Values 0..80 against a maximum of 80 step through the eight block heights, and 70 and 80 both
// draw the full block. A count argument keeps only the last values. An all-zero trend has no range
// and draws bottom blocks, and a missing series gives an empty string.
TEST(ChartText, SparklineOfTheLastValues)
{
    TTrend t;
    t.SetDivisions(30);
    EXPECT_EQ(Sparkline(t, 0), QString()) << "nothing stored";
    t.SetMaxVal(80);
    for (int v : {0, 10, 20, 30, 40, 50, 60, 70, 80})
        t.Add(0, v);
    EXPECT_EQ(Sparkline(t, 0), QStringLiteral("\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588\u2588"));
    EXPECT_EQ(Sparkline(t, 0, 3), QStringLiteral("\u2587\u2588\u2588")) << "the last three";
    TTrend flat;
    flat.Add(0, 0);
    flat.Add(0, 0);
    EXPECT_EQ(Sparkline(flat, 0), QStringLiteral("\u2581\u2581")) << "no range: the bottom";
    EXPECT_EQ(Sparkline(flat, 3), QString()) << "no such series";
}

// A bar chart gives one BarText per bar, joined by a space. A trend chart gives one block per
// series for its latest value, and none until a history exists. ctNone gives an empty string.
TEST(ChartText, ChartOfARow)
{
    TConfigItem bar = BarItem({Variant(30), Variant(60)}, Variant(qint64(100)), Variant(qint64(1)), Variant(qint64(2)));
    EXPECT_EQ(ChartText(bar, 0), QStringLiteral("[###.......] 30% [######....] 60%"));
    EXPECT_EQ(ChartText(bar, 1), QString()) << "no such row";

    TConfigItem trend = BarItem({Variant(5)}, Variant(qint64(10)), Variant(qint64(1)));
    trend.ChartData.ChartType = ctLine;
    EXPECT_EQ(ChartText(trend, 0), QString()) << "not fed yet";
    trend.ChartData.Charts = std::make_shared<TChartHistory>();
    TTrend &t = trend.ChartData.Charts->Append(QString());
    t.SetNumSeries(2);
    t.SetMaxVal(10);
    t.Add(0, 10);
    t.Add(1, 0);
    EXPECT_EQ(ChartText(trend, 0), QStringLiteral("\u2588 \u2581"));
    trend.ChartData.ChartType = ctNone;
    EXPECT_EQ(ChartText(trend, 0), QString());
}

} // namespace
