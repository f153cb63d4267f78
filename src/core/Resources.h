#pragma once

#include <QByteArray>
#include <QString>

// Text resources compiled into the program:
// - "DEFAULT_CONFIG": the built-in configuration (UTF-8, CR LF line ends);
// - "USER_CONFIG": an embedded configuration; without one, the marker line UserConfigMarker.
// ResourceBytes returns a null array for any other name.
QByteArray ResourceBytes(const QString &name);

inline constexpr char UserConfigMarker[] = "{A8E0B519-5C57-4158-87F7-B7CD5CA3C52F}";

// The embedded configuration found in this copy of the executable (set once at start by the
// embedding layer); a null array restores the marker.
void SetEmbeddedUserConfig(const QByteArray &bytes);
