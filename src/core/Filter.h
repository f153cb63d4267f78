#pragma once

#include <QString>

// The include/exclude filter of list items: terms start with "+" (include) or "-" (exclude);
// 1 keeps the value, 0 or -1 drops it.
int MatchFilter(const QString &value, const QString &filter);
