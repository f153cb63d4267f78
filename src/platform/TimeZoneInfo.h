#pragma once

#include <QString>

#include <ctime>

// The local time zone in the terms of the TIMEZONE item: biases in minutes with the sign
// convention UTC = local time + bias.
struct TTimeZoneInfo
{
    QString StandardName; // abbreviation in standard time, e.g. "CET"
    QString DaylightName; // abbreviation in daylight time; the standard one when the zone has none
    int Bias = 0;         // minus the standard UTC offset
    int StandardBias = 0; // always 0: the standard offset is the base
    int DaylightBias = 0; // minus the extra offset of daylight time (-60 for one hour), 0 without
    bool HasDaylight = false;
    bool DaylightNow = false;
};

// Reads the zone in force (tzset, then localtime_r at `now` and at the first of each month of
// that year to find both the standard and the daylight offsets).
TTimeZoneInfo ReadTimeZoneInfo(time_t now = ::time(nullptr));
