#pragma once

#include "core/Variant.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// CIM datetime texts: yyyymmddHHMMSS.ffffff followed by a sign and three digits of offset from
// UTC in minutes, 25 characters in all.

// The text of `time` in its own offset from UTC (hand in a local time for the local offset).
// Microseconds beyond the milliseconds QDateTime keeps are given in `extraMicroseconds`
// (0..999). An invalid time gives empty text.
QString CimDateTimeText(const QDateTime &time, int extraMicroseconds = 0);

// The names of the eight parts that follow a datetime property in a row: `property` followed
// by "_year", "_month", "_day", "_hour", "_minute", "_second", "_msecond", "_utcoffset".
QStringList CimDateTimePartNames(const QString &property);

// The eight parts of a datetime value: year, month, day, hour, minute, second and
// microseconds as integers (characters that are not digits give 0) and the offset as its
// four characters of text. A value that is not a 25-character text (null, empty, anything
// else) gives eight empty values, never the parts of another property.
TVarArray CimDateTimeParts(const Variant &value);
