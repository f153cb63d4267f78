/*
 * Decides whether a comparison word holds between two texts. The four contains words test for a
 * substring, with or without case. Each of the twelve relation words compares as numbers when both
 * sides read as numbers under the locale's rules, and as text otherwise. Holds then turns the
 * relation and an ordering sign into the answer.
 */
#include "engine/CompareValues.h"

#include "core/Variant.h"

#include <QLocale>

namespace {

enum TRelation { relEq, relNe, relGt, relLt, relGe, relLe };

// True when the relation fits the ordering sign: negative means left below right, zero means
// equal, positive means left above right.
bool Holds(TRelation rel, int order)
{
    switch (rel) {
    case relEq: return order == 0;
    case relNe: return order != 0;
    case relGt: return order > 0;
    case relLt: return order < 0;
    case relGe: return order >= 0;
    case relLe: return order <= 0;
    }
    // Reached only for a value outside the enum.
    return false;
}

int Sign(int v)
{
    // Folds any ordering to -1, 0 or 1: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
    return (v > 0) - (v < 0);
}

} // namespace

bool CompareValues(const QString &value1, const QString &value2, const QString &comp)
{
    if (comp == QLatin1String("contains"))
        return value1.contains(value2, Qt::CaseInsensitive);
    if (comp == QLatin1String("ccontains"))
        return value1.contains(value2, Qt::CaseSensitive);
    if (comp == QLatin1String("notcontains"))
        return !value1.contains(value2, Qt::CaseInsensitive);
    if (comp == QLatin1String("cnotcontains"))
        return !value1.contains(value2, Qt::CaseSensitive);

    static const struct
    {
        const char *word;
        TRelation rel;
        // For eq and ne this picks a case-insensitive compare. For the ordering words it picks a
        // code-by-code compare of the lower-cased texts.
        bool c;
    } words[] = {
        {"eq", relEq, false}, {"ceq", relEq, true}, {"ne", relNe, false}, {"cne", relNe, true},
        {"gt", relGt, false}, {"cgt", relGt, true}, {"lt", relLt, false}, {"clt", relLt, true},
        {"ge", relGe, false}, {"cge", relGe, true}, {"le", relLe, false}, {"cle", relLe, true},
    };
    // Word matching is exact and case-sensitive, so "EQ" matches no entry and falls through to
    // false.
    for (const auto &w : words) {
        if (comp != QLatin1String(w.word))
            continue;
        const QLocale locale;
        bool ok1 = false, ok2 = false;
        const double n1 = ParseLocaleDouble(value1, &ok1, locale);
        const double n2 = ParseLocaleDouble(value2, &ok2, locale);
        // Numbers win over text. "10" gt "9" is true here (10 > 9), while as text "10" sorts
        // before "9".
        if (ok1 && ok2)
            return Holds(w.rel, n1 < n2 ? -1 : (n1 > n2 ? 1 : 0));
        int order;
        if (w.rel == relEq || w.rel == relNe)
            order = QString::compare(value1, value2, w.c ? Qt::CaseInsensitive : Qt::CaseSensitive);
        else if (w.c)
            order = QString::compare(value1.toLower(), value2.toLower(), Qt::CaseSensitive);
        else
            order = QString::localeAwareCompare(value1, value2);
        return Holds(w.rel, Sign(order));
    }
    return false;
}
