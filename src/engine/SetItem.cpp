#include "core/Logging.h"
#include "core/OptionStore.h"
#include "engine/EngineProviders.h"
#include "engine/Escapes.h"
#include "engine/Expressions.h"
#include "engine/UserVariables.h"

// SET: stores option "value" (variables, escapes and expressions expanded) as the user
// variable named by option "key"; one row (key, value).
void GetSet(PConfigItem pItem)
{
    WriteLog(QStringLiteral("GetSet"), QString(), logDebug);
    const QString key = OptionText(*pItem, QStringLiteral("key"));
    const QString value = EvaluateExpressions(ExpandEscapes(ReplaceUserVariables(OptionText(*pItem, QStringLiteral("value")))));
    SetUserVariable(key, value);
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("key"), QStringLiteral("value")});
    SetDataArray(pItem->RawData.RawValues, TVarArray{Variant(key), Variant(value)}, false);
}
