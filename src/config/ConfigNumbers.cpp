/*
 * Converts configuration text to integers, colours and booleans. One digit scanner reads blanks, a
 * sign, a prefix and digits under an overflow bound. The 32-bit and 64-bit parsers then apply
 * their own range and wrap rules to its result, and the colour and boolean parsers build on the
 * 32-bit one.
 */
#include "config/ConfigNumbers.h"

#include "config/TextMatch.h"
#include "core/Colors.h"

namespace {
// Returns -1 for any character that is not a hexadecimal digit, which ends the parse as a failure.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

namespace {

// The digits of a configuration integer: blanks, a sign, then decimal digits or "$"/"0x" and
// hexadecimal digits. `limit` bounds the magnitude of a decimal value and the raw value of a
// hexadecimal one (which the caller may read as a negative number of its width).
bool ParseConfigDigits(const QString &text, quint64 limit, quint64 *magnitude, bool *negative, bool *hex)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    *negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        *negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    *hex = false;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        *hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') && AsciiLower(text.at(i + 1).unicode()) == u'x') {
        *hex = true;
        i += 2;
    }
    // Empty text, and a sign or prefix with no digits after it, fail.
    if (i >= n)
        return false;
    const quint64 base = *hex ? 16 : 10;
    quint64 acc = 0;
    for (; i < n; ++i) {
        // In decimal only ASCII digits count; isDigit alone would also accept digits of other
        // scripts.
        const int d = *hex ? HexDigit(text.at(i)) : (text.at(i).isDigit() && text.at(i).unicode() < 128 ? text.at(i).unicode() - u'0' : -1);
        if (d < 0)
            return false;
        // Checks for overflow before multiplying: acc*base+d fits exactly when acc <=
        // (limit-d)/base. With limit 0xFFFFFFFF, acc 0x0FFFFFFF and digit F, (0xFFFFFFFF-15)/16 is
        // 0x0FFFFFFF, so the value becomes 0xFFFFFFFF; one more digit fails.
        if (acc > (limit - quint64(d)) / base)
            return false;
        acc = acc * base + quint64(d);
    }
    *magnitude = acc;
    return true;
}

} // namespace

bool ParseConfigInt(const QString &text, qint32 *value)
{
    quint64 acc = 0;
    bool negative = false;
    bool hex = false;
    if (!ParseConfigDigits(text, 0xffffffffULL, &acc, &negative, &hex))
        return false;
    qint64 v;
    if (hex) {
        // A hexadecimal value is read as 32 raw bits, so "$FFFFFFFF" gives -1; a minus sign then
        // negates it, so "-$1" also gives -1.
        v = qint64(qint32(quint32(acc)));
    } else {
        // A decimal magnitude of 2147483648 is accepted only with a minus sign, giving the
        // smallest 32-bit value.
        if (acc > (negative ? 0x80000000ULL : 0x7fffffffULL))
            return false;
        v = qint64(acc);
    }
    if (negative)
        v = -v;
    if (value)
        *value = qint32(v);
    return true;
}

bool ParseConfigInt64(const QString &text, qint64 *value)
{
    quint64 acc = 0;
    bool negative = false;
    bool hex = false;
    if (!ParseConfigDigits(text, ~0ULL, &acc, &negative, &hex))
        return false;
    quint64 bits = acc;
    // A hexadecimal value keeps all 64 raw bits; only a decimal value is range-checked.
    if (!hex && acc > (negative ? 0x8000000000000000ULL : 0x7fffffffffffffffULL))
        return false;
    // Negation in unsigned arithmetic: the smallest value has no positive counterpart.
    if (negative)
        bits = ~bits + 1;
    if (value)
        *value = qint64(bits);
    return true;
}

qint32 ConfigIntDef(const QString &text, qint32 def)
{
    qint32 v = def;
    return ParseConfigInt(text, &v) ? v : def;
}

bool ParseConfigColor(const QString &text, qint32 *value)
{
    // The text is passed through HtmlColorToBgr, and its result is parsed as hexadecimal under the
    // 32-bit rules.
    return ParseConfigInt(QLatin1Char('$') + HtmlColorToBgr(text), value);
}

bool ParseConfigBool(const QString &text, bool *value)
{
    const QString t = text.trimmed();
    // The words are matched after trimming. Anything else must be a whole integer, with nonzero
    // meaning true: "2" is true and "yes" fails.
    if (AsciiEquals(t, u"true")) {
        *value = true;
        return true;
    }
    if (AsciiEquals(t, u"false")) {
        *value = false;
        return true;
    }
    qint32 v = 0;
    if (!ParseConfigInt(t, &v))
        return false;
    *value = v != 0;
    return true;
}
