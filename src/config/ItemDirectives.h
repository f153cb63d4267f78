#pragma once

#include <QString>

struct TLayoutState;

// Applies the directive `keyword` (upper case) with its value; false when the keyword is no
// directive. A directive other than BEGIN-ONLOAD and END-ONLOAD is ignored while the skip
// counter is above 0 (and counts it down).
bool ApplyDirective(const QString &keyword, const QString &value, TLayoutState &state);
