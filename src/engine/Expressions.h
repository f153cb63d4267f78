#pragma once

#include <QString>

// Expands the expressions of a text. First every group {{{...}}}: its inside is expanded and
// the group vanishes when the result holds the "null-result" text. Then every {{expr}}: a
// user-function call ("name:arg:arg") is expanded, the expression evaluated, and the result
// written like a placeholder value (a format spec in square brackets may follow "}}"); a
// failed evaluation shows the "null-result" text. Unmatched braces stay.
QString EvaluateExpressions(const QString &text);

// ReplaceUserVariables, EvaluateExpressions, then the text read as an integer; `def` when it
// is none.
int EvalInt(const QString &text, int def);
