/*
 * Checks Variant's conversions against fixed expectations: the type code of each kind of value,
 * reading text as doubles and integers in a locale, writing numbers as text, text to boolean,
 * range checks when narrowing to integers, and how copies and comparison behave. Each test builds
 * a table of cases and loops over it, so a new case is one more row. Where a result depends on the
 * locale, it is passed explicitly rather than taken from the system. The ok flag is mostly preset
 * to the opposite of the expected outcome, so a conversion that never writes it fails.
 */
#include "core/Variant.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// The codes are not contiguous: 8 to 10 and 12 to 15 have no row, and text jumps to 258. A new
// kind of value therefore needs its own row with the exact code.
TEST(Variant, TypeCodesMatchTheRawDataDocument)
{
    struct Case
    {
        Variant v;
        quint16 code;
    };
    const Case cases[] = {
        {Variant(), 0},
        {Variant::null(), 1},
        {Variant(qint16(1)), 2},
        {Variant(qint32(1)), 3},
        {Variant(1.5f), 4},
        {Variant(1.5), 5},
        {Variant::fromCurrency(1.25), 6},
        {Variant::fromDateTime(45000.5), 7},
        {Variant(true), 11},
        {Variant(qint8(1)), 16},
        {Variant(quint8(1)), 17},
        {Variant(quint16(1)), 18},
        {Variant(quint32(1)), 19},
        {Variant(qint64(1)), 20},
        {Variant(quint64(1)), 21},
        {Variant(QStringLiteral("x")), 258},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.v.typeCode(), c.code);
}

TEST(Variant, TextToNumberFollowsTheLocale)
{
    // The locales of de_DE.UTF-8 and en_US.UTF-8: only the locale's decimal separator reads;
    // a group separator or the other notation leaves the text a text.
    const QLocale de(QStringLiteral("de_DE"));
    const QLocale en(QStringLiteral("en_US"));
    ASSERT_EQ(de.decimalPoint(), QStringLiteral(","));
    ASSERT_EQ(en.decimalPoint(), QStringLiteral("."));
    struct Case
    {
        const char *text;
        const QLocale &locale;
        bool ok;
        double value;
    };
    // For rows whose ok is false, the value column is 0 and is never compared; only the flag
    // counts. "TRUE" is read through the boolean and comes out as the number -1.
    const Case cases[] = {
        {"1,5", de, true, 1.5},
        {"-3,25", de, true, -3.25},
        {" 42 ", de, true, 42},
        {"1,5e3", de, true, 1500},
        {"1.500", de, false, 0}, // not 1500
        {"1.50", de, false, 0},  // not 1.5 by another notation
        {"1.5", de, false, 0},
        {"1.234,5", de, false, 0},
        {"1 500", de, false, 0},
        {"1.5", en, true, 1.5},
        {"-0.25", en, true, -0.25},
        {"1e3", en, true, 1000},
        {"1,5", en, false, 0},
        {"1,500", en, false, 0}, // not 1500
        {"1,234.5", en, false, 0},
        {"abc", en, false, 0},
        {"", en, false, 0},
        {"TRUE", en, true, -1},
    };
    for (const Case &c : cases) {
        // Starting from the opposite of the expectation catches a conversion that leaves the flag
        // alone: for "abc" the flag starts true and must end false.
        bool ok = !c.ok;
        const double d = Variant(QString::fromUtf8(c.text)).toDouble(&ok, c.locale);
        EXPECT_EQ(ok, c.ok) << c.text << " in " << c.locale.name().toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.value) << c.text;
        }
        ok = !c.ok;
        // The parsed value is dropped; only the flag is compared with the Variant result.
        ParseLocaleDouble(QString::fromUtf8(c.text), &ok, c.locale);
        // Only Variant turns "TRUE" into a number, so the free parser's flag is not checked for
        // that row.
        if (QByteArray(c.text).toUpper() != "TRUE") {
            EXPECT_EQ(ok, c.ok) << "ParseLocaleDouble " << c.text << " in " << c.locale.name().toStdString();
        }
    }
    // Whole numbers read the same way.
    const struct
    {
        const char *text;
        const QLocale &locale;
        bool ok;
        qint64 value;
    } integers[] = {
        {"1500", de, true, 1500},
        {"-12", en, true, -12},
        {"1.500", de, false, 0},
        {"1,500", en, false, 0},
        {"1,5", de, true, 2}, // a decimal number, rounded half to even
    };
    // "1,5" in de reads 1.5, which rounds half to even to 2. "1.500" in de fails instead of
    // becoming 1500 by a group separator.
    for (const auto &c : integers) {
        bool ok = !c.ok;
        EXPECT_EQ(Variant(QString::fromUtf8(c.text)).toInt64(&ok, c.locale), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text << " in " << c.locale.name().toStdString();
    }
}

// Only the decimal separator comes from the locale. 1234567 gets no group separators, 64-bit
// integers print every digit, 0.1 + 0.2 prints as 0.3 rather than its full binary expansion,
// currency keeps four decimals, and both empty and null values give a null QString.
TEST(Variant, NumberToTextUsesTheLocaleDecimalSeparator)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(Variant(1.5).toString(de), QStringLiteral("1,5"));
    EXPECT_EQ(Variant(1.5).toString(en), QStringLiteral("1.5"));
    EXPECT_EQ(Variant(0.1 + 0.2).toString(en), QStringLiteral("0.3"));
    EXPECT_EQ(Variant(1234567.0).toString(en), QStringLiteral("1234567"));
    EXPECT_EQ(Variant(qint64(-9000000000LL)).toString(en), QStringLiteral("-9000000000"));
    EXPECT_EQ(Variant(quint64(18446744073709551615ULL)).toString(en), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(Variant::fromCurrency(12.3456).toString(en), QStringLiteral("12.3456"));
    EXPECT_EQ(Variant(true).toString(en), QStringLiteral("True"));
    EXPECT_EQ(Variant().toString(en), QString());
    EXPECT_EQ(Variant::null().toString(en), QString());
}

// Text must be true or false in any letter case, or a number, where 0 is false and any other
// number, such as 2, is true. A word like "yes" fails. Numeric values follow the same zero rule.
TEST(Variant, TextToBoolean)
{
    struct Case
    {
        Variant v;
        bool ok;
        bool value;
    };
    const Case cases[] = {
        {Variant(QStringLiteral("true")), true, true},
        {Variant(QStringLiteral("FaLsE")), true, false},
        {Variant(QStringLiteral("0")), true, false},
        {Variant(QStringLiteral("2")), true, true},
        {Variant(QStringLiteral("yes")), false, false},
        {Variant(qint32(0)), true, false},
        {Variant(1.0), true, true},
    };
    for (const Case &c : cases) {
        bool ok = false;
        EXPECT_EQ(c.v.toBool(&ok, QLocale::c()), c.value) << c.v.toString().toStdString();
        EXPECT_EQ(ok, c.ok) << c.v.toString().toStdString();
    }
}

// Doubles round half to even, so 2.5 gives 2 and 3.5 gives 4. Values out of range clear ok: the
// largest quint64 does not fit qint64, 5e9 does not fit the 32-bit toInt, and "-1" gives 0 with ok
// false as an unsigned value.
TEST(Variant, IntegerConversionsKeepRangeAndRound)
{
    bool ok = false;
    EXPECT_EQ(Variant(QStringLiteral("123")).toInt64(&ok, QLocale::c()), 123);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Variant(2.5).toInt64(&ok), 2); // half to even
    EXPECT_EQ(Variant(3.5).toInt64(&ok), 4);
    Variant(quint64(18446744073709551615ULL)).toInt64(&ok);
    EXPECT_FALSE(ok);
    Variant(qint64(5000000000LL)).toInt(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Variant(QStringLiteral("-1")).toUInt64(&ok, QLocale::c()), 0u);
    EXPECT_FALSE(ok);
}

TEST(Variant, DoublesBecomeIntegersOnlyWhenTheyFit)
{
    // 2^63 itself is a double; 2^63-1 is not (it rounds to 2^63), so the limit is easy to get
    // wrong by one step of the double grid.
    const double below = std::nextafter(9223372036854775808.0, 0.0); // 2^63 - 1024
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        Variant v;
        bool ok;
        qint64 value;
    };
    // The accepted range is -2^63 inclusive to 2^63 exclusive. The largest double below 2^63
    // converts exactly to 9223372036854774784. 2^63 itself, the next double below -2^63, NaN, the
    // infinities and "1e19" fail with 0. The text of qint64's maximum succeeds even though a
    // double could only hold it as 2^63, which fails.
    const Case cases[] = {
        {Variant(below), true, 9223372036854774784LL},
        {Variant(-9223372036854775808.0), true, std::numeric_limits<qint64>::min()},
        {Variant(9.2e18), true, 9200000000000000000LL},
        {Variant(9223372036854775808.0), false, 0},
        {Variant(9.25e18), false, 0},
        {Variant(-9.25e18), false, 0},
        {Variant(std::nextafter(-9223372036854775808.0, -inf)), false, 0},
        {Variant(1e300), false, 0},
        {Variant(nan), false, 0},
        {Variant(inf), false, 0},
        {Variant(-inf), false, 0},
        {Variant(float(nan)), false, 0},
        {Variant(QStringLiteral("nan")), false, 0},
        {Variant(QStringLiteral("inf")), false, 0},
        {Variant(QStringLiteral("1e19")), false, 0},
        {Variant(QStringLiteral("9223372036854775807")), true, std::numeric_limits<qint64>::max()},
        {Variant::fromDateTime(1e300), false, 0},
    };
    for (const Case &c : cases) {
        // The flag is preset to the wrong answer so that an untouched flag fails the row.
        bool ok = !c.ok;
        EXPECT_EQ(c.v.toInt64(&ok, QLocale::c()), c.value) << c.v.toString(QLocale::c()).toStdString();
        EXPECT_EQ(ok, c.ok) << c.v.toString(QLocale::c()).toStdString();
        // The narrower conversions go through the same check.
        if (!c.ok) {
            c.v.toInt(&ok, QLocale::c());
            EXPECT_FALSE(ok) << c.v.toString(QLocale::c()).toStdString();
            c.v.toUInt64(&ok, QLocale::c());
            EXPECT_FALSE(ok) << c.v.toString(QLocale::c()).toStdString();
        }
    }
    // A date far outside the calendar has no text rather than an undefined day number.
    EXPECT_EQ(Variant::fromDateTime(1e300).toString(QLocale::c()), QString());
    // A NaN day number gives no text either.
    EXPECT_EQ(Variant::fromDateTime(nan).toString(QLocale::c()), QString());
}

// Giving a copy a new value leaves the original's text intact. Equality compares the kind as well
// as the value, so qint32 3 and qint64 3 are unequal.
TEST(Variant, CopiesShareNothingVisible)
{
    Variant a(QStringLiteral("abc"));
    Variant b = a;
    b = Variant(QStringLiteral("xyz"));
    EXPECT_EQ(a.toString(), QStringLiteral("abc"));
    EXPECT_TRUE(Variant(qint32(3)) != Variant(qint64(3))); // kinds differ
    EXPECT_TRUE(Variant(QStringLiteral("a")) == Variant(QStringLiteral("a")));
}

} // namespace
