#include "engine/Expansion.h"

#include "engine/Escapes.h"
#include "engine/Expressions.h"
#include "engine/Placeholders.h"
#include "engine/SetVariables.h"
#include "engine/TemplateChain.h"
#include "engine/UserVariables.h"

QString ExpandChain(const TConfigItem &item, const QString &tmpl, TVarArray &row, const QString &regex,
                    const QString &regexr, const TExpandSteps &steps)
{
    if (tmpl.isEmpty())
        return QString();
    TVarArray &r = row;
    const QString re = steps.UseRegex ? regex : QString();
    const QString rr = steps.UseRegex ? regexr : QString();
    if (steps.Escapes)
        return ExpandTemplate(tmpl, item.RawData.Titles, r, re, rr);
    QString t = WmiReplaceValues(tmpl, item.RawData.Titles, r, re, rr);
    t = ReplaceValues(t, r, re, rr);
    return ExpandVariablesAndExpressions(t);
}

QString ExpandVariablesAndExpressions(const QString &text)
{
    if (text.isEmpty())
        return text;
    return EvaluateExpressions(ReplaceUserVariables(text));
}

void StoreUserVariables(const TConfigItem &item, const QString &joined)
{
    TConfigItem copy = item;
    SetUserVariables(copy, joined);
}
