#pragma once

#include "core/Variant.h"

#include <QString>

// Replaces the numbered placeholders %1..%N of `text` by the values of `row` (the last
// number first, so %12 is not taken for %1 followed by 2), with the unit and fixed-point
// format specifications "[w.pX]" (X one of b k m g t, B K M G T, f). The drive and network
// providers build their list texts with it; it covers the forms those texts use.
QString ExpandNumberedValues(const QString &text, const TVarArray &row);
