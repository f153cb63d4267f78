/*
 * Splits the filter into terms at each '+' or '-' after its first character. The last term whose
 * text occurs in the value, ignoring case, decides the result.
 */
#include "core/Filter.h"

#include <QList>

int MatchFilter(const QString &value, const QString &filter)
{
    QList<QString> terms;
    QString rest = filter;
    while (!rest.isEmpty()) {
        qsizetype next = -1;
        for (qsizetype i = 1; i < rest.size(); ++i) {
            if (rest.at(i) == QLatin1Char('+') || rest.at(i) == QLatin1Char('-')) {
                next = i;
                break;
            }
        }
        if (next < 0) {
            terms << rest;
            break;
        }
        terms << rest.left(next);
        rest = rest.mid(next);
    }

    int includes = 0;
    int excludes = 0;
    for (const QString &t : terms) {
        if (t.startsWith(QLatin1Char('+')))
            ++includes;
        else if (t.startsWith(QLatin1Char('-')))
            ++excludes;
    }
    // Result when no term matches: only excludes keeps the value (1), only includes drops it (-1),
    // and both give 0. Example: "+ab-c" against "xc" starts at 0, then "-c" matches and gives -1.
    int result = includes == 0 ? 1 : (excludes == 0 ? -1 : 0);

    const QString lowerValue = value.toLower();
    for (const QString &t : terms) {
        const QString pattern = t.mid(1).toLower();
        if (pattern.isEmpty() || !lowerValue.contains(pattern))
            continue;
        if (t.startsWith(QLatin1Char('+')))
            result = 1;
        else if (t.startsWith(QLatin1Char('-')))
            result = -1;
    }
    return result;
}
