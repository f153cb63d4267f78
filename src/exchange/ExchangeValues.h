#pragma once

#include "core/Variant.h"

// Values as they travel between instances: text that reads the same on every machine,
// whatever its regional settings (C-locale numbers, ISO 8601 date-times).

// The exchange text of a value; empty for empty and null values.
QString ExchangeText(const Variant &value);

// Converts exchange text back to a value of the given type code. Text written by an instance
// that used its regional format is accepted as well. A text that does not convert, or an
// unknown type code, gives the text itself as a string value and `ok` false.
Variant ExchangeValue(const QString &text, quint16 typeCode, bool *ok = nullptr);
