/*
 * Checks the conversion between QDateTime and CIM datetime text. CimDateTimeText writes 14 date
 * and time digits, a dot, six fraction digits, a sign and a three-digit offset in minutes.
 * CimDateTimeParts turns such text back into eight values, and CimDateTimePartNames builds their
 * column names from a property name. The last test feeds the written text straight into the split
 * to show that the two agree.
 */
#include "providers/CimDateTime.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Each part is rendered with the C locale, and an empty Variant becomes "<empty>" so that missing
// parts stay visible in the joined text.
QStringList Texts(const TVarArray &parts)
{
    QStringList out;
    for (const Variant &v : parts)
        out << (v.isEmpty() ? QStringLiteral("<empty>") : v.toString(QLocale::c()));
    return out;
}

TEST(CimDateTime, TextCarriesTheOffsetInMinutes)
{
    // The fraction is the milliseconds times 1000 plus extraMicro, so 123 ms and 456 give 123456.
    // The offset is seconds divided by 60: 5*3600+45*60 = 20700 s gives +345.
    const struct
    {
        int offsetSeconds;
        int extraMicro;
        const char *text;
    } cases[] = {
        {3600, 0, "20200115093000.123000+060"},
        {0, 0, "20200115093000.123000+000"},
        {-5 * 3600, 0, "20200115093000.123000-300"},
        {5 * 3600 + 45 * 60, 456, "20200115093000.123456+345"},
        {-(9 * 3600 + 30 * 60), 0, "20200115093000.123000-570"},
    };
    for (const auto &c : cases) {
        const QDateTime t(QDate(2020, 1, 15), QTime(9, 30, 0, 123), QTimeZone(c.offsetSeconds));
        const QString text = CimDateTimeText(t, c.extraMicro);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // 14 digits + dot + 6 fraction digits + sign + 3 offset digits = 25.
        EXPECT_EQ(text.size(), 25);
    }
    // An invalid QDateTime yields empty text rather than zeros.
    EXPECT_TRUE(CimDateTimeText(QDateTime()).isEmpty());

    // A local time gets the machine's offset at that moment.
    const QDateTime local = QDateTime::currentDateTime();
    const int minutes = local.offsetFromUtc() / 60;
    // The expected suffix is a sign followed by the minutes zero-padded to three digits, so an
    // offset of -60 minutes ends in "-060".
    EXPECT_TRUE(CimDateTimeText(local).endsWith(QStringLiteral("%1%2")
                                                    .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                                    .arg(std::abs(minutes), 3, 10, QLatin1Char('0'))));
}

TEST(CimDateTime, SplitIntoEightParts)
{
    EXPECT_EQ(CimDateTimePartNames(QStringLiteral("InstallDate")),
              QStringList({"InstallDate_year", "InstallDate_month", "InstallDate_day", "InstallDate_hour",
                           "InstallDate_minute", "InstallDate_second", "InstallDate_msecond", "InstallDate_utcoffset"}));

    // Only text of exactly 25 characters is split. A string one character short or long, a null,
    // an empty Variant or a number all give eight empty parts.
    const struct
    {
        Variant value;
        const char *parts;
    } cases[] = {
        {QStringLiteral("20200115093000.000000+060"), "2020|1|15|9|30|0|0|+060"},
        {QStringLiteral("19991231235959.999999-300"), "1999|12|31|23|59|59|999999|-300"},
        {QStringLiteral("2020xx15093000.00a000+060"), "2020|0|15|9|30|0|0|+060"}, // what is not digits gives 0
        // Not a 25-character text: eight empty parts, so a null datetime after another one in
        // the same row never shows the other one's parts.
        {Variant::null(), "<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>"},
        {Variant(), "<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>"},
        {QStringLiteral("20200115093000.000000+06"), "<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>"},
        {QStringLiteral("20200115093000.000000+0600"), "<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>"},
        {Variant(qint64(2020011509300000)), "<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>|<empty>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString(QLocale::c()).toStdString());
        const TVarArray parts = CimDateTimeParts(c.value);
        EXPECT_EQ(Texts(parts).join(QLatin1Char('|')), QString::fromLatin1(c.parts));
    }
    const TVarArray parts = CimDateTimeParts(QStringLiteral("20200115093000.000000+060"));
    // Numeric fields come back as Int32, while the offset stays a signed string such as "+060".
    EXPECT_EQ(parts.at(0).type(), VarType::Int32);
    EXPECT_EQ(parts.at(7).type(), VarType::String);
}

TEST(CimDateTime, TextSplitsBack)
{
    // 7 ms plus 5 extra microseconds gives the fraction 7005, and -150*60 seconds gives the offset
    // -150 minutes.
    const QDateTime t(QDate(2023, 7, 4), QTime(18, 5, 9, 7), QTimeZone(-150 * 60));
    EXPECT_EQ(Texts(CimDateTimeParts(CimDateTimeText(t, 5))).join(QLatin1Char('|')),
              QStringLiteral("2023|7|4|18|5|9|7005|-150"));
}

} // namespace
