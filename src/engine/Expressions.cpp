/*
 * Expands brace expressions in a text in two passes. The first pass expands triple-brace groups,
 * removing a group whose result shows the null-result text. The second evaluates double-brace
 * expressions and writes each value back through ReplacePlaceholder. Groups must go first, because
 * every "{{{" also contains "{{". Each pass catches and logs its own errors, and a failed second
 * pass restores the text it started from.
 */
#include "engine/Expressions.h"

#include "core/Logging.h"
#include "core/SharedState.h"
#include "engine/ExpressionEvaluator.h"
#include "engine/Placeholders.h"
#include "engine/UserFunctionCall.h"
#include "engine/UserVariables.h"
#include "engine/ErrorInfo.h"

namespace {

const QLatin1String GroupOpen("{{{");
const QLatin1String GroupClose("}}}");
const QLatin1String ExprOpen("{{");
const QLatin1String ExprClose("}}");

QString ExpandGroups(const QString &text, const QString &nullResult)
{
    QString s = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = s.indexOf(GroupOpen, from);
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(GroupClose, open + GroupOpen.size());
        if (close < 0)
            break;
        // The contents are expanded by a recursive call. With "{{{Used {{1/0}} MB}}}", the inner
        // 1/0 fails and shows the null-result text, so the whole group is removed.
        QString inner = EvaluateExpressions(s.mid(open + GroupOpen.size(), close - open - GroupOpen.size()));
        // An empty null-result text never removes a group.
        if (!nullResult.isEmpty() && inner.contains(nullResult))
            inner.clear();
        s.replace(open, close + GroupClose.size() - open, inner);
        // The result is not searched again.
        from = open + inner.size();
    }
    return s;
}

QString ExpandExpressions(const QString &text, const QString &nullResult)
{
    QString s = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = s.indexOf(ExprOpen, from);
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(ExprClose, open + ExprOpen.size());
        if (close < 0)
            break;
        QString expr = s.mid(open + ExprOpen.size(), close - open - ExprOpen.size());
        // A colon marks a user-function call, which is expanded before evaluation.
        if (expr.contains(QLatin1Char(':')))
            expr = ReplaceUserFunction(expr);
        Variant value;
        try {
            value = EvaluateExpression(expr);
        } catch (const EssError &) {
            value = Variant(nullResult);
        }
        // ReplacePlaceholder returns the position where the search resumes.
        from = ReplacePlaceholder(s, open, close + ExprClose.size() - open, value, QString(), QString());
    }
    return s;
}

} // namespace

QString EvaluateExpressions(const QString &text)
{
    // A text with no "{{", which also means no "{{{", returns at once.
    if (!text.contains(ExprOpen))
        return text;
    const QString nullResult = TextStrings()->nullResult;
    QString s = text;
    try {
        s = ExpandGroups(s, nullResult);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("EvaluateExpressions"), ErrorInfo(text, e), e, logError);
    }
    const QString beforeExpressions = s;
    try {
        s = ExpandExpressions(s, nullResult);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("EvaluateExpressions"), ErrorInfo(beforeExpressions, e), e, logError);
        // Falls back to the text as it stood after the groups, so a partly expanded result is
        // never returned.
        s = beforeExpressions;
    }
    return s;
}

// Blanks around the result are trimmed: " 42 " gives 42, while "4.5" is not an integer and gives
// def.
int EvalInt(const QString &text, int def)
{
    bool ok = false;
    const int v = EvaluateExpressions(ReplaceUserVariables(text)).trimmed().toInt(&ok);
    return ok ? v : def;
}
