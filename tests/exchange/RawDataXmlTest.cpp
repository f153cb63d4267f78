/*
 * Checks the XML exchange of an item's raw data. CreateRawDataXml writes titles, typed raw values
 * and display lines into one document, and ConvertXmlToData reads it back into a TItemData, using
 * two flags to report whether the raw and display sections were found. ExchangeText and
 * ExchangeValue are tested on their own as the conversion of a single value to and from text. That
 * includes the fixed-point currency reading and out-of-range values that stay text. Other cases
 * cover refused documents, dropped chart markers and control characters.
 */
#include "core/AppPaths.h"
#include "core/FileVersion.h"
#include "core/OptionStore.h"
#include "exchange/ExchangeValues.h"
#include "exchange/RawDataXml.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <limits>

namespace {

// Builds an item with the fixed uid used by every test here. Text and results default to empty, so
// a call that passes only titles and rows gives an item with no display lines.
TConfigItem ItemWith(const QStringList &titles, const TDataArray &rows, const QStringList &text = {},
                     const QStringList &results = {})
{
    TConfigItem item;
    item.uid = QStringLiteral("cpu");
    item.RawData.Titles = titles;
    item.RawData.RawValues = rows;
    item.RawData.Text = text;
    item.RawData.Results = results;
    return item;
}

// Reads the whole string token by token. The reader flags an error on broken or truncated markup,
// so this is false for anything a strict XML parser rejects.
bool WellFormed(const QString &xml)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

TEST(RawDataXml, SmallItemGivesTheExactDocument)
{
    const TConfigItem item = ItemWith({"total", "used"}, {{Variant(qint32(8)), Variant(2.5)}}, {"Memory"}, {"2.5 of 8"});
    // The root's version attribute comes from the running executable, so the expectation is built
    // the same way instead of being fixed text.
    const QString version = FileVersionText(ExecutablePath(), false);
    EXPECT_EQ(CreateRawDataXml(item),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orvane version=\"" + version +
                  "\"><raw_values><row><data name=\"total\" type=\"3\">8</data><data name=\"used\" type=\"5\">2.5</data>"
                  "</row></raw_values><display_values><row><text>Memory</text><display>2.5 of 8</display></row>"
                  "</display_values></orvane>");
}

// Every kind of value comes back with the same type and value, whatever characters it holds.
TEST(RawDataXml, ValuesSurviveTheRoundTripWithTheirTypes)
{
    // Covers the edges of each width. These include a 64-bit integer just above 2^53 that a double
    // cannot hold exactly, the largest unsigned 64-bit value, markup characters, a line break, a
    // tab, a character outside the basic plane, a null, an empty Variant and an empty string.
    const TVarArray row{Variant(qint32(-42)),
                        Variant(1234.5678),
                        Variant(float(0.25f)),
                        Variant::fromCurrencyScaled(123456789),
                        Variant::fromCurrencyScaled(-5),
                        Variant::fromDateTime(45322.5 + 1.0 / 86400), // 2024-01-31 12:00:01
                        Variant(true),
                        Variant(qint64(-9007199254740993ll)),
                        Variant(quint64(18446744073709551615ull)),
                        Variant(qint8(-7)),
                        Variant(quint16(65535)),
                        Variant(QStringLiteral("AT&T <\"x\"> 'y'\r\nline2\ttab é 😀")),
                        Variant::null(),
                        Variant(),
                        Variant(1e-300),
                        Variant(QString())};
    QStringList titles;
    for (int i = 0; i < row.size(); ++i)
        titles << QStringLiteral("v%1").arg(i);
    titles[1] = QStringLiteral("tab\there\nand line"); // attributes keep tabs and line feeds
    const QString xml = CreateRawDataXml(ItemWith(titles, {row}));
    ASSERT_TRUE(WellFormed(xml)) << xml.toStdString();

    TItemData back;
    bool raw = false, display = false;
    ASSERT_TRUE(ConvertXmlToData(xml, back, raw, display));
    EXPECT_TRUE(raw);
    EXPECT_TRUE(display);
    EXPECT_EQ(back.Titles, titles);
    ASSERT_EQ(back.RawValues.size(), 1);
    ASSERT_EQ(back.RawValues[0].size(), row.size());
    for (int i = 0; i < row.size(); ++i) {
        const Variant &want = row[i], &got = back.RawValues[0][i];
        EXPECT_EQ(got.typeCode(), want.typeCode()) << "column " << i;
        // Dates are compared as day counts within 1e-8 of a day, about 0.86 ms, because the
        // written form carries only milliseconds.
        if (want.isDate())
            EXPECT_NEAR(got.toDouble(), want.toDouble(), 1e-8) << "column " << i;
        else
            EXPECT_TRUE(got == want) << "column " << i << ": " << got.toString().toStdString();
    }
}

// The document reads the same on machines with different regional settings.
TEST(RawDataXml, ValueTextIsLocaleIndependent)
{
    struct Case { Variant value; const char *text; };
    // Currency is stored scaled by 10000 and written without trailing zeros, so -12345000 becomes
    // -1234.5000 and then "-1234.5".
    const Case cases[] = {
        {Variant(1234567.25), "1234567.25"},
        {Variant::fromCurrencyScaled(-12345000), "-1234.5"},
        {Variant::fromDateTime(45322.5), "2024-01-31T12:00:00.000"},
        {Variant(false), "False"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExchangeText(c.value), QString::fromLatin1(c.text));
    // A value that does not fit its type stays as text instead of turning into a wrong number.
    bool ok = true;
    // 300 does not fit the requested type, so ok turns false and the text comes back as a string
    // value instead of a wrapped number.
    const Variant v = ExchangeValue(QStringLiteral("300"), quint16(VarType::Int8), &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(v.isString());
}

// Currency is read as decimal text into the fixed-point value: exact over the whole range,
// rounded half away from zero beyond four places; what does not fit stays text.
TEST(RawDataXml, CurrencyTextReadsExactlyOrStaysText)
{
    struct Case { const char *text; bool fits; qint64 scaled; };
    // The scaled value is the amount times 10000. For example, 1.23455 has 5 as its fifth decimal
    // and rounds away from zero to 12346, and 1.5e3 gives 1500 * 10000 = 15000000. Likewise 1e-5
    // rounds to 0, while 5e-5 rounds to 1.
    const Case cases[] = {
        {"922337203685477.5807", true, std::numeric_limits<qint64>::max()},
        {"-922337203685477.5808", true, std::numeric_limits<qint64>::min()},
        {"123456789012345.6789", true, 1234567890123456789ll}, // lost its last digits through a double
        {"-98765432109876.5432", true, -987654321098765432ll},
        {"1.23455", true, 12346},
        {"-1.23455", true, -12346},
        {"1.23454", true, 12345},
        {"-922337203685477.58084", true, std::numeric_limits<qint64>::min()},
        {"1.5e3", true, 15000000},
        {"15E-4", true, 15},
        {"2.5E+2", true, 2500000},
        {"1e-5", true, 0},
        {"5e-5", true, 1},
        {"-5e-5", true, -1},
        {"0e99999999999", true, 0},
        {"-0", true, 0},
        {".5", true, 5000},
        {"5.", true, 50000},
        {" 42 ", true, 420000},
        {"000000000000000000000000001.5", true, 15000},
        {"922337203685477.5808", false, 0},
        {"922337203685477.58075", false, 0}, // rounds past the top
        {"1e20", false, 0},
        {"-1e300", false, 0},
        {"1e99999999999", false, 0},
        {"nan", false, 0},
        {"NaN", false, 0},
        {"INF", false, 0},
        {"-INF", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},
        {"e5", false, 0},
        {"--1", false, 0},
        {"1.2.3", false, 0},
        {"0x10", false, 0},
        {"1 000", false, 0},
    };
    for (const Case &c : cases) {
        // ok starts opposite to the expected outcome, which proves ExchangeValue sets it both on
        // success and on failure.
        bool ok = !c.fits;
        const QString text = QString::fromLatin1(c.text);
        const Variant v = ExchangeValue(text, quint16(VarType::Currency), &ok);
        EXPECT_EQ(ok, c.fits) << c.text;
        if (c.fits) {
            EXPECT_EQ(v.type(), VarType::Currency) << c.text;
            EXPECT_EQ(v.currencyScaled(), c.scaled) << c.text;
        } else {
            EXPECT_TRUE(v.isString()) << c.text;
            EXPECT_EQ(v.toString(), text) << c.text;
        }
    }
    // Every value the writer produces comes back exactly.
    for (qint64 s : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), qint64(1), qint64(-10001),
                     qint64(9007199254740993ll)}) {
        // Round trip from writer to reader for both 64-bit extremes and a value above 2^53, none
        // of which a double would carry exactly.
        const Variant back = ExchangeValue(ExchangeText(Variant::fromCurrencyScaled(s)), quint16(VarType::Currency));
        EXPECT_EQ(back.currencyScaled(), s) << s;
    }
}

// Floating-point text outside the range of its type stays text instead of becoming infinite.
TEST(RawDataXml, FloatsOutOfRangeStayText)
{
    struct Case { const char *text; VarType type; bool fits; };
    const Case cases[] = {
        {"1e39", VarType::Single, false},
        {"-1e39", VarType::Single, false},
        {"3.4e38", VarType::Single, true},
        {"1e-50", VarType::Single, true},
        {"INF", VarType::Single, true}, // written for an infinite value: stays one
        {"NaN", VarType::Single, true},
        {"1e400", VarType::Double, false},
        {"-1e400", VarType::Double, false},
        {"1e308", VarType::Double, true},
    };
    for (const Case &c : cases) {
        bool ok = !c.fits;
        const Variant v = ExchangeValue(QString::fromLatin1(c.text), quint16(c.type), &ok);
        EXPECT_EQ(ok, c.fits) << c.text;
        EXPECT_EQ(v.type(), c.fits ? c.type : VarType::String) << c.text;
    }
    // The same through a whole document.
    TItemData back;
    bool raw = false, display = false;
    // Each column is read by its own type attribute. The first two values overflow their types and
    // come back as their original text. The third is read as 12.5 in scaled form, 125000.
    ASSERT_TRUE(ConvertXmlToData("<orvane><raw_values><row><data name=\"a\" type=\"6\">1e20</data>"
                                 "<data name=\"b\" type=\"4\">1e39</data><data name=\"c\" type=\"6\">12.5</data>"
                                 "</row></raw_values></orvane>",
                                 back, raw, display));
    ASSERT_EQ(back.RawValues.size(), 1);
    EXPECT_EQ(back.RawValues[0][0].toString(), QStringLiteral("1e20"));
    EXPECT_EQ(back.RawValues[0][1].toString(), QStringLiteral("1e39"));
    EXPECT_EQ(back.RawValues[0][2].currencyScaled(), 125000);
}

TEST(RawDataXml, TitlesComeFromTheFirstRowOnly)
{
    // The second row has more values than there are titles. Its extra value is still kept, so rows
    // are not cut to the title count.
    const TConfigItem item = ItemWith({"a"}, {{Variant(qint32(1))}, {Variant(qint32(2)), Variant(qint32(3))}});
    TItemData back;
    bool raw = false, display = false;
    ASSERT_TRUE(ConvertXmlToData(CreateRawDataXml(item), back, raw, display));
    EXPECT_EQ(back.Titles, QStringList{"a"});
    ASSERT_EQ(back.RawValues.size(), 2);
    EXPECT_EQ(back.RawValues[1].size(), 2);
    EXPECT_EQ(back.RawValues[1][1].toInt(), 3);
}

TEST(RawDataXml, ChartMarkersAreDroppedFromDisplayLines)
{
    // Once the marker is removed, the first line keeps its label with an empty value. The second
    // has neither label nor value, and the third keeps the trimmed "5".
    const TConfigItem item = ItemWith({}, {}, {"CPU", "", "Label"}, {"%CHART%", "%chart%", " 5 %chart% "});
    const QString xml = CreateRawDataXml(item);
    EXPECT_TRUE(xml.contains("<row><text>CPU</text><display></display></row>"));
    EXPECT_TRUE(xml.contains("<row><text>Label</text><display>5</display></row>"));
    EXPECT_EQ(xml.count("<row>"), 2); // the line with neither label nor value is left out
}

TEST(RawDataXml, RejectedDocumentsLeaveTheDataAlone)
{
    // logsError says whether LastError must be filled. A well-formed document with another root
    // and an empty input are refused without an error text.
    struct Case { const char *name; QString xml; bool logsError; };
    const Case cases[] = {
        {"other root", "<?xml version=\"1.0\"?><other><raw_values/></other>", false},
        {"malformed", "<orvane><raw_values><row><data type=\"3\">1</data></row></raw_values", true},
        {"truncated mid-write", "<orvane><raw_values><row><data type=\"3\">1</da", true},
        {"not xml", "garbage", true},
        {"empty", "", false},
    };
    for (const Case &c : cases) {
        TItemData d;
        d.Titles = QStringList{"keep"};
        // Both flags start true, so the checks below show that a refusal clears raw.
        bool raw = true, display = true;
        EXPECT_FALSE(ConvertXmlToData(c.xml, d, raw, display)) << c.name;
        EXPECT_FALSE(raw) << c.name;
        EXPECT_EQ(d.Titles, QStringList{"keep"}) << c.name;
        EXPECT_TRUE(d.RawValues.isEmpty()) << c.name;
        EXPECT_EQ(!d.LastError.isEmpty(), c.logsError) << c.name << " " << d.LastError.toStdString();
    }
}

TEST(RawDataXml, DisplayValuesWithoutRawValues)
{
    TItemData d;
    bool raw = false, display = false;
    // The root name in capitals is still accepted. The call returns false because raw values are
    // absent, yet the display lines are read, and the row without a display element is left out of
    // both lists.
    EXPECT_FALSE(ConvertXmlToData("<ORVANE><display_values><row><text>A</text><display>1</display></row>"
                                  "<row><text>only label</text></row></display_values></ORVANE>",
                                  d, raw, display));
    EXPECT_FALSE(raw);
    EXPECT_TRUE(display);
    EXPECT_EQ(d.Text, QStringList{"A"});
    EXPECT_EQ(d.Results, QStringList{"1"});
}

TEST(RawDataXml, ControlCharactersNeverBreakTheDocument)
{
    // However these control characters are written, the document must still parse.
    const TConfigItem item = ItemWith({QStringLiteral("a\x01")}, {{Variant(QStringLiteral("x\x02y"))}});
    EXPECT_TRUE(WellFormed(CreateRawDataXml(item)));
}

} // namespace
