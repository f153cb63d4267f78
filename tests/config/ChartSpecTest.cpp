/*
 * Tests how chart specification text becomes a TChartData, how chart items get their display text
 * at load, and how 64-bit configuration integers are read. The first test feeds each row of a
 * table through AddChart, using an engine that swaps %name% user variables, and compares every
 * field. Form reduces each Variant setting to "int:", "text:" or "none", so a number kept as text
 * fails where an integer was expected. The second test loads five items through LoadItems and
 * checks each one's display and chart type. The third checks ParseConfigInt64 at the edges of the
 * 64-bit range.
 */
#include "config/ChartSpec.h"
#include "config/ConfigTestSupport.h"
#include "config/InfoFile.h"
#include "config/ItemLoader.h"
#include "config/ConfigNumbers.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

// "int:N", "text:T" or "none": the two forms a chart setting is kept in.
std::string Form(const Variant &v)
{
    // Emptiness is tested first and text second; any other kind is reported through its toInt64
    // value.
    if (v.isEmpty())
        return "none";
    if (v.isString())
        return "text:" + v.toString().toStdString();
    return "int:" + std::to_string(v.toInt64());
}

// Swaps each %key% for its text in vars. The match is case-sensitive, so only a spec spelling a
// name exactly as it appears in vars is affected; in the table only %mine% is defined.
struct TVariablesEngine : TLoadEngine
{
    QString ReplaceUserVariables(const QString &text) override
    {
        QString t = text;
        for (const auto &[k, v] : vars)
            t.replace(QLatin1Char('%') + k + QLatin1Char('%'), v);
        return t;
    }
    std::map<QString, QString> vars;
};

// One expected outcome per spec; the fields after spec follow the order in which the loop below
// checks them.
struct TSpecCase
{
    const char *spec;
    TChartTyp type;
    TChartScale scale;
    const char *max;
    const char *min;
    const char *series1;
    const char *series2;
    qint32 color1;
    qint32 color2;
    qint32 color3;
    // Scaled by 10000 and rounded, e.g. 12.34567 gives 123457 and -40 gives -400000.
    qint64 threshold; // value x 10000
    qint32 width;
    qint32 height;
    qint32 points;
    bool border;
    const char *rowId;
};

// What Color1..3 hold when a spec names no colour of its own.
constexpr qint32 C1 = 0x00aa00, C2 = 0x00aaaa, C3 = 0x0000cc; // the default colours

TEST(ChartSpec, SettingsTable)
{
    // Rows that hold no chart setting still expect Width 0, Height 1, Points 0, Border true and no
    // RowId. The "pie" row also shows that an unknown type word falls back to ctLine rather than
    // ctNone.
    const TSpecCase cases[] = {
        // A bar has a range of 0 to 100 unless it says otherwise; other types have none.
        {"bar series1:7 threshold:75", ctBar, csLinear, "int:100", "int:0", "int:7", "none", C1, C2, C3, 750000, 0, 1, 0, true, "none"},
        {"line max:100 series1:1 color1:00ff00 series2:2 color2:bb00bb", ctLine, csLinear, "int:100", "none", "int:1", "int:2",
         0x00ff00, 0xbb00bb, C3, 0, 0, 1, 0, true, "none"},
        {"line scale:log series1:1", ctLine, csLog2, "none", "none", "int:1", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        // An unknown word is a line; an unknown scale leaves the scale unset.
        {"pie scale:cubic", ctLine, csNone, "none", "none", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        {"hbar max:50", ctBar, csLinear, "int:50", "int:0", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        {"bar2", ctBar, csLinear, "int:100", "int:0", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        {"line2", ctLine, csLinear, "none", "none", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        {"vbar", ctVbar, csLinear, "none", "none", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        {"vbarfilled", ctVbarFilled, csLinear, "none", "none", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        {"scatter", ctScatter, csLinear, "none", "none", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        {"3D", ct3d, csLinear, "none", "none", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        // Sizes, points, border and row selector.
        {"filled row-id:1 points:50 width:120 height:3 border:0", ctFilled, csLinear, "none", "none", "none", "none", C1, C2, C3,
         0, 120, 3, 50, false, "int:1"},
        // More points than a chart keeps are lowered to the most it keeps.
        {"filled points:99999999", ctFilled, csLinear, "none", "none", "none", "none", C1, C2, C3, 0, 0, 1, MaxChartPoints, true,
         "none"},
        {"filled width:wide height:tall points:many border:yes", ctFilled, csLinear, "none", "none", "none", "none", C1, C2, C3,
         0, 0, 1, 0, false, "none"},
        // Text values are lower-cased; an expression keeps its blanks up to its first "}}".
        {"LINE MAX:{{ %Top% * 2 }} Series1:%CPU%[1.0f] row-id:%Name%", ctLine, csLinear, "text:{{ %top% * 2 }}", "none",
         "text:%cpu%[1.0f]", "none", C1, C2, C3, 0, 0, 1, 0, true, "text:%name%"},
        {"line max:{{unclosed min:-5", ctLine, csLinear, "text:{{unclosed", "int:-5", "none", "none", C1, C2, C3, 0, 0, 1, 0,
         true, "none"},
        // 64-bit and hexadecimal integers; a decimal fraction stays text.
        {"line max:99999999999 min:$10 series1:1.5", ctLine, csLinear, "int:99999999999", "int:16", "text:1.5", "none", C1, C2,
         C3, 0, 0, 1, 0, true, "none"},
        // Thresholds keep four decimals; one that is no number is 0.
        {"bar threshold:12.34567", ctBar, csLinear, "int:100", "int:0", "none", "none", C1, C2, C3, 123457, 0, 1, 0, true, "none"},
        {"bar threshold:hot", ctBar, csLinear, "int:100", "int:0", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
        {"bar threshold:-40", ctBar, csLinear, "int:100", "int:0", "none", "none", C1, C2, C3, -400000, 0, 1, 0, true, "none"},
        // Colours: HTML form, user variables, and -1 for what is no colour.
        {"line color1:#FF0000 color2:nonsense color3:%mine%", ctLine, csLinear, "none", "none", "none", "none", 0x0000ff, -1,
         0x123456, 0, 0, 1, 0, true, "none"},
        // A value is what follows the first "key:" anywhere, blanks after the colon skipped.
        {"line max: 70 xmin:3", ctLine, csLinear, "int:70", "int:3", "none", "none", C1, C2, C3, 0, 0, 1, 0, true, "none"},
    };
    // The "mine" value is read as a hexadecimal colour once swapped in, so color3:%mine% gives
    // 0x123456. The #FF0000 row gives 0x0000ff: an HTML colour's red and blue bytes trade places.
    TVariablesEngine engine;
    engine.vars[QStringLiteral("mine")] = QStringLiteral("123456");
    for (const TSpecCase &c : cases) {
        // A fresh item for each row, so nothing set by an earlier spec can carry over.
        TConfigItem item;
        AddChart(item, QString::fromUtf8(c.spec), engine);
        const TChartData &d = item.ChartData;
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(d.ChartType, c.type);
        EXPECT_EQ(d.Scale, c.scale);
        EXPECT_EQ(Form(d.Max), c.max);
        EXPECT_EQ(Form(d.Min), c.min);
        EXPECT_EQ(Form(d.Series1), c.series1);
        EXPECT_EQ(Form(d.Series2), c.series2);
        // No spec in the table has a series3 key, so it must always stay empty.
        EXPECT_EQ(Form(d.Series3), "none");
        EXPECT_EQ(d.Color1, c.color1);
        EXPECT_EQ(d.Color2, c.color2);
        EXPECT_EQ(d.Color3, c.color3);
        EXPECT_EQ(d.TValue, c.threshold);
        EXPECT_EQ(d.Width, c.width);
        EXPECT_EQ(d.Height, c.height);
        EXPECT_EQ(d.Points, c.points);
        EXPECT_EQ(d.Border, c.border);
        EXPECT_EQ(Form(d.RowId), c.rowId);
        EXPECT_FALSE(d.Charts) << "histories are made when the item is first fed";
    }
}

// Five [items] lines, two of them with the same CPU name; each line becomes its own item, so the
// count is 5, not 4.
TEST(ChartSpec, ChartGetsAValueLineUnlessTheDisplayPlacesIt)
{
    TConfigSandbox sandbox;
    ResetPageTitles();
    TOptions options;
    LoadItems(TInfoFile::fromBytes("[items]\r\n"
                                   "CPU=chart:line series1:1,display:Tot %1\r\n"
                                   "CPU=chart:line series1:1\r\n"
                                   "LOGICALDRIVES=chart:bar series1:7,display:%6|%CHART%|r: %11\r\n"
                                   "CPU=display:plain\r\n"
                                   "CHART=chart:filled,data-id:cpu\r\n"),
              options, QStringLiteral("/cfg/orvane.ini"), PlainEngine());
    ASSERT_EQ(ConfigItems().size(), 5);
    // In the same order as the lines. A chart item gets "|%chart%" after its display, or "%chart%"
    // alone when it has none. When its display already holds %CHART% in any case, it stays as
    // written. An item without a chart keeps its display and has ctNone.
    const struct
    {
        const char *display;
        TChartTyp type;
    } expected[] = {
        {"Tot %1|%chart%", ctLine},
        {"%chart%", ctLine}, // no display option: the chart alone
        {"%6|%CHART%|r: %11", ctBar},
        {"plain", ctNone},
        {"%chart%", ctFilled},
    };
    for (int i = 0; i < 5; ++i) {
        const TConfigItem &item = ConfigItems().at(i);
        // Both the Display field and the stored "display" option must carry the same text, so
        // later readers of either agree.
        EXPECT_EQ(item.Display, QString::fromUtf8(expected[i].display)) << i;
        EXPECT_EQ(OptionText(item, QStringLiteral("display")), QString::fromUtf8(expected[i].display)) << i;
        EXPECT_EQ(item.ChartData.ChartType, expected[i].type) << i;
    }
    ClearConfig(ConfigItems());
}

// Decimal text beyond the qint64 range fails instead of wrapping. Hexadecimal ("$" or "0x") takes
// all 64 bits, so 16 F digits give -1, while a 17th digit fails. A leading blank is allowed; a
// blank between digits, an empty text and a lone sign are not.
TEST(ConfigNumbers, SixtyFourBitIntegers)
{
    const struct
    {
        const char *text;
        bool ok;
        qint64 value;
    } cases[] = {
        {"9223372036854775807", true, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999", false, 0},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {"0x10000000000000000", false, 0},
        {" -42", true, -42},
        {"4 2", false, 0},
        {"", false, 0},
        {"-", false, 0},
    };
    for (const auto &c : cases) {
        qint64 v = 0;
        EXPECT_EQ(ParseConfigInt64(QString::fromUtf8(c.text), &v), c.ok) << c.text;
        // On failure only the result flag is checked; no value is expected in v.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace
