#include "core/ChartHistory.h"
#include "core/Trend.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

std::vector<qint64> Assigned(const TTrend &t, int series)
{
    std::vector<qint64> out;
    for (int i = t.FirstAssigned(series); i < t.Divisions(); ++i)
        out.push_back(t.Get(series, i));
    return out;
}

TEST(Trend, StartsEmptyWithOneSeriesOfAHundred)
{
    const TTrend t;
    EXPECT_EQ(t.NumSeries(), 1);
    EXPECT_EQ(t.Divisions(), 100);
    EXPECT_EQ(t.MinVal(), 0);
    EXPECT_EQ(t.MaxVal(), 0);
    EXPECT_TRUE(t.AutoMin());
    EXPECT_TRUE(t.AutoMax());
    EXPECT_EQ(t.Style, tsBar);
    EXPECT_FALSE(t.Visible);
    EXPECT_EQ(t.FirstAssigned(0), 100);
    EXPECT_FALSE(t.Assigned(0, 99));
    EXPECT_EQ(t.Get(0, 99), 0);
}

struct TFeedCase
{
    const char *name;
    int divisions;
    std::optional<qint64> min; // a fixed bound, or automatic
    std::optional<qint64> max;
    std::vector<qint64> added; // to series 0
    std::vector<qint64> stored;
    qint64 minVal;
    qint64 maxVal;
};

TEST(Trend, FeedingAndTheRange)
{
    const qint64 top = std::numeric_limits<qint64>::max();
    const qint64 bottom = std::numeric_limits<qint64>::min();
    const TFeedCase cases[] = {
        {"automatic range follows the values and includes 0", 5, {}, {}, {5, -3, 10}, {5, -3, 10}, -3, 10},
        {"positive values: minimum stays 0", 5, {}, {}, {7, 9}, {7, 9}, 0, 9},
        {"the oldest scrolls out, and so does its maximum", 3, {}, {}, {50, 1, 2, 3}, {1, 2, 3}, 0, 3},
        {"the minimum follows as well", 2, {}, {}, {-50, 4, 6}, {4, 6}, 0, 6},
        {"a fixed maximum clamps", 4, {}, 100, {150, 20}, {100, 20}, 0, 100},
        {"a fixed minimum clamps", 4, 10, {}, {5, 30}, {10, 30}, 10, 30},
        {"both fixed", 4, -10, 10, {-20, 0, 20}, {-10, 0, 10}, -10, 10},
        {"a minimum above the maximum keeps values at the minimum", 4, 50, 40, {45, 60, 10}, {50, 50, 50}, 50, 40},
        {"the 64-bit extremes", 3, {}, {}, {top, bottom}, {top, bottom}, bottom, top},
    };
    for (const TFeedCase &c : cases) {
        SCOPED_TRACE(c.name);
        TTrend t;
        t.SetDivisions(c.divisions);
        if (c.min)
            t.SetMinVal(*c.min);
        if (c.max)
            t.SetMaxVal(*c.max);
        for (qint64 v : c.added)
            t.Add(0, v);
        EXPECT_EQ(Assigned(t, 0), c.stored);
        EXPECT_EQ(t.MinVal(), c.minVal);
        EXPECT_EQ(t.MaxVal(), c.maxVal);
        EXPECT_EQ(t.AutoMin(), !c.min.has_value());
        EXPECT_EQ(t.AutoMax(), !c.max.has_value());
    }
}

TEST(Trend, AfterMoreValuesThanDivisionsTheNewestFillIt)
{
    TTrend t;
    for (int i = 1; i <= 105; ++i)
        t.Add(0, i);
    EXPECT_EQ(t.FirstAssigned(0), 0);
    EXPECT_EQ(t.Get(0, 0), 6);
    EXPECT_EQ(t.Get(0, 99), 105);
    EXPECT_EQ(t.MaxVal(), 105);
}

TEST(Trend, SeriesShareTheRange)
{
    TTrend t;
    t.SetNumSeries(2);
    t.SetDivisions(3);
    t.Add(0, 10);
    t.Add(1, -4);
    t.Add(1, 2);
    EXPECT_EQ(t.MaxVal(), 10);
    EXPECT_EQ(t.MinVal(), -4);
    EXPECT_EQ(Assigned(t, 0), std::vector<qint64>({10}));
    EXPECT_EQ(Assigned(t, 1), std::vector<qint64>({-4, 2}));
    // A series that does not exist takes nothing.
    t.Add(2, 1000);
    t.Add(-1, 1000);
    EXPECT_EQ(t.MaxVal(), 10);
    EXPECT_EQ(t.Get(2, 2), 0);
    EXPECT_EQ(t.Get(0, 3), 0) << "index out of range";
}

TEST(Trend, AChangeOfShapeDiscardsTheValuesButKeepsTheColours)
{
    TTrend t;
    t.SetNumSeries(2);
    t.SetColors(0, 0x00ff00);
    t.SetColors(1, 0xbb00bb);
    t.SetColors(2, 0x123456); // no third series: nothing written
    EXPECT_EQ(t.Colors(2), 0);
    EXPECT_EQ(t.Colors(-1), 0);
    t.Add(0, 5);

    t.SetNumSeries(2); // the same: nothing happens
    EXPECT_EQ(t.Get(0, 99), 5);
    t.SetDivisions(0); // not a shape
    t.SetDivisions(-3);
    EXPECT_EQ(t.Divisions(), 100);
    EXPECT_EQ(t.Get(0, 99), 5);

    t.SetNumSeries(3);
    EXPECT_FALSE(t.Assigned(0, 99));
    EXPECT_EQ(t.Colors(0), 0x00ff00);
    EXPECT_EQ(t.Colors(1), 0xbb00bb);
    t.SetColors(2, 0x123456);
    EXPECT_EQ(t.Colors(2), 0x123456);

    t.Add(2, 9);
    t.SetDivisions(10);
    EXPECT_EQ(t.Divisions(), 10);
    EXPECT_EQ(t.FirstAssigned(2), 10);

    t.SetNumSeries(0);
    t.Add(0, 1);
    EXPECT_EQ(t.Get(0, 9), 0) << "no series: nothing is stored";
}

TEST(Trend, ClearDiscardsTheStorage)
{
    TTrend t;
    t.Add(0, 3);
    t.Clear();
    EXPECT_EQ(t.Get(0, 99), 0);
    t.Add(0, 4);
    EXPECT_FALSE(t.Assigned(0, 99));
}

TEST(ChartHistory, RowsAreFoundByKeyAndRemovedInOrder)
{
    TChartHistory h;
    EXPECT_EQ(h.Find(QStringLiteral("c")), nullptr);
    h.Append(QStringLiteral("c")).Tag = 1;
    h.Append(QStringLiteral("d")).Tag = 2;
    h.Append(QStringLiteral("e")).Tag = 3;
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h.Find(QStringLiteral("d"))->Tag, 2);
    h.RemoveAt(1);
    EXPECT_EQ(h.size(), 2);
    EXPECT_EQ(h.Find(QStringLiteral("d")), nullptr);
    EXPECT_EQ(h.at(1).Hint, QStringLiteral("e"));
    EXPECT_EQ(h.Find(QStringLiteral("e")), &h.at(1));
    h.RemoveAt(7); // nothing there
    EXPECT_EQ(h.size(), 2);
}

} // namespace
