#include "core/Colors.h"
#include "core/CommandLine.h"
#include "core/DateTime.h"
#include "core/EnvVars.h"
#include "core/Filter.h"
#include "core/Scale.h"
#include "core/SystemError.h"
#include "core/Ticks.h"
#include "core/UnixTime.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <limits>
#include <cstdlib>
#include <stdexcept>

namespace {

TEST(MatchFilter, Table)
{
    struct Case
    {
        const char *value;
        const char *filter;
        int result;
    };
    const Case cases[] = {
        {"anything", "", 1},
        {"chrome.exe", "+chrome-helper", 1},
        {"chrome_helper.exe", "+chrome-helper", -1},
        {"notepad.exe", "+chrome", -1},
        {"Chrome.EXE", "+CHROME", 1},
        {"svchost.exe", "-svchost", -1},
        {"explorer.exe", "-svchost-system", 1},
        {"system", "-svchost-system", -1},
        {"firefox", "+abc-xyz", 0},         // both kinds, none matched
        {"firefox", "+fire-firefox", -1},   // the later match wins
        {"firefox", "-firefox+fire", 1},
        {"abc", "abc", 1},                  // a term without a sign changes nothing
        {"abc", "+", -1},                   // an empty pattern never matches
        {"a+b", "+a+b", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchFilter(QString::fromLatin1(c.value), QString::fromLatin1(c.filter)), c.result)
            << c.value << " / " << c.filter;
}

TEST(UnixSeconds, RangeAndOverflow)
{
    EXPECT_EQ(UnixSeconds(1970, 1, 1, 0, 0, 0), 0u);
    EXPECT_EQ(UnixSeconds(2000, 3, 1, 0, 0, 0), 951868800u);
    EXPECT_EQ(UnixSeconds(2024, 2, 29, 12, 30, 15), 1709209815u);
    EXPECT_EQ(UnixSeconds(2106, 2, 7, 6, 28, 15), 4294967295u);
    EXPECT_THROW(UnixSeconds(2106, 2, 7, 6, 28, 16), std::overflow_error);
    EXPECT_THROW(UnixSeconds(1969, 12, 31, 0, 0, 0), std::range_error);
    EXPECT_THROW(UnixSeconds(2000, 13, 1, 0, 0, 0), std::range_error);
    EXPECT_THROW(UnixSeconds(2000, 0, 1, 0, 0, 0), std::range_error);
    EXPECT_THROW(UnixSeconds(2000, 1, 0, 0, 0, 0), std::overflow_error);
    EXPECT_THROW(UnixSeconds(2106, 3, 1, 0, 0, 0), std::overflow_error);
}

class ZoneTest : public ::testing::Test
{
protected:
    void SetZone(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    void TearDown() override
    {
        if (old.isNull())
            unsetenv("TZ");
        else
            setenv("TZ", old.constData(), 1);
        tzset();
    }
    QByteArray old = qgetenv("TZ");
};

TEST_F(ZoneTest, UnixToLocalUsesTheOffsetOfThatInstant)
{
    struct Case
    {
        const char *tz;
        qint64 seconds;
        const char *local;
    };
    const Case cases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00"},
        {"IST-5:30", 0, "1970-01-01T05:30:00"},                              // half-hour offset kept
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, "2024-07-01T14:00:00"},   // summer
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1704110400, "2024-01-01T13:00:00"},   // winter
        {"EST5EDT,M3.2.0,M11.1.0", 1704110400, "2024-01-01T07:00:00"},
    };
    for (const Case &c : cases) {
        SetZone(c.tz);
        const QDateTime dt = QDateTimeFromDateTime(UnixToLocalDateTime(c.seconds));
        EXPECT_EQ(dt.toString(Qt::ISODate), QString::fromLatin1(c.local)) << c.tz << " " << c.seconds;
    }
}

TEST(DateTime, RoundTripsThroughDaysSince1899)
{
    const QDateTime dt(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
    const TDateTime v = DateTimeFromQDateTime(dt);
    EXPECT_NEAR(v, 45351.573266, 1e-6);
    EXPECT_EQ(QDateTimeFromDateTime(v), dt);
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
}

TEST(DateTime, DayCountsBeyondAnyDateGiveNoDate)
{
    // Beyond the range of a 64-bit day count the conversion itself was undefined.
    for (const double days : {1e45, -1e45, 1e300, 9.3e18, -9.3e18, 1e12, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(QDateTimeFromDateTime(days).isValid()) << days;
    EXPECT_EQ(QDateTimeFromDateTime(2958465.5), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    EXPECT_EQ(QDateTimeFromDateTime(-693593.0), QDateTime(QDate(1, 1, 1), QTime(0, 0)));
}

TEST(DateTime, LongTimeLeavesTheZoneOut)
{
    struct Case
    {
        const char *locale;
        const char *format; // the long time form without its zone field
    } cases[] = {
        {"C", "HH:mm:ss"},
        {"en_US", "h:mm:ss AP"},
        {"de_DE", "HH:mm:ss"},
        {"zh_CN", "HH:mm:ss"}, // zone first in this locale
    };
    TZoneGuard zone("EST5EDT,M3.2.0,M11.1.0");
    for (const Case &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(LongTimeFormat(locale), QString::fromLatin1(c.format)) << c.locale;
        const QString text = LongTimeText(QTime(13, 5, 9), locale);
        EXPECT_FALSE(text.contains(QLatin1String("EST")) || text.contains(QLatin1String("EDT"))) << qPrintable(text);
    }
    EXPECT_EQ(LongTimeText(QTime(13, 5, 9), QLocale(QStringLiteral("en_US"))), QStringLiteral("1:05:09 PM"));
}

TEST(CommandLine, SwitchesAndLinuxPaths)
{
    SetCommandLine({QStringLiteral("-debug=/srv/orv/x.log"), QStringLiteral("-o=compact"),
                    QStringLiteral("/home/user/-s/orvane.ini"), QStringLiteral("--Screensaver"),
                    QStringLiteral("-INI=/etc/p=q.ini")});
    struct Case
    {
        const char *name;
        bool present;
        const char *value;
    };
    const Case cases[] = {
        {"debug", true, "/srv/orv/x.log"},
        {"o", true, "compact"},          // not the "o" inside "/srv/orv"
        {"s", true, ""},                 // "--Screensaver" starts with s; the path never counts
        {"ini", true, "/etc/p=q.ini"},   // text after the first "="
        {"p", false, ""},                // "/home/user/-s/..." is a path
        {"embed", false, ""},
        {"d", true, ""},                 // prefix rule for presence; values need the exact name
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SwitchPresent(QString::fromLatin1(c.name)), c.present) << c.name;
        EXPECT_EQ(SwitchValue(QString::fromLatin1(c.name)), QString::fromLatin1(c.value)) << c.name;
    }
    SetCommandLine({QStringLiteral("-debug")});
    EXPECT_TRUE(SwitchPresent(QStringLiteral("debug")));
    EXPECT_EQ(SwitchValue(QStringLiteral("debug")), QString());
    SetCommandLine({});
}

TEST(EnvVars, ExpansionIgnoresCaseAndKeepsUnknownNames)
{
    setenv("ORVANE_TEST_VAR", "value", 1);
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    unsetenv("APPDATA");
    struct Case
    {
        const char *in;
        QString out;
    };
    const Case cases[] = {
        {"%ORVANE_TEST_VAR%", QStringLiteral("value")},
        {"a%orvane_test_var%b", QStringLiteral("avalueb")},
        {"%APPDATA%\\orvane.ini", QStringLiteral("/tmp/xdg-config\\orvane.ini")},
        {"%NO_SUCH_NAME_XYZ%", QStringLiteral("%NO_SUCH_NAME_XYZ%")},
        {"50% of %ORVANE_TEST_VAR%", QStringLiteral("50% of value")},
        {"%%", QStringLiteral("%%")},
        {"100%", QStringLiteral("100%")},
        {"%USERPROFILE%", QDir::homePath()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandEnvVars(QString::fromLatin1(c.in)), c.out) << c.in;
    EXPECT_FALSE(ExpandEnvVars(QStringLiteral("%USERNAME%")).contains(QLatin1Char('%')));
    EXPECT_FALSE(ExpandEnvVars(QStringLiteral("%computername%")).contains(QLatin1Char('%')));
    EXPECT_EQ(ExpandEnvVars(QString(5000, QLatin1Char('x'))).size(), ExpandedTextLimit);
    unsetenv("ORVANE_TEST_VAR");
}

TEST(Colors, HtmlTripletAndParsing)
{
    EXPECT_EQ(HtmlColorToBgr(QStringLiteral("#FF8000")), QStringLiteral("0080FF"));
    EXPECT_EQ(HtmlColorToBgr(QStringLiteral("FF8000")), QStringLiteral("FF8000"));
    EXPECT_EQ(HtmlColorToBgr(QStringLiteral("#FF80001")), QStringLiteral("#FF80001"));
    EXPECT_EQ(ColorTripletText(0x0A0B0C), QStringLiteral("101112"));
    EXPECT_EQ(ColorTripletText(0xFF0000), QStringLiteral("2550000"));
    bool ok = false;
    EXPECT_EQ(ParseBgrColor(QStringLiteral("#FF0000"), &ok), 0x0000FF);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ParseBgrColor(QStringLiteral("00ff00"), &ok), 0x00FF00);
    ParseBgrColor(QStringLiteral("green"), &ok);
    EXPECT_FALSE(ok);
}

TEST(Scale, MulDivOnlyWithAutoScale)
{
    SetAutoScale(false);
    EXPECT_EQ(ScaleValue(10, 144), 10);
    SetAutoScale(true);
    SetCurrentDpi(144);
    EXPECT_EQ(ScaleValue(10), 15);
    EXPECT_EQ(ScaleValue(11, 120), 14); // 13.75 rounds to 14
    EXPECT_EQ(ScaleValue(-11, 120), -14);
    EXPECT_EQ(ScaleValue(7, 96), 7);
    SetAutoScale(false);
    SetCurrentDpi(96);
}

TEST(Ticks, BootTimeClockMoves)
{
    const quint64 a = TickCount64();
    EXPECT_GT(a, 0u);
    EXPECT_GE(TickCount64(), a);
}

TEST(SystemError, TextOfErrno)
{
    EXPECT_EQ(SystemErrorMessage(ENOENT), QStringLiteral("No such file or directory"));
    errno = EACCES;
    EXPECT_EQ(SystemErrorMessage(), QStringLiteral("Permission denied"));
}

} // namespace
