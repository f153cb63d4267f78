#pragma once

#include <QRect>

#include <optional>

// The primary work area as the window manager publishes it in the _NET_WORKAREA property of
// the root window (desktop 0). Qt reports whole monitors when there are several, so this is
// the one source that leaves panels and docks out. Nothing when the session is not X11 or the
// property is missing.
std::optional<QRect> PrimaryWorkAreaX11();
