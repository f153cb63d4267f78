#include "providers/SystemProviderSupport.h"
#include "providers/TimeProviders.h"
#include "support/TestSupport.h"

#include "core/Ticks.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

const QStringList DateTitles = {"dow", "day", "month", "year", "hour", "minute", "second", "unix",
                                "short_date", "short_time", "long_date", "long_time"};

// The local offset east of UTC, in seconds, at `t`.
long LocalOffset(time_t t)
{
    struct tm tm;
    ::localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// The real-time clock the items read. time() may run on a coarser clock that lags it by a tick,
// enough to put it behind a value the item just read.
time_t RealNow()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

} // namespace

TEST(DateTimeItem, OffsetShiftsUtcWithoutDaylightRule)
{
    TZoneGuard zone("EST5EDT,M3.2.0,M11.1.0");
    struct Case
    {
        const char *offset; // nullptr: the system zone
        long shiftSeconds;  // expected unix minus the real Unix time
    } cases[] = {
        {"0", 0},
        {"-300", -300 * 60},
        {" 330 ", 330 * 60},
        {nullptr, LocalOffset(RealNow())},
    };
    for (const Case &c : cases) {
        const time_t before = RealNow();
        const TConfigItem item = c.offset ? RunItem(QStringLiteral("DATETIME"), {{"offset", c.offset}}) : RunItem(QStringLiteral("DATETIME"));
        const time_t after = RealNow();
        EXPECT_EQ(item.RawData.Titles, DateTitles);
        const double unix = Value(item, "unix").toDouble();
        EXPECT_EQ(Value(item, "unix").type(), VarType::Double);
        EXPECT_GE(unix, double(before + c.shiftSeconds)) << (c.offset ? c.offset : "local");
        EXPECT_LE(unix, double(after + c.shiftSeconds)) << (c.offset ? c.offset : "local");
        // The fields and the unix value describe the same moment.
        const time_t shown = time_t(unix);
        struct tm tm;
        ::gmtime_r(&shown, &tm);
        EXPECT_EQ(Value(item, "year").toInt(), tm.tm_year + 1900);
        EXPECT_EQ(Value(item, "hour").toInt(), tm.tm_hour);
        EXPECT_EQ(Value(item, "dow").toInt(), tm.tm_wday + 1);
        EXPECT_FALSE(Value(item, "long_date").toString().isEmpty());
        // A shifted clock is in no named zone; the time text must not borrow the system's.
        const QString longTime = Value(item, "long_time").toString();
        EXPECT_FALSE(longTime.contains(QLatin1String("EST")) || longTime.contains(QLatin1String("EDT"))) << qPrintable(longTime);
    }
    const TConfigItem bad = RunItem(QStringLiteral("DATETIME"), {{"offset", "east"}});
    EXPECT_EQ(bad.RawData.LastError, QStringLiteral("Invalid offset value"));
    EXPECT_TRUE(bad.RawData.RawValues.isEmpty());
}

TEST(DateTimeItem, FieldsOfABrokenDownTime)
{
    struct tm t = {};
    t.tm_year = 100; // 2000-01-01 00:00:00, a Saturday
    t.tm_mday = 1;
    t.tm_wday = 6;
    const TLocalFields f = FieldsFromTm(t);
    const TVarArray v = DateTimeValues(f, Variant(946684800.0));
    ASSERT_EQ(v.size(), 12);
    EXPECT_EQ(v[0].toInt(), 7);
    EXPECT_EQ(v[3].toInt(), 2000);
    EXPECT_EQ(v[2].toInt(), 1);
    EXPECT_EQ(v[7].toDouble(), 946684800.0);
}

TEST(BootAndUpTime, MatchTheKernelsBootTime)
{
    const TConfigItem boot = RunItem(QStringLiteral("BOOTTIME"));
    EXPECT_EQ(boot.RawData.Titles, DateTitles);
    EXPECT_EQ(Value(boot, "unix").type(), VarType::UInt64);
    // btime of /proc/stat is the boot moment in UTC; "unix" counts the local fields.
    const QByteArray stat = ReadFileBytes(QStringLiteral("/proc/stat"));
    const qsizetype at = stat.indexOf("\nbtime ");
    ASSERT_GE(at, 0);
    const qint64 btime = stat.mid(at + 7, stat.indexOf('\n', at + 1) - at - 7).toLongLong();
    const qint64 shownUtc = qint64(Value(boot, "unix").toUInt64()) - LocalOffset(time_t(btime));
    EXPECT_LE(std::llabs(shownUtc - btime), 2);

    const quint64 before = TickCount64() / 1000;
    const TConfigItem up = RunItem(QStringLiteral("UPTIME"));
    const quint64 after = TickCount64() / 1000;
    EXPECT_EQ(up.RawData.Titles, QStringList({"days", "hours", "minutes", "seconds", "total_seconds"}));
    EXPECT_EQ(Value(up, "total_seconds").type(), VarType::Currency);
    const quint64 total = quint64(Value(up, "total_seconds").toDouble());
    EXPECT_GE(total, before);
    EXPECT_LE(total, after);
    EXPECT_EQ(quint64(Value(up, "days").toInt()) * 86400 + quint64(Value(up, "hours").toInt()) * 3600
                  + quint64(Value(up, "minutes").toInt()) * 60 + quint64(Value(up, "seconds").toInt()),
              total);
    // /proc/uptime counts the same clock.
    const double uptime = ReadFileBytes(QStringLiteral("/proc/uptime")).split(' ').value(0).toDouble();
    EXPECT_LE(std::fabs(uptime - double(total)), 2.0);
}

TEST(LoadTime, FixedAtStartAndNotLater)
{
    const TConfigItem first = RunItem(QStringLiteral("LOADTIME"));
    EXPECT_EQ(first.RawData.Titles, DateTitles);
    EXPECT_EQ(Value(first, "unix").type(), VarType::Currency);
    const double nowLocal = double(RealNow() + LocalOffset(RealNow()));
    EXPECT_LE(Value(first, "unix").toDouble(), nowLocal);
    EXPECT_GT(Value(first, "unix").toDouble(), nowLocal - 3600);
    EXPECT_EQ(RowTexts(RunItem(QStringLiteral("LOADTIME"))), RowTexts(first));
}

TEST(TimeZoneItem, NamesAndBiases)
{
    const QStringList titles = {"time_zone", "bias", "standard_bias", "daylight_bias", "local_bias"};
    {
        TZoneGuard zone("JST-9");
        const TConfigItem item = RunItem(QStringLiteral("TIMEZONE"));
        EXPECT_EQ(item.RawData.Titles, titles);
        EXPECT_EQ(RowTexts(item), QStringList({"JST", "-540", "0", "0", "0"}));
    }
    TZoneGuard zone("EST5EDT,M3.2.0,M11.1.0");
    struct tm now;
    const time_t t = RealNow();
    ::localtime_r(&t, &now);
    const bool dst = now.tm_isdst > 0;
    EXPECT_EQ(RowTexts(RunItem(QStringLiteral("TIMEZONE"))),
              QStringList({dst ? "EDT" : "EST", "300", "0", "-60", dst ? "-60" : "0"}));
}
