#include "providers/CimDateTime.h"

#include <QTime>

#include <cstdlib>

namespace {

constexpr int kCimDateTimeLength = 25;

// Digits at [from, from + count) as a number; 0 when any of them is not a digit.
qint32 DigitsAt(const QString &text, int from, int count)
{
    qint32 value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString CimDateTimeText(const QDateTime &time, int extraMicroseconds)
{
    if (!time.isValid())
        return {};
    const QDate d = time.date();
    const QTime t = time.time();
    if (d.year() < 0 || d.year() > 9999)
        return {};
    const int micro = t.msec() * 1000 + qBound(0, extraMicroseconds, 999);
    const int offset = time.offsetFromUtc() / 60;
    return QStringLiteral("%1%2%3%4%5%6.%7%8%9")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(micro, 6, 10, QLatin1Char('0'))
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(std::abs(offset), 3, 10, QLatin1Char('0'));
}

QStringList CimDateTimePartNames(const QString &property)
{
    static const char *const suffixes[] = {"_year",   "_month",  "_day",     "_hour",
                                           "_minute", "_second", "_msecond", "_utcoffset"};
    QStringList names;
    for (const char *s : suffixes)
        names << property + QLatin1String(s);
    return names;
}

TVarArray CimDateTimeParts(const Variant &value)
{
    if (!value.isString() || value.stringRef().size() != kCimDateTimeLength)
        return TVarArray(8);
    const QString &s = value.stringRef();
    return {Variant(DigitsAt(s, 0, 4)),  Variant(DigitsAt(s, 4, 2)),  Variant(DigitsAt(s, 6, 2)),
            Variant(DigitsAt(s, 8, 2)),  Variant(DigitsAt(s, 10, 2)), Variant(DigitsAt(s, 12, 2)),
            Variant(DigitsAt(s, 15, 6)), Variant(s.mid(21, 4))};
}
