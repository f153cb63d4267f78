#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The virtual desktops a window manager publishes on the X11 root window.
struct TVirtualDesktops
{
    quint32 Count = 0;              // _NET_NUMBER_OF_DESKTOPS
    QStringList Names;              // _NET_DESKTOP_NAMES; may hold fewer or more names than Count
    std::optional<quint32> Current; // _NET_CURRENT_DESKTOP, counted from 0
};

// The names of a _NET_DESKTOP_NAMES value: UTF-8 texts, each ended by a NUL (the last one may
// lack it). An empty text between two NULs is a desktop without a name.
QStringList SplitDesktopNames(const QByteArray &value);

// Reads the desktops through an X connection of its own to `display` (empty: $DISPLAY), closed
// again before it returns; never the application's connection, so any thread may call it.
// Nothing when no display can be reached or the root window carries no desktop count
// (`error` says which).
std::optional<TVirtualDesktops> ReadVirtualDesktops(const QString &display = QString(), QString *error = nullptr);
