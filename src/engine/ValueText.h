#pragma once

#include "core/Variant.h"

#include <QLocale>
#include <QString>

// The general value-to-text conversion of the templates: integers in decimal; a double with up
// to 15 significant digits and a single with up to 7 (locale decimal separator); currency with
// up to four decimals; booleans "True"/"False"; date-times as the locale's short date and long
// time; strings as they are; empty and null as empty text.
QString ValueToText(const Variant &value, const QLocale &locale = QLocale());
