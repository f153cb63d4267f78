/*
 * Converts colours between the configuration's text forms and packed 32-bit values, reordering
 * "#RRGGBB" to BGR before the hexadecimal parse.
 */
#include "core/Colors.h"

QString HtmlColorToBgr(const QString &text)
{
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return text;
    // For example "#112233" becomes "33" + "22" + "11", that is "332211".
    return text.mid(5, 2) + text.mid(3, 2) + text.mid(1, 2);
}

QString ColorTripletText(qint32 colour)
{
    const quint32 c = quint32(colour);
    // Each byte is written in decimal and padded to two digits: 0x0A0B0C gives "101112".
    return QStringLiteral("%1%2%3")
        .arg((c >> 16) & 0xff, 2, 10, QLatin1Char('0'))
        .arg((c >> 8) & 0xff, 2, 10, QLatin1Char('0'))
        .arg(c & 0xff, 2, 10, QLatin1Char('0'));
}

qint32 ParseBgrColor(const QString &text, bool *ok)
{
    QString t = HtmlColorToBgr(text.trimmed());
    if (t.startsWith(QLatin1Char('$')))
        t = t.mid(1);
    bool good = !t.isEmpty();
    const qint64 v = good ? t.toLongLong(&good, 16) : 0;
    // A leading "$" has already been dropped; text that is empty, not hexadecimal, or outside 0 to
    // 0xffffffff fails and yields 0.
    if (good && (v < 0 || v > 0xffffffffLL))
        good = false;
    if (ok)
        *ok = good;
    return good ? qint32(quint32(v)) : 0;
}
