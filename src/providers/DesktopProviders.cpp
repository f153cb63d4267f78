/*
 * Registers the desktop-side item providers. Each one goes in under its item type, with the
 * function that fills it and the name it logs as.
 */
#include "providers/DesktopProviders.h"

#include "core/Catalogue.h"
#include "providers/Bluetooth.h"
#include "providers/Sessions.h"
#include "providers/UnreadMail.h"
#include "providers/VirtualDesktops.h"

void RegisterDesktopProviders()
{
    // The functions come from the session, mail, virtual-desktop and Bluetooth headers included
    // above.
    RegisterItemProvider(QStringLiteral("RDS"), GetRds, QStringLiteral("GetRds"));
    RegisterItemProvider(QStringLiteral("RDSSESSIONS"), GetRdsSessions, QStringLiteral("GetRdsSessions"));
    RegisterItemProvider(QStringLiteral("UNREADMAIL"), GetUnreadMail, QStringLiteral("GetUnreadMail"));
    RegisterItemProvider(QStringLiteral("VIRTUALDESKTOPS"), GetVirtualDesktops, QStringLiteral("GetVirtualDesktops"));
    RegisterItemProvider(QStringLiteral("VIRTUALDESKTOP"), GetCurrentVirtualDesktop, QStringLiteral("GetCurrentVirtualDesktop"));
    RegisterItemProvider(QStringLiteral("BLUETOOTH"), GetBluetoothState, QStringLiteral("GetBluetoothState"));
    RegisterItemProvider(QStringLiteral("BTDEVICES"), GetBluetoothDevices, QStringLiteral("GetBluetoothDevices"));
}
