/*
 * Reads and writes an item's options by name, ignoring case, scanning Options in order. The typed
 * readers all go through GetOption and return their default both when the option is missing and
 * when its value does not convert. SetStringArray and SetDataArray log at debug level, then assign
 * or append.
 */
#include "core/OptionStore.h"

#include "core/Logging.h"

Variant GetOption(const TConfigItem &item, const QString &name, const Variant &def)
{
    for (const TItemOption &o : item.Options) {
        // Slots with an empty key are skipped, so a free slot never matches, not even for an empty
        // name.
        if (!o.key.isEmpty() && o.key.compare(name, Qt::CaseInsensitive) == 0)
            return o.val;
    }
    return def;
}

bool OptionExists(const TConfigItem &item, const QString &name)
{
    for (const TItemOption &o : item.Options) {
        if (!o.key.isEmpty() && o.key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void SetOption(TConfigItem &item, const QString &name, const Variant &value)
{
    for (TItemOption &o : item.Options) {
        // An empty key marks a free slot. A matching slot takes the caller's spelling of the name,
        // so a later set with different case replaces the stored key as well as the value.
        if (o.key.isEmpty() || o.key.compare(name, Qt::CaseInsensitive) == 0) {
            o.key = name;
            o.val = value;
            return;
        }
    }
}

void SetStringArray(TStringArray &target, const QStringList &names)
{
    WriteLog(QStringLiteral("SetStringArray"), QString(), logDebug);
    target = names;
}

void SetDataArray(TDataArray &target, const TVarArray &values, bool append)
{
    WriteLog(QStringLiteral("SetDataArray"), QString(), logDebug);
    if (append)
        target.append(values);
    else
        target = TDataArray{values};
}

QString OptionText(const TConfigItem &item, const QString &name, const QString &def)
{
    const Variant v = GetOption(item, name, Variant());
    // A stored value that reports itself empty gives def, the same as a missing option.
    return v.isEmpty() ? def : v.toString();
}

int OptionInt(const TConfigItem &item, const QString &name, int def)
{
    bool ok = false;
    // def is also GetOption's fallback, so an absent option converts back to def itself; ok being
    // false covers a stored value that does not convert.
    const int v = GetOption(item, name, Variant(qint32(def))).toInt(&ok);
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
