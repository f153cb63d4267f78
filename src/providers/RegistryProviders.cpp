/*
 * Implements the four registry item providers, which read through TRegistryKeys and write titles
 * and values into the item's RawData. REG reads one value, or every value of a key when the name
 * is "*". REG2 reads a key's values, or a table of chosen value names across its subkeys. REGEXIST
 * reports whether a key or a value exists. REGISTRY copies what the watch list recorded for the
 * item. The Collect functions take the store as a parameter, while each Get function builds a
 * default store for its call.
 */
#include "providers/RegistryProviders.h"

#include "core/Catalogue.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "providers/RegWatch.h"
#include "providers/RegistryPaths.h"

namespace {

const QString kRootNotFound = QStringLiteral("Root key not found");

QString Option(const TConfigItem &item, const char *name)
{
    // A missing option gives an empty string.
    return GetOption(item, QString::fromLatin1(name), Variant(QString())).toString();
}

// Every value of a key in one row: strings and integers under their names (blanks turned
// into "_"), other types as an empty column.
void AllValues(TConfigItem &item, const TRegistryKeys &keys, const QString &dir)
{
    // Titles and row stay parallel, with one entry each per value name. A skipped type leaves an
    // empty title and column instead of shifting the later ones: "Install Dir" (string) and "Blob"
    // (binary) give titles "Install_Dir" and "" over [text, empty].
    QStringList titles;
    TVarArray row;
    for (const QString &name : keys.ValueNames(dir)) {
        const std::optional<TSettingValue> v = keys.Read(dir + name);
        if (v && (v->Kind == TSettingKind::String || v->Kind == TSettingKind::Dword)) {
            titles << QString(name).replace(QLatin1Char(' '), QLatin1Char('_'));
            row << v->Value;
        } else {
            titles << QString();
            row << Variant();
        }
    }
    SetStringArray(item.RawData.Titles, titles);
    SetDataArray(item.RawData.RawValues, row, false);
}

// The root of a REG or REG2 path and what follows it, with the item's host taken into account:
// nothing opens on an unreachable host.
struct TOpened
{
    TRegRoot root = TRegRoot::None;
    QString rest;
    // This starts true and is changed only once a root was found, because RegistryHostUnreachable
    // needs the root.
    bool reachable = true;
};

TOpened SplitPath(const TConfigItem &item, const QString &path, TRootSpelling spelling)
{
    TOpened o;
    o.root = SplitRegistryRoot(path, spelling, &o.rest);
    if (o.root != TRegRoot::None)
        o.reachable = !RegistryHostUnreachable(o.root, Option(item, "host"));
    return o;
}

} // namespace

void CollectRegistry(TConfigItem &item, const TSettingsStore &store)
{
    QString path = Option(item, "value");
    if (path.isEmpty())
        return;
    // Without the trailing backslash, "hkcu\Software\X\" reads value "X" of key "Software", the
    // same as "hkcu\Software\X".
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    const TOpened opened = SplitPath(item, path, TRootSpelling::LongOrShort);
    // Only a bad root sets LastError. A key that does not open, a missing value or an unreachable
    // host leaves the item empty without an error.
    if (opened.root == TRegRoot::None) {
        item.RawData.LastError = kRootNotFound;
        WriteLog(QStringLiteral("GetRegistry"), kRootNotFound, logData);
        return;
    }
    if (!opened.reachable)
        return;
    // The last part is the value name. "hklm\Software\App\Version" gives key "Software\App" and
    // name "Version", while "hkcu\Name" gives the root itself and name "Name".
    const qsizetype cut = opened.rest.lastIndexOf(QLatin1Char('\\'));
    const QString keyPath = cut < 0 ? QString() : opened.rest.left(cut);
    const QString name = cut < 0 ? opened.rest : opened.rest.mid(cut + 1);
    const TRegistryKeys keys(store);
    const std::optional<QString> dir = keys.OpenKey(opened.root, keyPath);
    if (!dir)
        return;
    const std::optional<QString> valueKey = keys.FindValue(*dir, name);
    const std::optional<TSettingValue> value = valueKey ? keys.Read(*valueKey) : std::nullopt;
    Variant result;
    if (value) {
        switch (value->Kind) {
        case TSettingKind::String:
            // An empty string counts as no result, so nothing is written for it.
            if (!value->Value.stringRef().isEmpty())
                result = value->Value;
            break;
        case TSettingKind::Dword:
            result = value->Value;
            break;
        case TSettingKind::Binary:
            item.RawData.LastError = QStringLiteral("Binary data type");
            break;
        default:
            item.RawData.LastError = QStringLiteral("Unknown data type");
            break;
        }
    } else if (name == QLatin1String("*")) {
        AllValues(item, keys, *dir);
        return;
    }
    // Binary and unknown types stop here after logging, before any data is written.
    if (!item.RawData.LastError.isEmpty()) {
        WriteLog(QStringLiteral("GetRegistry"), item.RawData.LastError, logData);
        return;
    }
    if (!result.isEmpty()) {
        SetStringArray(item.RawData.Titles, {QStringLiteral("value")});
        SetDataArray(item.RawData.RawValues, {result}, false);
    }
}

void CollectRegistry2(TConfigItem &item, const TSettingsStore &store)
{
    QString path = Option(item, "key");
    if (path.isEmpty())
        return;
    const QString values = Option(item, "values") + QLatin1Char(',');
    const TOpened opened = SplitPath(item, path, TRootSpelling::LongOrShort);
    // Unlike REG, a bad root here is only logged; LastError stays as it was.
    if (opened.root == TRegRoot::None) {
        WriteLog(QStringLiteral("GetRegistry2"), kRootNotFound, logData);
        return;
    }
    QString keyPath = opened.rest;
    // After this, "hkcu\" leaves an empty key path, which opens the root itself.
    if (keyPath.endsWith(QLatin1Char('\\')))
        keyPath.chop(1);
    if (!opened.reachable)
        return;
    const TRegistryKeys keys(store);
    const std::optional<QString> dir = keys.OpenKey(opened.root, keyPath);
    if (!dir)
        return;
    // Without the "subkeys" option this gives the same single row REG gives for "*".
    if (!OptionBool(item, QStringLiteral("subkeys"), false)) {
        AllValues(item, keys, *dir);
        return;
    }
    // The names before each comma; the one appended above ends the last name.
    QStringList titles = values.split(QLatin1Char(','));
    titles.removeLast();
    SetStringArray(item.RawData.Titles, titles);
    // Rows are appended below, so earlier contents are cleared first.
    item.RawData.RawValues.clear();
    for (const QString &subkey : keys.SubkeyNames(*dir)) {
        const QString subdir = *dir + subkey + QLatin1Char('/');
        const QStringList names = keys.ValueNames(subdir);
        if (names.isEmpty())
            continue;
        // The row has one column per requested title; columns with no matching value stay empty.
        TVarArray row(titles.size());
        bool stored = false;
        for (const QString &name : names) {
            // Lookup is exact and case-sensitive. With titles ["Ver","Path"] and a subkey holding
            // only the string "Path"="/opt", the row is [empty, "/opt"].
            const qsizetype column = titles.indexOf(name);
            if (column < 0)
                continue;
            const std::optional<TSettingValue> v = keys.Read(subdir + name);
            if (!v)
                continue;
            if ((v->Kind == TSettingKind::String && !v->Value.stringRef().isEmpty()) || v->Kind == TSettingKind::Dword) {
                row[column] = v->Value;
                stored = true;
            }
        }
        // A subkey adds a row only when at least one requested value was a non-empty string or a
        // Dword.
        if (stored)
            item.RawData.RawValues << row;
    }
}

void CollectRegistryExist(TConfigItem &item, const TSettingsStore &store)
{
    const QString path = Option(item, "value");
    if (path.isEmpty())
        return;
    const TOpened opened = SplitPath(item, path, TRootSpelling::LongOnly);
    // The title is set before the root check, so an invalid root still yields an "exists" column,
    // holding the error text instead of a boolean.
    SetStringArray(item.RawData.Titles, {QStringLiteral("exists")});
    if (opened.root == TRegRoot::None) {
        item.RawData.LastError = QStringLiteral("Invalid root key");
        SetDataArray(item.RawData.RawValues, {Variant(item.RawData.LastError)}, false);
        return;
    }
    bool exists = false;
    // An unreachable host reports false.
    if (opened.reachable) {
        QString keyPath = opened.rest;
        if (keyPath.endsWith(QLatin1Char('\\')))
            keyPath.chop(1);
        const TRegistryKeys keys(store);
        // The whole path is tried as a key first; otherwise its last part is looked up as a value.
        // "hklm\Software\App\Version" with no such key opens "Software\App" and looks for
        // "Version". When there is no backslash, cut is -1, so the root is opened and mid(0) is
        // the whole path.
        if (keys.OpenKey(opened.root, keyPath)) {
            exists = true;
        } else {
            const qsizetype cut = keyPath.lastIndexOf(QLatin1Char('\\'));
            const std::optional<QString> dir = keys.OpenKey(opened.root, cut < 0 ? QString() : keyPath.left(cut));
            exists = dir && keys.FindValue(*dir, keyPath.mid(cut + 1)).has_value();
        }
    }
    SetDataArray(item.RawData.RawValues, {Variant(exists)}, false);
}

void GetRegistry(PConfigItem pItem)
{
    const TSettingsStore store;
    CollectRegistry(*pItem, store);
}

void GetRegistry2(PConfigItem pItem)
{
    const TSettingsStore store;
    CollectRegistry2(*pItem, store);
}

void GetRegistryExist(PConfigItem pItem)
{
    const TSettingsStore store;
    CollectRegistryExist(*pItem, store);
}

void GetRegistryWatch(PConfigItem pItem)
{
    // The recorded data is looked up by the item's Crc32; no data, or empty data, writes nothing.
    const std::optional<TRegWatchData> data = RegWatchItems().DataOf(pItem->Crc32);
    if (!data || data->Data.isEmpty())
        return;
    SetStringArray(pItem->RawData.Titles, {QStringLiteral("data"), QStringLiteral("data_time")});
    SetDataArray(pItem->RawData.RawValues, {Variant(data->Data), Variant(data->DataTime)}, false);
}

void RegisterRegistryProviders()
{
    // Each item type name is bound to its function and to the name it is registered under.
    RegisterItemProvider(QStringLiteral("REG"), GetRegistry, QStringLiteral("GetRegistry"));
    RegisterItemProvider(QStringLiteral("REG2"), GetRegistry2, QStringLiteral("GetRegistry2"));
    RegisterItemProvider(QStringLiteral("REGEXIST"), GetRegistryExist, QStringLiteral("GetRegistryExist"));
    RegisterItemProvider(QStringLiteral("REGISTRY"), GetRegistryWatch, QStringLiteral("GetRegistryWatch"));
}
