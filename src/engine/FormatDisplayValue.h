#pragma once

#include "core/Variant.h"

#include <QString>

#include <stdexcept>

// A value that a format specification cannot convert (a day number outside 1..7, a text that
// is not a number for "x" or "a", an integer out of range).
class TFormatError : public std::runtime_error
{
public:
    explicit TFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Converts one value by one format specification (the text between "[" and "]" after a
// placeholder). The value comes back unchanged when no rule applies. Throws TFormatError when
// a conversion cannot be done; errors inside "b:" and "bit:" give the "error" text instead.
Variant FormatDisplayValue(const QString &spec, const Variant &value);
