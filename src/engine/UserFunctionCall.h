#pragma once

#include <QString>

// Expands a call of a user function of the [functions] section, written as the name followed
// by its arguments, each introduced by a colon ("pct:3:4"): the body with "%1", "%2", ... (the
// first occurrence of each) replaced by the arguments. A text without a colon, or naming no
// function, comes back unchanged (the latter logged).
QString ReplaceUserFunction(const QString &text);
