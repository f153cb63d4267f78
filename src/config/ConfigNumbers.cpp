#include "config/ConfigNumbers.h"

#include "config/TextMatch.h"
#include "core/Colors.h"

namespace {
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

bool ParseConfigInt(const QString &text, qint32 *value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') && AsciiLower(text.at(i + 1).unicode()) == u'x') {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    quint64 acc = 0;
    for (; i < n; ++i) {
        const int d = hex ? HexDigit(text.at(i)) : (text.at(i).isDigit() && text.at(i).unicode() < 128 ? text.at(i).unicode() - u'0' : -1);
        if (d < 0)
            return false;
        acc = acc * (hex ? 16 : 10) + quint64(d);
        if (acc > 0xffffffffULL)
            return false;
    }
    qint64 v;
    if (hex) {
        v = qint64(qint32(quint32(acc)));
    } else {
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

qint32 ConfigIntDef(const QString &text, qint32 def)
{
    qint32 v = def;
    return ParseConfigInt(text, &v) ? v : def;
}

bool ParseConfigColor(const QString &text, qint32 *value)
{
    return ParseConfigInt(QLatin1Char('$') + HtmlColorToBgr(text), value);
}

bool ParseConfigBool(const QString &text, bool *value)
{
    const QString t = text.trimmed();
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
