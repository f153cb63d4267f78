#pragma once

#include "core/ItemModel.h"

// The expansion chain a display template goes through for one row of an item: named and
// WMI-style placeholders, numbered placeholders, user variables and functions, escapes, and
// double-brace expressions. Empty and null values of `row` are replaced in the row itself by
// the "null-result" text.
QString ExpandChain(const TConfigItem &item, const QString &tmpl, TVarArray &row, const QString &regex,
                    const QString &regexr);
// Only user variables, functions and expressions (colours, alarm values and colours).
QString ExpandVariablesAndExpressions(const QString &text);
