#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The argument words of a command item's "parameters": blanks separate words; '...' and
// "..." quote (blanks included, an empty pair makes an empty word); outside quotes a backslash
// takes the next character as it is, inside double quotes only a quote or a backslash (any
// other backslash stays). No shell, no globbing, no $-expansion.
// False, with *error, for a quote left open.
bool SplitArgumentWords(const QString &text, QStringList &words, QString *error = nullptr);

// A command's output bytes as text. Code page below 0: UTF-16LE when the bytes say so (a
// byte-order mark, or zero bytes in most odd places), otherwise the locale's charset. Code
// page 0: the locale's charset. Any other: that Windows code page (65001 UTF-8, 1200/1201
// UTF-16, 1250-1258, 437, 850, 932, 936, ...) through iconv, a UTF-8 byte-order mark dropped.
// A code page that cannot be converted gives the locale's reading and *error.
QString DecodeCommandOutput(const QByteArray &bytes, int codePage, QString *error = nullptr);
