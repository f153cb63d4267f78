#pragma once

#include <QDateTime>
#include <QLocale>

// TDateTime: local date-time as days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

TDateTime DateTimeFromQDateTime(const QDateTime &dt);
QDateTime QDateTimeFromDateTime(TDateTime value);
TDateTime NowDateTime();
// Days between 1899-12-30 and 1970-01-01.
constexpr double UnixEpochDays = 25569.0;

// The locale's long time form without its time-zone field: a bare time of day names no zone, and a
// shifted clock (an offset, another moment's daylight state) must not borrow the current one.
QString LongTimeFormat(const QLocale &locale);
// A time of day in that form.
QString LongTimeText(const QTime &time, const QLocale &locale);
// A date-time as the items show one: the locale's short date, a blank and its long time.
QString DateTimeText(TDateTime value, const QLocale &locale = QLocale::system());
