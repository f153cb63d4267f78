#include "engine/EngineWiring.h"

#include "config/ConfigHooks.h"
#include "engine/Alarms.h"
#include "engine/CollectionProviders.h"
#include "engine/EngineProviders.h"
#include "engine/Expressions.h"
#include "engine/Processing.h"
#include "engine/UserVariables.h"

void WireEngine()
{
    RegisterEngineProviders();
    RegisterCollectionProviders();
    TConfigHooks &h = ConfigHooks();
    h.ClearUserVariables = [] { ClearUserVariables(); };
    h.SetUserVariable = [](const QString &key, const QString &value) { SetUserVariable(key, Variant(value)); };
    h.ReplaceUserVariables = [](const QString &text) { return ReplaceUserVariables(text); };
    h.EvaluateExpressions = [](const QString &text) { return EvaluateExpressions(text); };
    h.DoProc = [](TConfigItem &item) { return DoProc(item); };
    h.ProcessData = [](TConfigItem &item) { ProcessData(item); };
    h.ParseAlarms = [](TConfigItem &item, const QString &spec) { ParseAlarms(item, spec); };
}
