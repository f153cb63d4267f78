/*
 * Keeps one process-wide set of hooks; the helpers call a text hook when it is set and return the
 * text unchanged when it is not.
 */
#include "config/ConfigHooks.h"

TConfigHooks &ConfigHooks()
{
    static TConfigHooks hooks;
    return hooks;
}

void SetConfigHooks(const TConfigHooks &hooks)
{
    // Replaces every hook at once; a hook left empty in the argument becomes unset.
    ConfigHooks() = hooks;
}

QString HookReplaceUserVariables(const QString &text)
{
    const auto &f = ConfigHooks().ReplaceUserVariables;
    return f ? f(text) : text;
}

QString HookEvaluateExpressions(const QString &text)
{
    const auto &f = ConfigHooks().EvaluateExpressions;
    return f ? f(text) : text;
}

QString HookExpand(const QString &text)
{
    return HookEvaluateExpressions(HookReplaceUserVariables(text));
}
