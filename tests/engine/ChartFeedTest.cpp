/*
 * Tests how collected rows become chart history. UpdateChartData turns an item's raw row values
 * into per-series points in TTrend histories held in ChartData.Charts, each keyed by a row key
 * kept in Hint. GarbageCollection drops histories left idle. Charted builds a CPU item with three
 * titled columns, and Values reads back the stored points of one series. The fixture tests load
 * items from info text and check three things: the collector's copy carries no histories, the
 * merge back feeds them, and reloads and global copies treat existing histories differently. The
 * last test checks that GetChart copies the first row of a source item named by option.
 */
#include "config/InfoFile.h"
#include "config/ItemLoader.h"
#include "config/Options.h"
#include "core/Catalogue.h"
#include "core/ChartHistory.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "engine/ChartFeed.h"
#include "engine/ChartItem.h"
#include "core/OptionStore.h"
#include "engine/CollectorCallbacks.h"
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Registered for the CPU ID so that loaded CPU lines have a provider; it writes nothing into the
// item.
void NoOpProvider(PConfigItem) {}

// Series 1 reads column 1 and the scale is linear. The three series colours are set while only
// Series1 is given, so a test must set Series2 or Series3 itself to get more series.
TConfigItem Charted(TChartTyp type, std::initializer_list<TVarArray> rows)
{
    TConfigItem item;
    item.ID = QStringLiteral("CPU");
    item.uid = QStringLiteral("cpu");
    item.ChartData.ChartType = type;
    item.ChartData.Scale = csLinear;
    item.ChartData.Series1 = Variant(qint64(1));
    item.ChartData.Color1 = 0x00ff00;
    item.ChartData.Color2 = 0xbb00bb;
    item.ChartData.Color3 = 0x0000cc;
    item.ChartData.Height = 1;
    item.RawData.Titles = {QStringLiteral("total"), QStringLiteral("kernel"), QStringLiteral("name")};
    item.RawData.RawValues = TDataArray(rows);
    return item;
}

// Starts at the first assigned division of the series, so an item fed twice yields exactly two
// values in feed order and an unfed series yields an empty vector.
std::vector<qint64> Values(const TTrend &t, int series)
{
    std::vector<qint64> out;
    for (int i = t.FirstAssigned(series); i < t.Divisions(); ++i)
        out.push_back(t.Get(series, i));
    return out;
}

// The first call creates the history and the second appends to it. No RowId is set, so the single
// history's key is empty. Points is not set and the history gets 100 divisions. Max is fixed at
// 100, so AutoMax is false, while Min is unset and AutoMin stays true.
TEST(ChartFeed, EachCollectionAddsTheSeriesValues)
{
    TConfigItem item = Charted(ctLine, {{Variant(30), Variant(60.7)}});
    item.ChartData.Series2 = Variant(qint64(2));
    item.ChartData.Max = Variant(qint64(100));
    // Tag holds whole seconds of the tick count at the feed, so this value taken before and the
    // one read after bracket it.
    const qint64 before = qint64(TickCount64() / 1000);
    UpdateChartData(item);
    // Stands for the next collection; the text "61" is read as the number 61.
    item.RawData.RawValues = {{Variant(35), Variant(QStringLiteral("61"))}};
    UpdateChartData(item);
    ASSERT_TRUE(item.ChartData.Charts);
    ASSERT_EQ(item.ChartData.Charts->size(), 1);
    const TTrend &t = item.ChartData.Charts->at(0);
    EXPECT_EQ(t.Hint, QString());
    EXPECT_EQ(t.Style, tsLine);
    EXPECT_EQ(t.Divisions(), 100);
    EXPECT_EQ(t.NumSeries(), 2);
    EXPECT_EQ(t.Colors(0), 0x00ff00);
    EXPECT_EQ(t.Colors(1), 0xbb00bb);
    EXPECT_EQ(Values(t, 0), std::vector<qint64>({30, 35}));
    EXPECT_EQ(Values(t, 1), std::vector<qint64>({60, 61})) << "60.7 truncated";
    EXPECT_EQ(t.MaxVal(), 100);
    EXPECT_FALSE(t.AutoMax());
    EXPECT_TRUE(t.AutoMin());
    EXPECT_GE(t.Tag, before);
    EXPECT_LE(t.Tag, qint64(TickCount64() / 1000));
}

// One feed case: the item is fed once, keys lists each history's Hint in creation order, and an
// empty first skips the value check.
struct TFeedCase
{
    const char *name;
    TConfigItem item;
    std::vector<QString> keys;   // histories made, in order
    std::vector<qint64> first;   // series 1 of the first history
};

TEST(ChartFeed, WhatIsFedAndUnderWhichKey)
{
    // Returns a changed copy, so every case starts from a fresh Charted item.
    const auto with = [](TConfigItem item, const std::function<void(TChartData &)> &change) {
        change(item.ChartData);
        return item;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bar and ctNone charts keep no history. Several rows need a RowId other than 0: RowId 3 reads
    // the name column, giving histories C and D. A string RowId is a template, so %name% becomes
    // C. Log2 turns 1024 into 10, and {{%1 * %2}} gives 4*5=20. Column 7 or 0 adds 0. The value
    // 1e300 clamps to the qint64 maximum and NaN becomes 0. Max "%2" reads 50 from column 2, which
    // clamps 80 down to 50.
    const TFeedCase cases[] = {
        {"a bar chart keeps no history", Charted(ctBar, {{Variant(5)}}), {}, {}},
        {"no chart", Charted(ctNone, {{Variant(5)}}), {}, {}},
        {"several rows without a row-id: nothing", Charted(ctLine, {{Variant(5)}, {Variant(6)}}), {}, {}},
        {"several rows with row-id 0: nothing",
         with(Charted(ctLine, {{Variant(5)}, {Variant(6)}}), [](TChartData &c) { c.RowId = Variant(qint64(0)); }), {}, {}},
        {"one history per row key",
         with(Charted(ctFilled, {{Variant(5), Variant(0), Variant(QStringLiteral("C"))},
                                 {Variant(6), Variant(0), Variant(QStringLiteral("D"))}}),
              [](TChartData &c) { c.RowId = Variant(qint64(3)); }),
         {QStringLiteral("C"), QStringLiteral("D")}, {5}},
        {"a row-id template",
         with(Charted(ctFilled, {{Variant(5), Variant(0), Variant(QStringLiteral("C"))}}),
              [](TChartData &c) { c.RowId = Variant(QStringLiteral("disk-%name%")); }),
         {QStringLiteral("disk-C")}, {5}},
        {"log scale: 1024 is 10",
         with(Charted(ctLine, {{Variant(1024)}}), [](TChartData &c) { c.Scale = csLog2; }), {QString()}, {10}},
        {"a series template", with(Charted(ctLine, {{Variant(4), Variant(5)}}), [](TChartData &c) { c.Series1 = Variant(QStringLiteral("{{%1 * %2}}")); }),
         {QString()}, {20}},
        {"a column beyond the row adds 0", with(Charted(ctLine, {{Variant(4)}}), [](TChartData &c) { c.Series1 = Variant(qint64(7)); }),
         {QString()}, {0}},
        {"a column of 0 adds 0", with(Charted(ctLine, {{Variant(4)}}), [](TChartData &c) { c.Series1 = Variant(qint64(0)); }),
         {QString()}, {0}},
        {"beyond 64 bits: the largest value", Charted(ctLine, {{Variant(1e300)}}), {QString()}, {std::numeric_limits<qint64>::max()}},
        {"not a number: 0", Charted(ctLine, {{Variant(nan)}}), {QString()}, {0}},
        {"a maximum from the row clamps",
         with(Charted(ctLine, {{Variant(80), Variant(50)}}), [](TChartData &c) { c.Max = Variant(QStringLiteral("%2")); }),
         {QString()}, {50}},
    };
    for (const TFeedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so the case table stays unchanged and each case feeds once.
        TConfigItem item = c.item;
        UpdateChartData(item);
        std::vector<QString> keys;
        // Charts stays null when nothing was fed, which gives an empty key list.
        if (item.ChartData.Charts) {
            for (qsizetype i = 0; i < item.ChartData.Charts->size(); ++i)
                keys.push_back(item.ChartData.Charts->at(i).Hint);
        }
        EXPECT_EQ(keys, c.keys);
        if (!c.first.empty()) {
            EXPECT_EQ(Values(item.ChartData.Charts->at(0), 0), c.first);
        }
    }
}

// Each chart type maps to one trend style. Points sets the divisions to 50. Setting Series3
// without Series2 gives three series, where the second has colour 0 and no points.
TEST(ChartFeed, ShapeAndStyleComeFromTheChartWhenAHistoryIsMade)
{
    const struct
    {
        TChartTyp type;
        TTrendStyle style;
    } styles[] = {{ctLine, tsLine}, {ctVbar, tsBar}, {ctVbarFilled, tsBarFilled}, {ctScatter, tsScatter}, {ctFilled, tsFilled}, {ct3d, ts3D}};
    for (const auto &s : styles) {
        TConfigItem item = Charted(s.type, {{Variant(1), Variant(2), Variant(3)}});
        item.ChartData.Series3 = Variant(qint64(3)); // series 2 not set: three series, the second empty
        item.ChartData.Points = 50;
        UpdateChartData(item);
        const TTrend &t = item.ChartData.Charts->at(0);
        EXPECT_EQ(t.Style, s.style);
        EXPECT_EQ(t.Divisions(), 50);
        EXPECT_EQ(t.NumSeries(), 3);
        EXPECT_EQ(t.Colors(0), 0x00ff00);
        EXPECT_EQ(t.Colors(1), 0) << "no colour for a series not set";
        EXPECT_EQ(t.Colors(2), 0x0000cc);
        EXPECT_EQ(Values(t, 2), std::vector<qint64>({3}));
        EXPECT_TRUE(Values(t, 1).empty());

        // A history keeps its shape when the settings change.
        item.ChartData.Points = 20;
        // The second feed asks for 20 points, but the existing history keeps the 50 divisions it
        // was made with.
        UpdateChartData(item);
        EXPECT_EQ(item.ChartData.Charts->at(0).Divisions(), 50);
    }
}

TEST(ChartFeed, AnUnreadableSeriesIsLoggedAndEndsTheUpdate)
{
    TLogCapture log;
    // The second row holds "lots" in the series column, which cannot be read as an integer.
    TConfigItem item = Charted(ctLine, {{Variant(5), Variant(0), Variant(QStringLiteral("C"))},
                                        {Variant(QStringLiteral("lots")), Variant(0), Variant(QStringLiteral("D"))},
                                        {Variant(7), Variant(0), Variant(QStringLiteral("E"))}});
    item.uid = QStringLiteral("drives");
    item.ChartData.RowId = Variant(qint64(3));
    // The update logs "Invalid Chart Data" with the uid and stops at row D. Row D's history is
    // already created and tagged but gets no point, and row E is never reached.
    UpdateChartData(item);
    const TChartHistory &h = *item.ChartData.Charts;
    ASSERT_EQ(h.size(), 2) << "the third row is not reached";
    EXPECT_EQ(Values(h.at(0), 0), std::vector<qint64>({5}));
    EXPECT_TRUE(Values(h.at(1), 0).empty()) << "the row keeps its history";
    EXPECT_GT(h.at(1).Tag, 0) << "it was fed all the same";
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Invalid Chart Data drives"))) << log.Text().toStdString();

    // A maximum that does not expand to an integer is the same kind of error.
    TConfigItem bad = Charted(ctLine, {{Variant(5)}});
    // A maximum template that does not expand to an integer also creates the history but adds no
    // point.
    bad.ChartData.Max = Variant(QStringLiteral("{{1/2}}"));
    UpdateChartData(bad);
    EXPECT_TRUE(Values(bad.ChartData.Charts->at(0), 0).empty());
}

// With now at 1000000, a history exactly ChartIdleSeconds old is kept and one a second older is
// freed. A visible history is still kept, as is any history of an item with a background interval.
// The "fresh" history tagged now survives in every case.
TEST(ChartFeed, GarbageCollectionFreesHistoriesIdleForADay)
{
    const qint64 now = 1000000;
    const struct
    {
        const char *name;
        qint64 tag;
        bool visible;
        qint32 background;
        bool kept;
    } cases[] = {
        {"fed a day ago", now - ChartIdleSeconds, false, 0, true},
        {"fed longer ago", now - ChartIdleSeconds - 1, false, 0, false},
        {"shown", now - ChartIdleSeconds - 1, true, 0, true},
        {"collected in the background", now - ChartIdleSeconds - 1, false, 10, true},
    };
    TConfigArray items;
    for (const auto &c : cases) {
        // Charted with no rows gives an item whose Charts is filled by hand below.
        TConfigItem item = Charted(ctLine, {});
        item.BackgroundInterval = c.background;
        item.ChartData.Charts = std::make_shared<TChartHistory>();
        item.ChartData.Charts->Append(QStringLiteral("fresh")).Tag = qint32(now);
        TTrend &t = item.ChartData.Charts->Append(QStringLiteral("old"));
        t.Tag = qint32(c.tag);
        t.Visible = c.visible;
        items.append(item);
    }
    // A fifth item with no Charts goes through GarbageCollection too; only the first four are
    // checked.
    items.append(Charted(ctLine, {})); // no histories at all
    GarbageCollection(items, now);
    for (int i = 0; i < 4; ++i) {
        const TChartHistory &h = *items[i].ChartData.Charts;
        EXPECT_EQ(h.Find(QStringLiteral("old")) != nullptr, cases[i].kept) << cases[i].name;
        EXPECT_NE(h.Find(QStringLiteral("fresh")), nullptr) << cases[i].name;
    }
}

// Registers a no-op CPU provider so that loaded CPU lines resolve, and clears the loaded items and
// page titles after each test so that no state leaks into the next one.
class ChartFeedOfConfigItems : public ::testing::Test
{
protected:
    void SetUp() override { RegisterItemProvider(QStringLiteral("CPU"), &NoOpProvider, QStringLiteral("NoOpProvider")); }
    void TearDown() override
    {
        ClearConfig(ConfigItems());
        ResetPageTitles();
    }
    void Load(const QByteArray &items)
    {
        ResetPageTitles();
        TOptions options;
        TLoadEngine plain; // option texts as written
        // The lines are wrapped in an [items] section before loading.
        LoadItems(TInfoFile::fromBytes("[items]\r\n" + items), options, QStringLiteral("/cfg/orvane.ini"), plain);
    }
};

// Each pass takes the collector's copy, which has no Charts, fills in a value and merges it back.
// The merge feeds the shared item's history, so two passes store 10 and then 20.
TEST_F(ChartFeedOfConfigItems, TheCollectorsCopyHasNoHistoriesAndTheMergeFeedsThem)
{
    Load("CPU=chart:line series1:1\r\n");
    ASSERT_EQ(ConfigItems().size(), 1);
    // Selects page 1 so the loaded item is handed to the collector.
    CurrentPage() = 1;
    for (int pass = 1; pass <= 2; ++pass) {
        const std::optional<TConfigItem> copy = CollectorGetItem(0);
        ASSERT_TRUE(copy);
        EXPECT_FALSE(copy->ChartData.Charts);
        TConfigItem collected = *copy;
        collected.RawData.RawValues = {{Variant(10 * pass)}};
        CollectorSetItem(0, CollectedPart(collected));
        // Clearing the last update time makes the item due again for the next pass.
        ConfigItems()[0].ProcLastUpdate = 0; // due again
    }
    ASSERT_TRUE(ConfigItems()[0].ChartData.Charts);
    EXPECT_EQ(Values(ConfigItems()[0].ChartData.Charts->at(0), 0), std::vector<qint64>({10, 20}));
}

TEST_F(ChartFeedOfConfigItems, GlobalCopiesKeepHistoriesOfTheirOwn)
{
    // global:-1 together with PAGE=2 yields two entries, and each is fed separately.
    Load("CPU=chart:line series1:1,global:-1\r\nPAGE=2\r\n");
    ASSERT_EQ(ConfigItems().size(), 2);
    for (int i = 0; i < 2; ++i) {
        ConfigItems()[i].RawData.RawValues = {{Variant(i + 1)}};
        UpdateChartData(ConfigItems()[i]);
    }
    const auto &a = ConfigItems()[0].ChartData.Charts;
    const auto &b = ConfigItems()[1].ChartData.Charts;
    ASSERT_TRUE(a && b);
    // Distinct pointers: the two copies do not share one history.
    EXPECT_NE(a, b);
    EXPECT_EQ(Values(a->at(0), 0), std::vector<qint64>({1}));
    EXPECT_EQ(Values(b->at(0), 0), std::vector<qint64>({2}));

    // Reloaded, neither copy takes a history: their lines are their own.
    Load("CPU=chart:line series1:1,global:-1\r\nPAGE=2\r\n");
    EXPECT_FALSE(ConfigItems()[0].ChartData.Charts);
    EXPECT_FALSE(ConfigItems()[1].ChartData.Charts);
}

TEST_F(ChartFeedOfConfigItems, AReloadOfAnUnchangedLineKeepsTheFedHistory)
{
    // Two CPU lines are loaded and both are fed 42. The reload changes only the second line's
    // series, so the first line keeps its history and the second starts without one.
    Load("CPU=chart:line series1:1\r\nCPU=chart:filled series1:1\r\n");
    for (TConfigItem &item : ConfigItems()) {
        item.RawData.RawValues = {{Variant(42)}};
        UpdateChartData(item);
    }
    Load("CPU=chart:line series1:1\r\nCPU=chart:filled series1:2\r\n");
    ASSERT_TRUE(ConfigItems()[0].ChartData.Charts);
    EXPECT_EQ(Values(ConfigItems()[0].ChartData.Charts->at(0), 0), std::vector<qint64>({42}));
    EXPECT_FALSE(ConfigItems()[1].ChartData.Charts) << "its line changed";
}

} // namespace

namespace {

// GetChart looks up the item named by source-id, which wins over data-id. A source without values,
// a missing item or no named source gives no rows. Otherwise it copies only the first row,
// together with the titles and collected time.
TEST(ChartItem, CopiesTheFirstRowOfItsSource)
{
    TConfigItem source;
    source.uid = QStringLiteral("drives");
    source.RawData.CollectedTime = 45000.5;
    source.RawData.Titles = {QStringLiteral("letter"), QStringLiteral("used")};
    source.RawData.RawValues = {{Variant(QStringLiteral("C")), Variant(40)}, {Variant(QStringLiteral("D")), Variant(70)}};
    TConfigItem empty;
    empty.uid = QStringLiteral("nothing");
    ConfigItems() = {source, empty};
    const struct
    {
        const char *name;
        std::vector<std::pair<const char *, const char *>> options;
        qsizetype rows;
    } cases[] = {
        {"data-id", {{"data-id", "drives"}}, 1},
        {"source-id before data-id", {{"data-id", "nothing"}, {"source-id", "drives"}}, 1},
        {"a source without values", {{"data-id", "nothing"}}, 0},
        {"no such item", {{"data-id", "elsewhere"}}, 0},
        {"no source named", {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TConfigItem chart;
        chart.ID = QStringLiteral("CHART");
        for (const auto &[k, v] : c.options)
            SetOption(chart, QString::fromLatin1(k), Variant(QString::fromLatin1(v)));
        GetChart(&chart);
        ASSERT_EQ(chart.RawData.RawValues.size(), c.rows);
        if (c.rows == 1) {
            EXPECT_EQ(chart.RawData.RawValues.first(), source.RawData.RawValues.first());
            EXPECT_EQ(chart.RawData.Titles, source.RawData.Titles);
            EXPECT_EQ(chart.RawData.CollectedTime, source.RawData.CollectedTime);
        }
    }
    // Empties the global item list so later tests start without these items.
    ConfigItems().clear();
}

} // namespace
