#pragma once

#include <QDateTime>

// TDateTime: local date-time as days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

TDateTime DateTimeFromQDateTime(const QDateTime &dt);
QDateTime QDateTimeFromDateTime(TDateTime value);
TDateTime NowDateTime();
// Days between 1899-12-30 and 1970-01-01.
constexpr double UnixEpochDays = 25569.0;
