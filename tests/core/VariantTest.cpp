#include "core/Variant.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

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
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    struct Case
    {
        QString text;
        QLocale locale;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {QStringLiteral("1,5"), de, true, 1.5},
        {QStringLiteral("1.5"), en, true, 1.5},
        {QStringLiteral(" 42 "), de, true, 42},
        {QStringLiteral("-3,25"), de, true, -3.25},
        {QStringLiteral("1.234,5"), de, true, 1234.5},
        {QStringLiteral("abc"), en, false, 0},
        {QStringLiteral(""), en, false, 0},
        {QStringLiteral("TRUE"), en, true, -1},
    };
    for (const Case &c : cases) {
        bool ok = false;
        const double d = Variant(c.text).toDouble(&ok, c.locale);
        EXPECT_EQ(ok, c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.value) << c.text.toStdString();
        }
    }
}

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
