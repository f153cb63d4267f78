/*
 * Runs the five expansion steps in a fixed order, each on the previous step's result. Text
 * produced by an earlier step is therefore expanded again by the later ones.
 */
#include "engine/TemplateChain.h"

#include "engine/Escapes.h"
#include "engine/Expressions.h"
#include "engine/Placeholders.h"
#include "engine/UserVariables.h"

QString ExpandTemplate(const QString &tmpl, const TStringArray &titles, TVarArray &row, const QString &regex,
                       const QString &regexr)
{
    QString s = WmiReplaceValues(tmpl, titles, row, regex, regexr);
    s = ReplaceValues(s, row, regex, regexr);
    s = ReplaceUserVariables(s);
    s = ExpandEscapes(s);
    return EvaluateExpressions(s);
}
