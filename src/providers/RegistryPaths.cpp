/*
 * Maps registry paths onto the settings store's directory tree. Root names are matched against a
 * fixed table of long and short spellings. The key path after the root is split at backslashes and
 * resolved one part at a time through TRegistryKeys, which lists a store directory and tells
 * subkeys from values by the trailing "/" on subdirectory entries. The case-insensitive matching
 * is done by the helpers here, since the store compares names exactly. ReadRegistryString chains
 * OpenKey, FindValue and Read, and GetRegistryValue runs the same chain over a fresh store.
 */
#include "providers/RegistryPaths.h"

#include "core/Logging.h"


#include <algorithm>

#include <unistd.h>

namespace {

// One row per root. SplitRegistryRoot compares both lower-case spellings regardless of case;
// RegistryRootName and RegistryRootFromName use only longName.
struct TRootSpellings
{
    TRegRoot root;
    QLatin1String longName;
    QLatin1String shortName;
};

// StartsWithRoot needs a backslash right after the name, so at most one spelling can match a path
// ("hkcr" fails on "hkey_classes_root\x" because position 4 holds "_"). The order of the rows
// therefore never changes a result.
const TRootSpellings kRoots[] = {
    {TRegRoot::ClassesRoot, QLatin1String("hkey_classes_root"), QLatin1String("hkcr")},
    {TRegRoot::CurrentUser, QLatin1String("hkey_current_user"), QLatin1String("hkcu")},
    {TRegRoot::LocalMachine, QLatin1String("hkey_local_machine"), QLatin1String("hklm")},
    {TRegRoot::Users, QLatin1String("hkey_users"), QLatin1String("hku")},
    {TRegRoot::CurrentConfig, QLatin1String("hkey_current_config"), QLatin1String("hkcc")},
};

bool StartsWithRoot(const QString &path, QLatin1String name, QString *rest)
{
    // The size check keeps at(name.size()) in range. "hkcu\Software" with "hkcu" leaves rest
    // "Software", and "hkcu\" leaves an empty rest. "hkcu" alone, or "hkcux\a", does not match.
    if (path.size() <= name.size() || path.at(name.size()) != QLatin1Char('\\') ||
        !path.startsWith(name, Qt::CaseInsensitive))
        return false;
    *rest = path.mid(name.size() + 1);
    return true;
}

QString LocalHostName()
{
    // The buffer is zero-filled and gethostname gets one byte less than its size, so even a name
    // cut at the limit still ends in a terminator.
    char name[256] = {0};
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

// Orders names the way a registry lists them: regardless of case, ties by exact spelling.
void SortRegistryOrder(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // The exact comparison breaks ties, which keeps the order strict: "Run" sorts before "run"
        // because "R" is below "r" in UTF-16.
        return c != 0 ? c < 0 : a < b;
    });
}

// The entry of `entries` spelled `name` exactly, else the first one equal to it regardless
// of case; null when none.
QString MatchName(const QStringList &entries, const QString &name)
{
    // The exact name is tried first, so asking for "path" when both "Path" and "path" exist
    // returns "path" and not the earlier sorted "Path".
    if (entries.contains(name))
        return name;
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return QString();
}

} // namespace

TRegRoot SplitRegistryRoot(const QString &path, TRootSpelling spelling, QString *rest)
{
    QString tail;
    // StartsWithRoot writes tail only on a match, so the tail of a failed row never reaches *rest.
    // A null rest is allowed.
    for (const TRootSpellings &r : kRoots) {
        if (StartsWithRoot(path, r.longName, &tail) ||
            (spelling == TRootSpelling::LongOrShort && StartsWithRoot(path, r.shortName, &tail))) {
            if (rest)
                *rest = tail;
            return r.root;
        }
    }
    return TRegRoot::None;
}

QString RegistryRootName(TRegRoot root)
{
    for (const TRootSpellings &r : kRoots) {
        if (r.root == root)
            return r.longName;
    }
    return QString();
}

TRegRoot RegistryRootFromName(const QString &name)
{
    for (const TRootSpellings &r : kRoots) {
        if (name.compare(r.longName, Qt::CaseInsensitive) == 0)
            return r.root;
    }
    return TRegRoot::None;
}

bool RegistryHostUnreachable(TRegRoot root, const QString &host)
{
    if (root != TRegRoot::LocalMachine && root != TRegRoot::Users)
        return false;
    // Leading backslashes are removed, so "\\box" and "box" are compared the same way.
    QString name = host;
    while (name.startsWith(QLatin1Char('\\')))
        name.remove(0, 1);
    if (name.isEmpty() || name == QLatin1String(".") || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    const QString local = LocalHostName();
    // When the local name cannot be read, any named host other than ".", "localhost" or empty
    // counts as unreachable.
    if (local.isEmpty())
        return true;
    // The host is compared with the full local name and with its first label. With local
    // "box.example.org", both "box" and "BOX.example.org" count as this machine.
    return name.compare(local, Qt::CaseInsensitive) != 0 &&
           name.compare(local.section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive) != 0;
}

std::optional<QString> TRegistryKeys::OpenKey(TRegRoot root, const QString &keyPath) const
{
    // Both sourced roots map to the same store root "/", so a key path opens the same directory
    // under either of them.
    if (root != TRegRoot::CurrentUser && root != TRegRoot::LocalMachine)
        return std::nullopt;
    const QString dir = QStringLiteral("/");
    if (keyPath.isEmpty())
        return dir;
    const QStringList parts = keyPath.split(QLatin1Char('\\'));
    for (const QString &part : parts) {
        // A part holding the store's separator would name two levels: no such key.
        if (part.isEmpty() || part.contains(QLatin1Char('/')))
            return std::nullopt;
    }
    return OpenParts(dir, parts, 0);
}

// A depth-first search with backtracking. For parts ["Software","X"] where the store holds
// "SOFTWARE/" and "software/", it tries each case variant in sorted order until one of them has
// "X" below it.
std::optional<QString> TRegistryKeys::OpenParts(const QString &dir, const QStringList &parts, qsizetype next) const
{
    if (next == parts.size())
        return dir;
    // The exact spelling first; then, since the store may hold names that differ only in
    // case, each of them in turn until the rest of the path is found below one.
    const QStringList subkeys = SubkeyNames(dir);
    const QString &part = parts.at(next);
    if (subkeys.contains(part)) {
        if (std::optional<QString> found = OpenParts(dir + part + QLatin1Char('/'), parts, next + 1))
            return found;
    }
    for (const QString &name : subkeys) {
        // The exact spelling is skipped here because it was already tried above.
        if (name != part && name.compare(part, Qt::CaseInsensitive) == 0) {
            if (std::optional<QString> found = OpenParts(dir + name + QLatin1Char('/'), parts, next + 1))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<QString> TRegistryKeys::FindValue(const QString &dir, const QString &name) const
{
    // An empty name finds nothing. A name containing "/" would point into a subdirectory of the
    // store.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString found = MatchName(ValueNames(dir), name);
    if (found.isNull())
        return std::nullopt;
    return dir + found;
}

QStringList TRegistryKeys::ValueNames(const QString &dir) const
{
    QStringList names;
    for (const QString &e : m_store.List(dir)) {
        if (!e.endsWith(QLatin1Char('/')))
            names << e;
    }
    SortRegistryOrder(names);
    return names;
}

QStringList TRegistryKeys::SubkeyNames(const QString &dir) const
{
    QStringList names;
    for (const QString &e : m_store.List(dir)) {
        if (e.endsWith(QLatin1Char('/')))
            names << e.chopped(1);
    }
    SortRegistryOrder(names);
    return names;
}

QString ReadRegistryString(const TSettingsStore &store, TRegRoot root, const QString &key, const QString &name)
{
    // Outer backslashes are stripped, so "\Software\X\" opens the same key as "Software\X".
    QString path = key;
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    const TRegistryKeys keys(store);
    const std::optional<QString> dir = keys.OpenKey(root, path);
    if (!dir)
        return QString();
    const std::optional<QString> valueKey = keys.FindValue(*dir, name);
    if (!valueKey)
        return QString();
    const std::optional<TSettingValue> value = keys.Read(*valueKey);
    // Only string values are returned; a number or binary value gives an empty result, just like a
    // missing one.
    if (!value || value->Kind != TSettingKind::String)
        return QString();
    return value->Value.toString().trimmed();
}

QString GetRegistryValue(TRegRoot root, const QString &key, const QString &name)
{
    WriteLog(QStringLiteral("GetRegistryValue"), QString(), logDebug);
    const TSettingsStore store;
    return ReadRegistryString(store, root, key, name);
}
