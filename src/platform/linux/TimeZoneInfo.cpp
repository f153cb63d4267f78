/*
 * Describes the local time zone as offsets in minutes west of UTC, plus standard and daylight
 * names, found by probing dates of the current year through localtime.
 */
#include "platform/TimeZoneInfo.h"

#include <time.h>

// tzset runs first, so a changed TZ variable or zone file counts for the conversions below.
TTimeZoneInfo ReadTimeZoneInfo(time_t now)
{
    ::tzset();
    TTimeZoneInfo z;
    struct tm nowTm = {};
    // If now cannot be converted, the default TTimeZoneInfo is returned.
    if (!::localtime_r(&now, &nowTm))
        return z;
    z.DaylightNow = nowTm.tm_isdst > 0;

    bool haveStd = false, haveDst = false;
    long stdOffset = 0, dstOffset = 0;
    auto take = [&](const struct tm &t) {
        // Only the first standard result and the first daylight result are kept.
        if (t.tm_isdst > 0 && !haveDst) {
            haveDst = true;
            dstOffset = t.tm_gmtoff;
            z.DaylightName = QString::fromLocal8Bit(t.tm_zone ? t.tm_zone : "");
        } else if (t.tm_isdst == 0 && !haveStd) {
            haveStd = true;
            stdOffset = t.tm_gmtoff;
            z.StandardName = QString::fromLocal8Bit(t.tm_zone ? t.tm_zone : "");
        }
    };
    take(nowTm);
    // Both halves of the year: the first of every month at noon, local time.
    for (int month = 0; month < 12 && !(haveStd && haveDst); ++month) {
        struct tm probe = {};
        probe.tm_year = nowTm.tm_year;
        probe.tm_mon = month;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        const time_t t = ::mktime(&probe);
        struct tm local = {};
        if (t != time_t(-1) && ::localtime_r(&t, &local))
            take(local);
    }
    if (!haveStd) {
        // A zone in permanent daylight time: its offset is the only one there is.
        stdOffset = dstOffset;
        z.StandardName = z.DaylightName;
    }
    // Bias is the minutes to add to local time to reach UTC. A zone at UTC+1 (gmtoff 3600) gets
    // -60, and its daylight half at 7200 gets a DaylightBias of a further -60.
    z.Bias = int(-stdOffset / 60);
    z.StandardBias = 0;
    z.HasDaylight = haveDst && haveStd;
    if (z.HasDaylight) {
        z.DaylightBias = int(-(dstOffset - stdOffset) / 60);
    } else {
        z.DaylightBias = 0;
        z.DaylightName = z.StandardName;
    }
    return z;
}
