#pragma once

#include <QString>

// The configuration home: the executable's folder when it holds orvane.ini or is writable
// (portable use), otherwise $XDG_CONFIG_HOME/orvane (default ~/.config/orvane), created with
// owner-only permissions. Returned without a trailing separator.
QString ConfigHome();
// The rule itself, for a given executable folder.
QString ConfigHomeFor(const QString &exeDir);
// Replaces the computed home (tests, or a caller that knows better); empty restores the rule.
void SetConfigHomeOverride(const QString &dir);

// A file name written in a configuration: %NAME% expanded, "\" read as "/", and a relative
// name made absolute against the configuration home.
QString ConfigFilePath(const QString &written);
