#pragma once

#include "core/ItemModel.h"

#include <QList>
#include <QString>
#include <QStringList>

// BLUETOOTH and BTDEVICES: the Bluetooth adapter and its paired devices, from BlueZ on the
// system bus.

struct TBluetoothAdapter
{
    QString Path;
    QString Name; // the alias others see, else the adapter's name
    QString Address;
    bool Powered = false;
    bool Discovering = false;
    bool Discoverable = false;
    bool Connectable = true; // BlueZ versions without the property accept connections when powered
};

struct TBluetoothDevice
{
    QString Path;
    QString Adapter; // object path of the adapter it belongs to
    QString Name;    // alias, else name
    QString Address;
    QString AddressType; // "public" or "random"
    bool Paired = false;
    bool Connected = false;
    quint32 Class = 0;      // classic device class; 0 when not known
    quint16 Appearance = 0; // low-energy appearance; 0 when not known
    QStringList Uuids;
};

struct TBluetoothView
{
    bool ManagerConnected = false;     // org.bluez has an owner on the system bus
    QList<TBluetoothAdapter> Adapters; // hci0, hci1, ... in that order
    QList<TBluetoothDevice> Devices;   // by object path
    QString Error;                     // why the objects could not be read; empty when they were
};

// BlueZ on the system bus (DBUS_SYSTEM_BUS_ADDRESS read at each call), each call bounded by
// `timeoutMs` so that a hung bus never stalls the collector.
TBluetoothView ReadBluez(int timeoutMs = 1000);

// Bluetooth type of a device: 1 classic (a device class), 2 low energy (a random address or an
// appearance), 3 both, 0 unknown.
quint32 BluetoothType(const TBluetoothDevice &d);
// The name of a service: the assigned name of a well-known 16-bit service, else the UUID text.
QString BluetoothServiceName(const QString &uuid);

void CollectBluetoothState(TConfigItem &item, const TBluetoothView &view);
void CollectBluetoothDevices(TConfigItem &item, const TBluetoothView &view);
void GetBluetoothState(PConfigItem pItem);
void GetBluetoothDevices(PConfigItem pItem);
