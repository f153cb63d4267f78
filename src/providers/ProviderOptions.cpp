/*
 * Typed reads of an item's options: each passes its default to GetOption as a Variant of the
 * matching type, then converts whatever comes back to the C++ type.
 */
#include "providers/ProviderOptions.h"

#include "core/OptionStore.h"

QString OptionText(const TConfigItem &item, const QString &name, const QString &def)
{
    return GetOption(item, name, Variant(def)).toString();
}

int OptionInt(const TConfigItem &item, const QString &name, int def)
{
    bool ok = false;
    const int v = GetOption(item, name, Variant(qint32(def))).toInt(&ok);
    // A stored value that fails to convert gives the caller's default, not the failed conversion's
    // result; OptionText has no such check and returns the text as is.
    return ok ? v : def;
}

qint64 OptionInt64(const TConfigItem &item, const QString &name, qint64 def)
{
    bool ok = false;
    const qint64 v = GetOption(item, name, Variant(qint64(def))).toInt64(&ok);
    return ok ? v : def;
}

double OptionDouble(const TConfigItem &item, const QString &name, double def)
{
    bool ok = false;
    const double v = GetOption(item, name, Variant(def)).toDouble(&ok);
    return ok ? v : def;
}

bool OptionBool(const TConfigItem &item, const QString &name, bool def)
{
    bool ok = false;
    const bool v = GetOption(item, name, Variant(def)).toBool(&ok);
    return ok ? v : def;
}
