#pragma once

#include "core/DateTime.h"

#include <QtGlobal>

// Seconds since 1970-01-01 00:00:00 of the given UTC fields, as an unsigned 32-bit number.
// Throws std::range_error for a year before 1970 or a month outside 1-12, and
// std::overflow_error for day 0, too many days or a result beyond 32 bits.
quint32 UnixSeconds(int year, int month, int day, int hour, int minute, int second);
// The local date-time of a Unix time, with the zone offset in force at that instant.
TDateTime UnixToLocalDateTime(qint64 seconds);
