/*
 * Converts between calendar fields and Unix seconds. UnixSeconds counts whole days since 1970 with
 * the Gregorian leap rules, adds the days before the month and within it, then the time of day,
 * and checks the result against 32 bits. UnixToLocalDateTime shifts the seconds by the zone offset
 * of that instant, then turns them into days after UnixEpochDays.
 */
#include "core/UnixTime.h"

#include <stdexcept>
#include <time.h>

namespace {
bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
} // namespace

quint32 UnixSeconds(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1970 || month < 1 || month > 12)
        throw std::range_error("UnixSeconds: year or month out of range");
    // Example for 1972-03-01 00:00:00: 2 * 365 = 730 days, and 1970 and 1971 add no leap day.
    // March of a leap year adds 60, and day 1 adds 0. That gives 790 days, which is 68256000
    // seconds.
    quint64 days = quint64(year - 1970) * 365;
    for (int y = 1970; y < year; ++y)
        days += IsLeap(y) ? 1 : 0;
    if (day == 0 || days >= 49711)
        throw std::overflow_error("UnixSeconds: date out of range");
    static const int normal[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static const int leap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    days += quint64((IsLeap(year) ? leap : normal)[month - 1]);
    days += quint64(qint64(day) - 1);
    const qint64 total = qint64(days) * 86400 + qint64(hour) * 3600 + qint64(minute) * 60 + qint64(second);
    if (total < 0 || total > qint64(0xffffffffLL))
        throw std::overflow_error("UnixSeconds: result does not fit 32 bits");
    return quint32(total);
}

TDateTime UnixToLocalDateTime(qint64 seconds)
{
    // The zone offset (half hours included) and daylight state of that very instant.
    const time_t t = time_t(seconds);
    struct tm local;
    long offset = 0;
    // If localtime_r fails, the offset stays 0 and the result is UTC.
    if (localtime_r(&t, &local))
        offset = local.tm_gmtoff;
    return UnixEpochDays + double(seconds + offset) / 86400.0;
}
