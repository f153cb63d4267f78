#include "providers/TimeProviders.h"

#include "core/DateTime.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/Ticks.h"
#include "core/UnixTime.h"
#include "platform/TimeZoneInfo.h"

#include <QDateTime>
#include <QLocale>

#include <mutex>
#include <time.h>

namespace {

struct TLoadTime
{
    std::once_flag Once;
    TLocalFields Fields;
};

TLoadTime &LoadTime()
{
    static TLoadTime load;
    return load;
}

// The load time is taken while the program starts, before any provider runs.
[[maybe_unused]] const bool LoadTimeCaptured = (CaptureLoadTime(), true);

bool LocalFieldsAt(qint64 msSinceEpoch, TLocalFields &out)
{
    const time_t secs = time_t(msSinceEpoch >= 0 ? msSinceEpoch / 1000 : (msSinceEpoch - 999) / 1000);
    struct tm t = {};
    if (!::localtime_r(&secs, &t))
        return false;
    out = FieldsFromTm(t, int(msSinceEpoch - qint64(secs) * 1000));
    return true;
}

qint64 RealtimeMs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

TLocalFields FieldsFromTm(const struct tm &t, int msec)
{
    TLocalFields f;
    f.Year = t.tm_year + 1900;
    f.Month = t.tm_mon + 1;
    f.Day = t.tm_mday;
    f.Hour = t.tm_hour;
    f.Minute = t.tm_min;
    f.Second = qMin(t.tm_sec, 59); // a leap second shows as the last second of its minute
    f.Msec = msec;
    f.DayOfWeek = t.tm_wday + 1;
    return f;
}

void CaptureLoadTime()
{
    TLoadTime &load = LoadTime();
    std::call_once(load.Once, [&load] { LocalFieldsAt(RealtimeMs(), load.Fields); });
}

QStringList DateTimeTitles()
{
    return {QStringLiteral("dow"), QStringLiteral("day"), QStringLiteral("month"), QStringLiteral("year"),
            QStringLiteral("hour"), QStringLiteral("minute"), QStringLiteral("second"), QStringLiteral("unix"),
            QStringLiteral("short_date"), QStringLiteral("short_time"), QStringLiteral("long_date"), QStringLiteral("long_time")};
}

TVarArray DateTimeValues(const TLocalFields &f, const Variant &unix)
{
    const QLocale locale = QLocale::system();
    const QDate date(f.Year, f.Month, f.Day);
    const QTime time(f.Hour, f.Minute, f.Second, f.Msec);
    return {Variant(qint32(f.DayOfWeek)), Variant(qint32(f.Day)), Variant(qint32(f.Month)), Variant(qint32(f.Year)),
            Variant(qint32(f.Hour)), Variant(qint32(f.Minute)), Variant(qint32(f.Second)), unix,
            Variant(locale.toString(date, QLocale::ShortFormat)), Variant(locale.toString(time, QLocale::ShortFormat)),
            Variant(locale.toString(date, QLocale::LongFormat)), Variant(LongTimeText(time, locale))};
}

void GetDateTime(PConfigItem pItem)
{
    const qint64 nowMs = RealtimeMs();
    TLocalFields f;
    if (OptionExists(*pItem, QStringLiteral("offset"))) {
        bool ok = false;
        const int offset = GetOption(*pItem, QStringLiteral("offset"), Variant()).toString().trimmed().toInt(&ok);
        if (!ok) {
            pItem->RawData.LastError = QStringLiteral("Invalid offset value");
            return;
        }
        // UTC shifted by the offset, with no daylight rule.
        const qint64 shifted = nowMs + qint64(offset) * 60000;
        const time_t secs = time_t(shifted >= 0 ? shifted / 1000 : (shifted - 999) / 1000);
        struct tm t = {};
        if (!::gmtime_r(&secs, &t))
            throw std::range_error("Date out of range");
        f = FieldsFromTm(t, int(shifted - qint64(secs) * 1000));
    } else if (!LocalFieldsAt(nowMs, f)) {
        throw std::range_error("Date out of range");
    }
    const double unix = UnixSeconds(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second);
    SetStringArray(pItem->RawData.Titles, DateTimeTitles());
    SetDataArray(pItem->RawData.RawValues, DateTimeValues(f, Variant(unix)), false);
}

void GetBootTime(PConfigItem pItem)
{
    TLocalFields f;
    if (!LocalFieldsAt(RealtimeMs() - qint64(TickCount64()), f))
        throw std::range_error("Boot time out of range");
    const quint64 unix = UnixSeconds(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second);
    SetStringArray(pItem->RawData.Titles, DateTimeTitles());
    SetDataArray(pItem->RawData.RawValues, DateTimeValues(f, Variant(unix)), false);
}

void GetUpTime(PConfigItem pItem)
{
    const quint64 s = TickCount64() / 1000;
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("days"), QStringLiteral("hours"), QStringLiteral("minutes"),
                                           QStringLiteral("seconds"), QStringLiteral("total_seconds")});
    SetDataArray(pItem->RawData.RawValues,
                 {Variant(qint32(s / 86400)), Variant(qint32(s % 86400 / 3600)), Variant(qint32(s % 3600 / 60)),
                  Variant(qint32(s % 60)), Variant::fromCurrency(double(s))},
                 false);
}

void GetLoadTime(PConfigItem pItem)
{
    CaptureLoadTime();
    const TLocalFields f = LoadTime().Fields;
    const quint32 unix = UnixSeconds(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second);
    SetStringArray(pItem->RawData.Titles, DateTimeTitles());
    SetDataArray(pItem->RawData.RawValues, DateTimeValues(f, Variant::fromCurrency(double(unix))), false);
}

void GetTimeZone(PConfigItem pItem)
{
    const QString method = QStringLiteral("GetTimeZone");
    WriteLog(method, QString(), logDebug);
    const TTimeZoneInfo z = ReadTimeZoneInfo();
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("time_zone"), QStringLiteral("bias"), QStringLiteral("standard_bias"),
                                           QStringLiteral("daylight_bias"), QStringLiteral("local_bias")});
    SetDataArray(pItem->RawData.RawValues,
                 {Variant(z.DaylightNow ? z.DaylightName : z.StandardName), Variant(qint32(z.Bias)),
                  Variant(qint32(z.StandardBias)), Variant(qint32(z.DaylightBias)),
                  Variant(qint32(z.DaylightNow ? z.DaylightBias : z.StandardBias))},
                 false);
}
