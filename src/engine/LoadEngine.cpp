/*
 * Adapts the engine's global functions to the TLoadEngine interface used while loading a
 * configuration. Most overrides forward to the global function of the same name; RunOnce collects
 * and then processes an item with the outputs given at construction.
 */
#include "engine/LoadEngine.h"

#include "engine/Alarms.h"
#include "engine/Expressions.h"
#include "engine/Processing.h"
#include "engine/UserVariables.h"

void TEngineLoad::ClearUserVariables()
{
    ::ClearUserVariables();
}

void TEngineLoad::SetUserVariable(const QString &key, const QString &value)
{
    ::SetUserVariable(key, Variant(value));
}

QString TEngineLoad::ReplaceUserVariables(const QString &text)
{
    return ::ReplaceUserVariables(text);
}

QString TEngineLoad::EvaluateExpressions(const QString &text)
{
    return ::EvaluateExpressions(text);
}

bool TEngineLoad::RunOnce(TConfigItem &item)
{
    // A failed collection returns false and skips processing, so no CSV is written. ProcessData's
    // own result is not checked.
    if (!DoProc(item))
        return false;
    ProcessData(item, m_outputs);
    return true;
}

void TEngineLoad::ParseAlarms(TConfigItem &item, const QString &spec)
{
    ::ParseAlarms(item, spec);
}
