#pragma once

#include <QString>

// Longest result of ExpandEnvVars, in characters (a Linux path may be this long).
constexpr int ExpandedTextLimit = 4096;

// Expands %NAME% from the environment without regard to the case of NAME. Names that the
// configuration files' home platform defines are filled in where the environment lacks them:
// APPDATA, LOCALAPPDATA, TEMP, TMP, USERPROFILE, USERNAME, COMPUTERNAME. Unknown names stay as
// written. The result is cut at `limit` characters (a negative limit cuts nothing).
QString ExpandEnvVars(const QString &text, qsizetype limit = ExpandedTextLimit);
// One variable by name (case-insensitive), with the same fallbacks; null when unknown.
QString LookupEnvVar(const QString &name);
