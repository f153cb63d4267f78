#pragma once

#include <QString>

// Case-insensitive matching that folds ASCII letters only, on the original text, so that a
// match position in the folded text is always the same position in the original.
char16_t AsciiLower(char16_t c);
bool AsciiEqualsAt(const QString &text, qsizetype pos, QStringView needle);
bool AsciiEquals(QStringView a, QStringView b);
bool AsciiStartsWith(QStringView text, QStringView prefix);
// Index of the first match of `needle` at or after `from`; -1 when there is none.
qsizetype AsciiIndexOf(const QString &text, QStringView needle, qsizetype from = 0);
