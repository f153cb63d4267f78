/*
 * Converts between QDateTime and TDateTime, a double counting days from 30 December 1899 with the
 * time of day as its fraction, and formats such values as the locale's short date followed by its
 * long time with the time-zone field removed.
 */
#include "core/DateTime.h"

#include "core/Variant.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
}

TDateTime DateTimeFromQDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    const double days = double(kEpoch.daysTo(d));
    // For example 31 December 1899 at 06:00 gives 1 + 0.25 = 1.25, and 29 December 1899 at 06:00
    // gives -1 - 0.25 = -1.25.
    const double frac = double(t.msecsSinceStartOfDay()) / 86400000.0;
    // Days before the epoch keep the time of day as a positive fraction of the negative day.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime QDateTimeFromDateTime(TDateTime value)
{
    const double whole = std::trunc(value);
    qint64 days = 0;
    // A whole part that does not fit a 64-bit integer yields a null QDateTime.
    if (!WholeDoubleToInt64(whole, &days))
        return {};
    // fabs takes away the sign, so -1.25 becomes day -1 at 06:00, the reverse of the rule used
    // when converting.
    const double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    QDate d = kEpoch.addDays(days);
    // Rounding a fraction just below 1 can reach a full day; it is carried into the next date, so
    // the time stays below 86400000 ms.
    if (ms >= 86400000) {
        ms -= 86400000;
        d = d.addDays(1);
    }
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime NowDateTime()
{
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

QString LongTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    out.reserve(format.size());
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Text between quotes is copied as it is, so a literal 't' inside quotes is kept.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            // The zone field and the blanks that set it apart.
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            // For example "HH:mm:ss t" becomes "HH:mm:ss".
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

QString LongTimeText(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, LongTimeFormat(locale));
}

QString DateTimeText(TDateTime value, const QLocale &locale)
{
    const QDateTime dt = QDateTimeFromDateTime(value);
    return locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') + LongTimeText(dt.time(), locale);
}
