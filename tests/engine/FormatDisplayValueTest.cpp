/*
 * Checks FormatDisplayValue, which turns a spec text and a value into the Variant to show, read
 * back through ValueToText. The specs tested are a width.precision pair with a letter (a and p
 * hours, b k m g t binary units, B K M G T decimal units, f and n fixed and grouped, x and d
 * integers, s text width), exact words for days, months and years, and colon forms (b:, e:, bit:,
 * sub:). RunCases runs a table; with localise set, expected texts written the C way pass through
 * Num so one table serves both locales. Bad values throw TFormatError for most specs, while some
 * forms keep the value unchanged or show "[error]".
 */
#include "EngineTestSupport.h"

#include "engine/FormatDisplayValue.h"
#include "engine/ValueText.h"

#include <cmath>
#include <limits>

namespace {

class FormatDisplayValueTest : public EngineLocaleTest
{
protected:
    QString Format(const char *spec, const Variant &value)
    {
        return ValueToText(FormatDisplayValue(QString::fromUtf8(spec), value));
    }
};

struct Case
{
    const char *spec;
    Variant value;
    const char *expected; // numbers written the C way; converted to the locale under test
};

// Tables without decimal separators, or whose texts must not change per locale, pass localise as
// false.
void RunCases(FormatDisplayValueTest &t, std::initializer_list<Case> cases, bool localise)
{
    for (const Case &c : cases) {
        const QString expected = localise ? t.Num(c.expected) : QString::fromUtf8(c.expected);
        EXPECT_EQ(ValueToText(FormatDisplayValue(QString::fromUtf8(c.spec), c.value)), expected)
            << "spec " << c.spec << " value " << ValueToText(c.value).toStdString();
    }
}

} // namespace

TEST_P(FormatDisplayValueTest, HoursAndAmPm)
{
    // "a" turns 24-hour values into 12-hour ones: 0, 12 and 24 show 12, 13 shows 01, and 25 is
    // outside the range and stays. "p" gives am below 12 and pm from 12 to 24, and "P" upper-cases
    // it.
    RunCases(*this,
             {
                 {"2.0a", 0, "12"},
                 {"2.0a", 12, "12"},
                 {"2.0a", 13, "01"},
                 {"2.0a", 24, "12"},
                 {"2.0a", 25, "25"},
                 {"1.0a", 9, "9"},
                 {"2.0a", QString("13"), "01"},
                 {"2.0a", 12.5, "12"}, // integer conversion rounds halves to even
                 {"2.0a", 13.5, "02"},
                 {"1.0p", 11, "am"},
                 {"1.0p", 12, "pm"},
                 {"1.0p", 24, "pm"},
                 {"1.0p", 25, "am"},
                 {"1.0P", 0, "AM"},
                 {"1.0P", 18, "PM"},
             },
             false);
    EXPECT_THROW(FormatDisplayValue(QStringLiteral("2.0a"), QString("abc")), TFormatError);
}

TEST_P(FormatDisplayValueTest, DayAndMonthNamesFollowTheLocale)
{
    // The expected names follow the default locale set by the fixture; days count from 1 for
    // Sunday and months from 1 for January.
    const bool de = Comma();
    EXPECT_EQ(Format("ddd", 1), de ? QStringLiteral("So.") : QStringLiteral("Sun"));
    EXPECT_EQ(Format("dddd", 1), de ? QStringLiteral("Sonntag") : QStringLiteral("Sunday"));
    EXPECT_EQ(Format("dddd", 2), de ? QStringLiteral("Montag") : QStringLiteral("Monday"));
    EXPECT_EQ(Format("dddd", 7), de ? QStringLiteral("Samstag") : QStringLiteral("Saturday"));
    EXPECT_EQ(Format("mmm", 1), de ? QStringLiteral("Jan.") : QStringLiteral("Jan"));
    // Exact specs come before the unit letters: "mmmm" is a month name, not a division by 2^20.
    EXPECT_EQ(Format("mmmm", 3), de ? QStringLiteral("März") : QStringLiteral("March"));
    EXPECT_EQ(Format("mmmm", 12), de ? QStringLiteral("Dezember") : QStringLiteral("December"));

    // Day numbers outside 1 to 7 and month numbers outside 1 to 12 throw instead of showing a
    // name.
    EXPECT_THROW(FormatDisplayValue(QStringLiteral("ddd"), 0), TFormatError);
    EXPECT_THROW(FormatDisplayValue(QStringLiteral("dddd"), 8), TFormatError);
    EXPECT_THROW(FormatDisplayValue(QStringLiteral("mmm"), 13), TFormatError);
}

TEST_P(FormatDisplayValueTest, Years)
{
    // "yy" keeps the last two digits, so 12345 shows 34, and both forms pad with blanks rather
    // than zeros.
    RunCases(*this,
             {
                 {"yyyy", 2024, "2024"},
                 {"yy", 2024, "24"},
                 {"yyyy", 5, "   5"}, // "%4.0d" pads with blanks
                 {"yy", 5, " 5"},
                 {"yy", 12345, "34"},
             },
             false);
}

TEST_P(FormatDisplayValueTest, BinaryAndDecimalUnits)
{
    // "b" picks the binary unit that fits: 16106127360 is 15 times 2^30, so it shows "15.0Gi", and
    // below 1024 no suffix is added. The width pads only the number, so "5.1b" of 5120 gives "
    // 5.0Ki". Lower-case k to t divide by a fixed power of 1024 without a suffix, and upper-case B
    // to T use powers of 1000.
    RunCases(*this,
             {
                 {"3.1b", qint64(16106127360), "15.0Gi"},
                 {"3.1b", 512, "512.0"},
                 {"3.1b", 1536, "1.5Ki"},
                 {"1.2b", 3 * 1048576, "3.00Mi"},
                 {"1.1b", qint64(2) << 40, "2.0Ti"},
                 {"5.1b", 5120u, "  5.0Ki"},
                 {"1.0k", 1024, "1"},
                 {"1.1m", 3 * 1048576, "3.0"},
                 {"1.0g", qint64(1) << 30, "1"},
                 {"1.0t", qint64(1) << 40, "1"},
                 {"1.0B", 2400000, "2M"},
                 {"1.1B", 1500.0, "1.5K"},
                 {"1.0B", 999, "999"},
                 {"1.0B", 3e12, "3T"},
                 {"1.0B", 4e9, "4G"},
                 {"1.0K", 2500, "3"}, // halves away from zero, like the classic Format
                 {"1.1M", 5e6, "5.0"},
                 {"1.0G", 4e9, "4"},
                 {"1.0T", 7e12, "7"},
                 {"1.1k", Variant::fromCurrency(2048), "2.0"},
                 {"3.1b", QString("512"), "512"}, // text values are not converted for units
                 {"1.1k", qint8(5), "5"},        // the 8-bit signed kind is not numeric here
             },
             true);
}

TEST_P(FormatDisplayValueTest, FixedAndThousands)
{
    // "f" rounds halves away from zero (2.5 to 3, -2.5 to -3), yet 2.675 gives 2.67 because its
    // binary value lies just below; -0.04 shows "0.0" without a sign, and true counts as -1.
    RunCases(*this,
             {
                 {"1.2f", 3.14159, "3.14"},
                 {"8.2f", 3.14159, "    3.14"},
                 {"1.0f", 2.5, "3"},
                 {"1.0f", -2.5, "-3"},
                 {"1.2f", 0.125, "0.13"},
                 {"1.2f", 2.675, "2.67"}, // 2.675 is 2.67499999... in binary
                 {"1.1f", -0.04, "0.0"},
                 {"1.1f", 99.96, "100.0"},
                 {"2.0f", 42, "42"},
                 {"1.1f", true, "-1.0"},
                 {"1.2n", 1234567.891, "1,234,567.89"},
                 {"1.0n", -1234, "-1,234"},
                 {"1.0n", 999, "999"},
                 {"1.1f", qint8(5), "5"},
             },
             true);
    // A text value is read as a number with the locale's rules first; otherwise it stays text.
    EXPECT_EQ(Format("1.1f", Num("3.25")), Num("3.3"));
    EXPECT_EQ(Format("1.1f", QString("abc")), QStringLiteral("abc"));
}

TEST_P(FormatDisplayValueTest, HexAndIntegerDigits)
{
    // "x" writes 64-bit two's complement, so -1 gives sixteen F digits; "d" pads with zeros after
    // the sign, so -7 gives "-007". Text that is no number stays for "d" but throws for "x".
    RunCases(*this,
             {
                 {"2.0x", 255, "FF"},
                 {"4.0x", 255, "00FF"},
                 {"1.0x", 255.5, "100"}, // 255.5 rounds to the even 256
                 {"2.0x", QString("255"), "FF"},
                 {"1.0x", -1, "FFFFFFFFFFFFFFFF"},
                 {"3.0d", 7, "007"},
                 {"3.0d", -7, "-007"},
                 {"1.0d", 2.5, "2"},
                 {"1.0d", 3.5, "4"},
                 {"3.0d", QString("42"), "042"},
                 {"3.0d", QString("abc"), "abc"},
             },
             false);
    EXPECT_THROW(FormatDisplayValue(QStringLiteral("2.0x"), QString("abc")), TFormatError);
}

TEST_P(FormatDisplayValueTest, IntegersBeyondRangeOrNaNTakeTheErrorPath)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // below is the largest double under 2^63, the top of the qint64 range reachable by a double.
    const double below = std::nextafter(9223372036854775808.0, 0.0); // 2^63 - 1024
    struct Bad
    {
        const char *spec;
        Variant value;
    } bad[] = {
        {"4.0x", nan},
        {"4.0x", QString("nan")},
        {"4.0x", 9.25e18},
        {"1.0d", 9.25e18},
        {"1.0d", -9.25e18},
        {"1.0d", 9223372036854775808.0},
        {"1.0d", inf},
        {"yyyy", nan},
        {"yy", 1e300},
        {"2.0a", -inf},
        {"1.0p", nan},
        {"ddd", nan},
        {"e:a:b", nan},
        {"e:a:b", 1e19},
    };
    for (const Bad &b : bad)
        EXPECT_THROW(FormatDisplayValue(QString::fromUtf8(b.spec), b.value), TFormatError)
            << b.spec << " " << ValueToText(b.value).toStdString();
    // The bit: form reports the same failures as the text "[error]" instead of throwing.
    EXPECT_EQ(Format("bit:1:odd:even", 1e19), QStringLiteral("[error]"));
    EXPECT_EQ(Format("bit:1:odd:even", nan), QStringLiteral("[error]"));

    // The last doubles inside the range still convert.
    RunCases(*this,
             {
                 {"1.0d", below, "9223372036854774784"},
                 {"1.0d", -9223372036854775808.0, "-9223372036854775808"},
                 {"1.0d", 9.2e18, "9200000000000000000"},
                 {"1.0x", below, "7FFFFFFFFFFFFC00"},
             },
             false);
}

TEST_P(FormatDisplayValueTest, BooleanEnumerationAndBits)
{
    // "b:" needs both texts or the value stays. "e:" picks the text at the truncated index from 0
    // and shows the number when it is outside the list. "bit:" tests the mask against the
    // truncated value: 6 has bit 4 set, 3 does not, and 7.9 becomes 7, which is odd. A zero mask
    // or an empty or missing text leaves the value as it is.
    RunCases(*this,
             {
                 {"b:Yes:No", true, "Yes"},
                 {"b:Yes:No", false, "No"},
                 {"b:Yes:No", QString("1"), "Yes"},
                 {"b:Yes:No", 1, "Yes"},
                 {"b:Yes:No", 0, "No"},
                 {"B:on:off:x", 1, "on"}, // "no" is the rest of the spec
                 {"b:Yes", 1, "1"},        // no second colon: unchanged
                 {"e:off:on:auto", 2, "auto"},
                 {"e:off:on:auto", 0, "off"},
                 {"e:off:on:auto", 2.9, "auto"}, // truncated
                 {"e:off:on:auto", 3, "3"},
                 {"e:off:on:auto", -1, "-1"},
                 {"e:off:on:auto", std::numeric_limits<qint64>::max(), "9223372036854775807"}, // no overflow
                 {"e:off:on:auto", quint64(std::numeric_limits<qint64>::max()), "9223372036854775807"},
                 {"e:off:on:auto", QString("1"), "1"}, // text values stay
                 {"e:on", 0, "on"}, // four characters, yet no numeric spec
                 {"bit:4:set:clear", 6, "set"},
                 {"bit:4:set:clear", 3, "clear"},
                 {"BIT:1:odd:even", 7.9, "odd"},
                 {"bit:0:set:clear", 6, "6"},
                 {"bit:4::clear", 6, "6"},
                 {"bit:4:set", 6, "6"},
             },
             false);
    // A bit mask that is no number gives the "error" text.
    EXPECT_EQ(Format("bit:x:set:clear", 6), QStringLiteral("[error]"));
}

TEST_P(FormatDisplayValueTest, TextWidthAndSubstring)
{
    // A width before the point pads on the left and one after pads on the right, and either cuts a
    // longer text to that length. "sub:start:length" counts from 1 and is clipped at the end,
    // while a zero start, a missing length or a number leaves the value whole.
    RunCases(*this,
             {
                 {"10.s", QString("abc"), "       abc"},
                 {".10s", QString("abc"), "abc       "},
                 {"2.s", QString("abc"), "ab"},
                 {".2s", QString("abc"), "ab"},
                 {"0.0s", QString("abc"), "abc"},
                 {"5.s", 42, "   42"},
                 {"sub:2:3", QString("abcdef"), "bcd"},
                 {"SUB:5:10", QString("abcdef"), "ef"},
                 {"sub:0:3", QString("abcdef"), "abcdef"},
                 {"sub:2", QString("abcdef"), "abcdef"},
                 {"sub:2:3", 123456, "123456"}, // only text values
             },
             false);
    // A huge width is capped instead of allocating gigabytes.
    EXPECT_EQ(Format("99999999999.s", QString("x")).size(), 10000);
}

TEST_P(FormatDisplayValueTest, UnknownSpecKeepsTheValue)
{
    // An unknown spec returns the value with its type kept, so a double still shows 15 significant
    // digits and a single shows 7; "a.1f" counts as unknown because its width is no number.
    const Variant third = FormatDisplayValue(QStringLiteral("zz"), 1.0 / 3);
    EXPECT_EQ(third.type(), VarType::Double);
    // A double that kept its kind shows 15 significant digits; a single 7.
    EXPECT_EQ(ValueToText(third), Num("0.333333333333333"));
    EXPECT_EQ(Format("zz", 0.1f), Num("0.1"));
    EXPECT_EQ(Format("", QString("x")), QStringLiteral("x"));
    EXPECT_EQ(Format("a.1f", 2.5), Num("2.5"));
}

// Instantiates every test of the suite once for the C locale and once for de_DE.
ENGINE_LOCALES(FormatDisplayValueTest);
