#pragma once

#include "core/ItemModel.h"

// The expansion chain a display template goes through for one row of an item:
// named and WMI-style placeholders, numbered placeholders, user variables and functions,
// escapes, and double-brace expressions.
struct TExpandSteps
{
    bool Escapes = true;
    bool UseRegex = true; // apply the item's "regex"/"regexr" to values
};

// Empty and null values of `row` are replaced in the row itself by the "null-result" text.
QString ExpandChain(const TConfigItem &item, const QString &tmpl, TVarArray &row, const QString &regex,
                    const QString &regexr, const TExpandSteps &steps = {});
// Only user variables, functions and expressions (colours, alarm colours).
QString ExpandVariablesAndExpressions(const QString &text);
// Stores the user variables carried by an item's joined value text (the "set" option).
void StoreUserVariables(const TConfigItem &item, const QString &joined);
