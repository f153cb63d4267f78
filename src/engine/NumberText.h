#pragma once

#include <QLocale>
#include <QString>

// Number-to-text conversions of the display templates. They never go through printf, whose
// decimal point follows the C library's locale; the separators come from the QLocale given.

// Fixed-point with `decimals` decimals, padded on the left with spaces to `width` characters;
// `thousands` inserts the locale's group separator. Nothing is cut.
QString FormatFixed(double value, int width, int decimals, bool thousands, const QLocale &locale);
// An integer of at least `minDigits` digits, zero-padded after the sign.
QString FormatIntegerDigits(qint64 value, int minDigits);
// Upper-case hexadecimal of at least `minDigits` digits, zero-padded; negative values show
// their 64-bit two's complement.
QString FormatHexDigits(qint64 value, int minDigits);
// The pattern "0.######################": 15 significant digits, at most 22 decimals,
// trailing zeros dropped, no exponent, no group separator.
QString FormatFloatPattern(double value, const QLocale &locale);
// The general format: `precision` significant digits, trailing zeros dropped; an exponent
// ("1.5E20", "1E-7") when the decimal exponent reaches the precision or is below -5.
QString FormatFloatGeneral(double value, int precision, const QLocale &locale);
// A currency amount given as value * 10000: up to four decimals, trailing zeros dropped.
QString FormatCurrency(qint64 scaled, const QLocale &locale);
