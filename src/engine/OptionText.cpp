/*
 * Reads an option, defaulting to `def`, and returns its value as text.
 */
#include "engine/OptionText.h"

#include "core/OptionStore.h"
#include "engine/ValueText.h"

QString OptionText(const TConfigItem &item, const QString &name, const QString &def)
{
    return ValueToText(GetOption(item, name, Variant(def)));
}
