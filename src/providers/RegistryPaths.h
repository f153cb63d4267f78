#pragma once

// Registry paths over the desktop's settings store. A key path "a\b\c" under HKEY_CURRENT_USER
// or HKEY_LOCAL_MACHINE is the store's directory "/a/b/c/" (both roots show the user's view:
// the user's settings over the system defaults); a value name is a key in that directory. The
// store is case-sensitive and the registry is not: each path part and value name matches its
// exact spelling first, else a name that differs only in case (the first, in sorted order,
// below which the rest of the path exists).
// HKEY_CLASSES_ROOT, HKEY_USERS and HKEY_CURRENT_CONFIG have no source: nothing opens there.

#include "platform/SettingsStore.h"

#include <QString>
#include <QStringList>

#include <optional>

enum class TRegRoot { None, ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

enum class TRootSpelling {
    LongOrShort, // "hkey_current_user\" or "hkcu\" (REG, REG2)
    LongOnly,    // "hkey_current_user\" (REGEXIST, REGISTRY)
};

// The root at the start of `path` (case-insensitive, backslash included) and, in *rest, what
// follows its backslash. TRegRoot::None when no root of the spelling starts the path.
TRegRoot SplitRegistryRoot(const QString &path, TRootSpelling spelling, QString *rest);
// "hkey_current_user" and so on, lower case.
QString RegistryRootName(TRegRoot root);
// A root name alone (any case, long spelling only, no backslash); TRegRoot::None otherwise.
TRegRoot RegistryRootFromName(const QString &name);

// Whether the "host" option of an item reaching this root names another computer. Only
// HKEY_LOCAL_MACHINE and HKEY_USERS take a host; for them a host other than this machine
// (its name, short or full, "localhost" or ".", with or without a leading "\\") is a
// connection that fails, since no other computer's store can be reached.
bool RegistryHostUnreachable(TRegRoot root, const QString &host);

// A key of the registry, found in the store.
class TRegistryKeys
{
public:
    explicit TRegistryKeys(const TSettingsStore &store) : m_store(store) {}

    // The store directory of a key path below a root ("a\b", empty for the root itself);
    // nothing when the key does not exist or the root has no source.
    std::optional<QString> OpenKey(TRegRoot root, const QString &keyPath) const;
    // The store key of a value in an opened directory; nothing when there is no such value.
    std::optional<QString> FindValue(const QString &dir, const QString &name) const;
    // The value names of a directory, and its subkey names (without the trailing "/"), in the
    // order a registry lists them: by name regardless of case.
    QStringList ValueNames(const QString &dir) const;
    QStringList SubkeyNames(const QString &dir) const;
    std::optional<TSettingValue> Read(const QString &key) const { return m_store.Read(key); }

private:
    std::optional<QString> OpenParts(const QString &dir, const QStringList &parts, qsizetype next) const;
    const TSettingsStore &m_store;
};

// A registry string value through the store, trimmed: text values only (strings, and numbers
// with a fraction as their text); empty when the key or value is missing or of another type.
// `key` may start or end with a backslash. Logs its name on entry.
QString GetRegistryValue(TRegRoot root, const QString &key, const QString &name);
QString ReadRegistryString(const TSettingsStore &store, TRegRoot root, const QString &key, const QString &name);
