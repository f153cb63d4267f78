#pragma once

// Read-only access to the desktop's settings store (dconf, the store behind GSettings): the
// user's settings over the system defaults, as the dconf profile in force lays them out
// (DCONF_PROFILE, else the user's default profile). Paths are the store's own: a directory
// "/org/gnome/", a key "/org/gnome/desktop/interface/gtk-theme"; names are case-sensitive.

#include "core/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The kinds of value the registry-style items tell apart.
enum class TSettingKind {
    String,      // text ("s"), and floating point ("d") as its C-locale text
    Dword,       // "b" (0 or 1), "y", "n", "q", "i", "u", "h"
    Qword,       // "x", "t"
    Binary,      // "ay"
    MultiString, // "as"
    Unknown,     // any other type
};

struct TSettingValue
{
    TSettingKind Kind = TSettingKind::Unknown;
    // String: the text; Dword and Qword: the number; otherwise null.
    Variant Value;
    // The store's own text of the value with its type, which tells any two values apart.
    QString Printed;
};

// One view of the store, as it is when the object is made: make one per use. Usable from any
// thread; one object is not shared between threads.
class TSettingsStore
{
public:
    TSettingsStore();
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore &) = delete;
    TSettingsStore &operator=(const TSettingsStore &) = delete;

    // The names in a directory, sorted: keys as they are, subdirectories with a trailing "/".
    // Empty when the directory holds nothing or `dir` is not a directory path.
    QStringList List(const QString &dir) const;
    // A key's value; nothing when the key is not set or `key` is not a key path.
    std::optional<TSettingValue> Read(const QString &key) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The file the user's own settings are kept in ($XDG_CONFIG_HOME/dconf/user).
QString UserSettingsFile();
