#include "EngineTestSupport.h"

#include "engine/Escapes.h"
#include "engine/NumberText.h"
#include "engine/Placeholders.h"

namespace {

class PlaceholdersTest : public EngineLocaleTest
{
protected:
    QString Numbered(const QString &tmpl, TVarArray row, const QString &regex = {}, const QString &regexr = {})
    {
        return ReplaceValues(tmpl, row, regex, regexr);
    }
};

} // namespace

TEST_P(PlaceholdersTest, NumberedPlaceholders)
{
    const TVarArray row{qint64(16106127360), qint64(512), QString("abc"), 0.1, 2.0, 1.0 / 3};
    struct Case
    {
        const char *tmpl;
        const char *expected;
    };
    const Case cases[] = {
        {"%1[3.1b]B / %2[3.1b]B", "15.0GiB / 512.0B"},
        {"%3-%3-%3", "abc-abc-abc"},
        {"%4 %5", "0.1 2"},                         // doubles without a spec: "0.######…"
        {"%6", "0.333333333333333"},                // fifteen significant digits
        {"%6[zz]", "0.333333333333333"},            // a spec that does not apply keeps the double
        {"%3[5.s]|", "  abc|"},
        {"[%3] %3 [x]", "[abc] abc [x]"},           // only a "[" right after the tag opens a spec
        {"100%", "100%"},
        {"%7 %0", "%7 %0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Numbered(QString::fromUtf8(c.tmpl), row), Num(c.expected)) << c.tmpl;
    }
    EXPECT_EQ(Numbered(QStringLiteral("%3[5.s"), row), QStringLiteral("abc[5.s")); // no "]": the "[" stays
    // With fewer than ten values "%10" is the first value followed by the digit 0.
    EXPECT_EQ(Numbered(QStringLiteral("%10"), {QString("x"), QString("y")}), QStringLiteral("x0"));
    // With twelve values "%12" is the twelfth, not the first followed by 2.
    TVarArray twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append(QStringLiteral("v%1").arg(i));
    EXPECT_EQ(Numbered(QStringLiteral("%12 %1 %10 %11"), twelve), QStringLiteral("v12 v1 v10 v11"));
}

TEST_P(PlaceholdersTest, NullValuesShowNullResultAndAreStoredBack)
{
    TVarArray row{Variant::null(), QString("b"), Variant()};
    EXPECT_EQ(ReplaceValues(QStringLiteral("%1/%2/%3"), row, {}, {}), QStringLiteral("<null>/b/<null>"));
    EXPECT_EQ(row[0], Variant(QStringLiteral("<null>")));
    EXPECT_EQ(row[2], Variant(QStringLiteral("<null>")));

    // Stored back even when the template does not use the value; with a configured text.
    TTextStrings texts;
    texts.nullResult = QStringLiteral("n/a");
    PublishTextStrings(texts);
    TVarArray other{Variant::null()};
    EXPECT_EQ(ReplaceValues(QStringLiteral("none"), other, {}, {}), QStringLiteral("none"));
    EXPECT_EQ(other[0], Variant(QStringLiteral("n/a")));
}

TEST_P(PlaceholdersTest, ValueContainingItsOwnTagIsNotReplacedAgain)
{
    EXPECT_EQ(Numbered(QStringLiteral("<%1>"), {QString("%1%1")}), QStringLiteral("<%1%1>"));
    EXPECT_EQ(Numbered(QStringLiteral("%1 %1"), {QString("%1")}), QStringLiteral("%1 %1"));
    // A tag that only appears across the edge of an inserted value stays too.
    EXPECT_EQ(Numbered(QStringLiteral("%%1"), {QString("1")}), QStringLiteral("%1"));

    TVarArray row{QString("%Name%x")};
    EXPECT_EQ(WmiReplaceValues(QStringLiteral("[%name%][%NAME%]"), TStringArray{"name"}, row, {}, {}),
              QStringLiteral("[%Name%x][%Name%x]"));
}

TEST_P(PlaceholdersTest, NamedPlaceholders)
{
    TVarArray row{qint64(2400000), Variant::null(), QString("disk")};
    const TStringArray titles{"BytesReceivedPersec", "Label", "Name"};
    EXPECT_EQ(WmiReplaceValues(QStringLiteral("R: %BYTESRECEIVEDPERSEC%[1.0B]Bps %name% %label% %Missing%"), titles,
                               row, {}, {}),
              QStringLiteral("R: 2MBps disk <null> %Missing%"));
    EXPECT_EQ(row[1], Variant(QStringLiteral("<null>")));

    // Names beyond the row are ignored; the numbered pass then sees what is left.
    TVarArray shortRow{QString("a")};
    const QString step1 = WmiReplaceValues(QStringLiteral("%first% %second% %1"), TStringArray{"first", "second"},
                                           shortRow, {}, {});
    EXPECT_EQ(step1, QStringLiteral("a %second% %1"));
    EXPECT_EQ(ReplaceValues(step1, shortRow, {}, {}), QStringLiteral("a %second% a"));

    // Through the item's own names.
    TConfigItem item;
    item.RawData.Titles = TStringArray{"cpu"};
    item.RawData.RawValues = TDataArray{TVarArray{12.5}};
    EXPECT_EQ(WmiReplaceValues(QStringLiteral("%CPU%[1.0f]%"), item, item.RawData.RawValues[0], {}, {}),
              QStringLiteral("13%"));
}

TEST_P(PlaceholdersTest, ConversionErrorEmptiesTheExpansionAndIsLogged)
{
    TLogCapture log;
    TVarArray row{9};
    EXPECT_EQ(ReplaceValues(QStringLiteral("day %1[ddd]"), row, {}, {}), QString());
    TStringArray titles{"d"};
    EXPECT_EQ(WmiReplaceValues(QStringLiteral("day %d%[ddd]"), titles, row, {}, {}), QString());
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("[ReplaceValues]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[WmiReplaceValues]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Invalid day number 9"))) << text.toStdString();
}

TEST_P(PlaceholdersTest, RegexRewritesEachValue)
{
    const TVarArray row{QString("eth0: up"), QString("lo: down"), QString("aaa")};
    EXPECT_EQ(Numbered(QStringLiteral("%1 / %2"), row, QStringLiteral("^(\\w+): (\\w+)$"), QStringLiteral("$2 ($1)")),
              QStringLiteral("up (eth0) / down (lo)"));
    // Applied after the format specification, to the value text only, not to the template around it.
    EXPECT_EQ(Numbered(QStringLiteral("a:%3[.5s]:a"), row, QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("a:bbb  :a"));
    // Empty matches are not allowed: "x*" only rewrites real runs of x.
    EXPECT_EQ(Numbered(QStringLiteral("%1"), {QString("axxb")}, QStringLiteral("x*"), QStringLiteral("-")),
              QStringLiteral("a-b"));
    // A replacement that is no valid "$n" text is inserted as it stands, not a blank line.
    EXPECT_EQ(Numbered(QStringLiteral("%1"), {QString("price 5")}, QStringLiteral("price "), QStringLiteral("US$")),
              QStringLiteral("US$5"));
    // Non-ASCII text is matched by characters.
    EXPECT_EQ(Numbered(QStringLiteral("%1"), {QString("Größe")}, QStringLiteral("ö."), QStringLiteral("o")),
              QStringLiteral("Groe"));
}

TEST_P(PlaceholdersTest, InvalidRegexIsLoggedAndEmptiesTheLine)
{
    TLogCapture log;
    EXPECT_EQ(Numbered(QStringLiteral("%1"), {QString("abc")}, QStringLiteral("(unclosed"), QStringLiteral("x")),
              QString());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Invalid regular expression"))) << log.Text().toStdString();
}

TEST(Escapes, ExpandInTheirOrder)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"a\\tb\\sc\\rd\\ne", "a\tb c\rd\ne"},
        {"\\\\t", "\\\t"},   // backslash-t is replaced before the double backslash
        {"\\\\", "\\"},
        {"\\\\\\\\", "\\\\"},
        {"\\x \\", "\\x \\"},
        {"plain", "plain"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandEscapes(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_P(PlaceholdersTest, NumberTexts)
{
    const QLocale locale;
    struct Case
    {
        double value;
        const char *pattern;
        const char *general;
    };
    const Case cases[] = {
        {0.1, "0.1", "0.1"},
        {2.0, "2", "2"},
        {-2.5, "-2.5", "-2.5"},
        {0.1 + 0.2, "0.3", "0.3"},
        {1e20, "100000000000000000000", "1E20"},
        {123456789012345678.0, "123456789012346000", "1.23456789012346E17"},
        {1.5e-7, "0.00000015", "1.5E-7"},
        {1e-23, "0", "1E-23"},
        {1.23456789e-20, "0.0000000000000000000123", "1.23456789E-20"},
        {-0.0, "0", "0"},
        {0.00001, "0.00001", "0.00001"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatFloatPattern(c.value, locale), Num(c.pattern)) << c.pattern;
        EXPECT_EQ(FormatFloatGeneral(c.value, 15, locale), Num(c.general)) << c.general;
    }
    EXPECT_EQ(FormatFloatGeneral(double(0.1f), 7, locale), Num("0.1"));
    EXPECT_EQ(FormatCurrency(-12345000, locale), Num("-1234.5"));
    EXPECT_EQ(FormatFixed(1234567.5, 14, 1, true, locale), Num("   1,234,567.5"));
}

ENGINE_LOCALES(PlaceholdersTest);
