#pragma once

#include "core/ItemModel.h"

#include <ctime>

// The calendar fields of one moment, as the date items show them.
struct TLocalFields
{
    int Year = 0;
    int Month = 0;  // 1-12
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Msec = 0;
    int DayOfWeek = 0; // 1 = Sunday ... 7 = Saturday
};

// The fields of a broken-down time.
TLocalFields FieldsFromTm(const struct tm &t, int msec = 0);

// The value names of DATETIME, BOOTTIME and LOADTIME.
QStringList DateTimeTitles();
// The twelve values of those items for the given fields; `unix` is value 8.
TVarArray DateTimeValues(const TLocalFields &f, const Variant &unix);

// DATETIME ("offset": minutes east of UTC, absent for the system time zone).
void GetDateTime(PConfigItem pItem);
// BOOTTIME: the moment of system start, now (UTC) less the time since start, shown local.
void GetBootTime(PConfigItem pItem);
void GetUpTime(PConfigItem pItem);
// LOADTIME: when the program was loaded.
void GetLoadTime(PConfigItem pItem);
void GetTimeZone(PConfigItem pItem);

// Records the load time; the first call wins (program start).
void CaptureLoadTime();
