#pragma once

#include "core/ItemModel.h"

// The whole expansion of a template for one row, in order: named placeholders, numbered
// placeholders, user variables, escapes, expressions.
QString ExpandTemplate(const QString &tmpl, const TStringArray &titles, TVarArray &row, const QString &regex,
                       const QString &regexr);
