#pragma once

#include "core/ItemModel.h"
#include "platform/VirtualDesktops.h"

#include <QString>

#include <optional>

// VIRTUALDESKTOPS and VIRTUALDESKTOP: the window manager's virtual desktops. Desktops have no
// identifiers of their own here: each gets a stable one made from its number.

// "{00000000-0000-0000-0000-00000000000N}" for desktop N (counted from 1).
QString DesktopGuidText(quint32 number);
// The shown name of desktop `number` (from 1): the window manager's name, else "Desktop N".
QString DesktopName(const TVirtualDesktops &d, quint32 number);

// Nothing read (`desktops` empty) gives no values.
void CollectVirtualDesktops(TConfigItem &item, const std::optional<TVirtualDesktops> &desktops);
void CollectCurrentVirtualDesktop(TConfigItem &item, const std::optional<TVirtualDesktops> &desktops);
void GetVirtualDesktops(PConfigItem pItem);
void GetCurrentVirtualDesktop(PConfigItem pItem);
