#pragma once

#include <QString>

// Whole-text integer conversion of configuration values: optional leading blanks, an optional
// sign, decimal digits or a "$"/"0x" prefix with hexadecimal digits; nothing may follow.
// Decimal values must fit 32 bits; hexadecimal values up to FFFFFFFF wrap to negative ones.
bool ParseConfigInt(const QString &text, qint32 *value);
qint32 ConfigIntDef(const QString &text, qint32 def);
// The same rules for 64-bit values (hexadecimal values up to 16 digits wrap to negative ones).
bool ParseConfigInt64(const QString &text, qint64 *value);

// Colour value as written in a configuration: "#RRGGBB" or hexadecimal BGR digits. False when
// the text does not convert; `value` is then unchanged.
bool ParseConfigColor(const QString &text, qint32 *value);

// Boolean option value: "true"/"false" in any case, or an integer where 0 is false. False when
// the text is neither; `value` is then unchanged.
bool ParseConfigBool(const QString &text, bool *value);
