/*
 * Thin wrappers over the expansion steps. A row template expands against the item's column titles,
 * and a plain text passes through user variables and then expressions. Empty input returns empty.
 */
#include "engine/Expansion.h"

#include "engine/Expressions.h"
#include "engine/TemplateChain.h"
#include "engine/UserVariables.h"

QString ExpandChain(const TConfigItem &item, const QString &tmpl, TVarArray &row, const QString &regex,
                    const QString &regexr)
{
    if (tmpl.isEmpty())
        return QString();
    return ExpandTemplate(tmpl, item.RawData.Titles, row, regex, regexr);
}

QString ExpandVariablesAndExpressions(const QString &text)
{
    if (text.isEmpty())
        return text;
    return EvaluateExpressions(ReplaceUserVariables(text));
}
