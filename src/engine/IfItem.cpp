#include "core/Logging.h"
#include "core/OptionStore.h"
#include "engine/CompareValues.h"
#include "engine/EngineProviders.h"
#include "engine/Expressions.h"
#include "engine/UserVariables.h"

#include <QLocale>

namespace {

QString Expanded(const TConfigItem &item, const QString &option, const QString &def = QString())
{
    return EvaluateExpressions(ReplaceUserVariables(OptionText(item, option, def)));
}

// A result text becomes a boolean when it reads as one ("true"/"false" in any case, or a
// number, 0 being false); otherwise it stays text.
Variant ResultValue(const QString &text)
{
    bool ok = false;
    const bool b = Variant(text).toBool(&ok, QLocale());
    return ok ? Variant(b) : Variant(text);
}

} // namespace

// IF: compares "value1" and "value2" with "comp" (or "comparator"); the single value is the
// "true" result when the comparison holds, else the "false" result. A boolean result switches
// the following items on or off when merged.
void GetIf(PConfigItem pItem)
{
    WriteLog(QStringLiteral("GetIf"), QString(), logDebug);
    const QString left = Expanded(*pItem, QStringLiteral("value1"));
    const QString right = Expanded(*pItem, QStringLiteral("value2"));
    QString comp = OptionText(*pItem, QStringLiteral("comp")).trimmed();
    if (comp.isEmpty())
        comp = OptionText(*pItem, QStringLiteral("comparator")).trimmed();
    const Variant t = ResultValue(Expanded(*pItem, QStringLiteral("true"), QStringLiteral("True")));
    const Variant f = ResultValue(Expanded(*pItem, QStringLiteral("false"), QStringLiteral("False")));
    const Variant result = CompareValues(left, right, comp) ? t : f;
    SetStringArray(pItem->RawData.Titles, {comp});
    SetDataArray(pItem->RawData.RawValues, TVarArray{result}, false);
}
