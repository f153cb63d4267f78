/*
 * Case-insensitive comparisons that fold only ASCII A to Z, one UTF-16 unit at a time, so folding
 * never changes a length or a position. AsciiIndexOf scans with AsciiEqualsAt, and AsciiStartsWith
 * builds on AsciiEquals.
 */
#include "config/TextMatch.h"

char16_t AsciiLower(char16_t c)
{
    // Adding 32 turns 'A' (65) into 'a' (97); every other unit, including non-ASCII letters,
    // passes through unchanged.
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool AsciiEqualsAt(const QString &text, qsizetype pos, QStringView needle)
{
    // A negative position, or a needle that would run past the end, gives false before anything is
    // read.
    if (pos < 0 || pos + needle.size() > text.size())
        return false;
    const QChar *t = text.constData() + pos;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (AsciiLower(t[i].unicode()) != AsciiLower(needle[i].unicode()))
            return false;
    }
    return true;
}

bool AsciiEquals(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

bool AsciiStartsWith(QStringView text, QStringView prefix)
{
    return text.size() >= prefix.size() && AsciiEquals(text.left(prefix.size()), prefix);
}

qsizetype AsciiIndexOf(const QString &text, QStringView needle, qsizetype from)
{
    // An empty needle matches at `from` itself when that is within the text or at its end: from 5
    // in a 5-character text gives 5.
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    // `last` is the final start at which the needle still fits; it is negative when the needle is
    // longer than the text, and then the loop never runs.
    const qsizetype last = text.size() - needle.size();
    for (qsizetype i = qMax<qsizetype>(from, 0); i <= last; ++i) {
        if (AsciiEqualsAt(text, i, needle))
            return i;
    }
    return -1;
}
