/*
 * Builds and splits CIM datetime texts: a QDateTime becomes one 25-character text, and such a text
 * splits back into eight parts whose column names CimDateTimePartNames gives in the same order.
 */
#include "providers/CimDateTime.h"

#include <cstdio>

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
    // Example: 123 ms with extraMicroseconds 456 gives 123456; extra values outside 0..999 are
    // clamped first.
    const int micro = t.msec() * 1000 + qBound(0, extraMicroseconds, 999);
    // Seconds from UTC become whole minutes: an offset of -5 hours gives -300, printed as '-' and
    // 300.
    const int offset = time.offsetFromUtc() / 60;
    // Formatted directly: a process listing makes one of these per process.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%06d%c%03d", d.year(), d.month(), d.day(),
                                t.hour(), t.minute(), t.second(), micro, offset < 0 ? '-' : '+', std::abs(offset));
    // snprintf returns the length it wanted to write, so the count is clamped to what the buffer
    // holds.
    return QString::fromLatin1(text, qBound(0, n, int(sizeof text) - 1));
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
    // Position 14 holds the '.' and is skipped; the six microsecond digits start at 15, and the
    // offset keeps its sign at 21.
    return {Variant(DigitsAt(s, 0, 4)),  Variant(DigitsAt(s, 4, 2)),  Variant(DigitsAt(s, 6, 2)),
            Variant(DigitsAt(s, 8, 2)),  Variant(DigitsAt(s, 10, 2)), Variant(DigitsAt(s, 12, 2)),
            Variant(DigitsAt(s, 15, 6)), Variant(s.mid(21, 4))};
}
