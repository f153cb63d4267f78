/*
 * Reports the Bluetooth state and the paired devices by asking BlueZ over the D-Bus system bus for
 * all its managed objects. ReadBluez opens a private connection, checks that the org.bluez name
 * has an owner, reads the adapters and devices into a TBluetoothView, and sorts them. The
 * collectors turn that view into the rows of a config item, reporting on the first adapter in
 * kernel order. GetBluetoothState and GetBluetoothDevices each do their own read, so the two
 * tables can come from different moments.
 */
#include "providers/Bluetooth.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>

#include <algorithm>

namespace {

const QString kBluez = QStringLiteral("org.bluez");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");

// The socket time-out has no source here: the usual default.
constexpr quint32 kSocketTimeoutMs = 5000;

// Services by their assigned 16-bit numbers (in the Bluetooth base UUID).
const QHash<quint16, QString> &ServiceNames()
{
    // Keys are the 16-bit short forms. BluetoothServiceName maps a full UUID built on the base
    // UUID to one of them.
    static const QHash<quint16, QString> names = {
        {0x1101, QStringLiteral("Serial Port")},
        {0x1103, QStringLiteral("Dial-up Networking")},
        {0x1105, QStringLiteral("OBEX Object Push")},
        {0x1106, QStringLiteral("OBEX File Transfer")},
        {0x1108, QStringLiteral("Headset")},
        {0x110A, QStringLiteral("Audio Source")},
        {0x110B, QStringLiteral("Audio Sink")},
        {0x110C, QStringLiteral("A/V Remote Control Target")},
        {0x110D, QStringLiteral("Advanced Audio Distribution")},
        {0x110E, QStringLiteral("A/V Remote Control")},
        {0x110F, QStringLiteral("A/V Remote Control Controller")},
        {0x1112, QStringLiteral("Headset Audio Gateway")},
        {0x1115, QStringLiteral("PAN User")},
        {0x1116, QStringLiteral("Network Access Point")},
        {0x111E, QStringLiteral("Handsfree")},
        {0x111F, QStringLiteral("Handsfree Audio Gateway")},
        {0x1124, QStringLiteral("Human Interface Device")},
        {0x112F, QStringLiteral("Phonebook Access Server")},
        {0x1131, QStringLiteral("Headset HS")},
        {0x1132, QStringLiteral("Message Access Server")},
        {0x1200, QStringLiteral("PnP Information")},
        {0x1800, QStringLiteral("Generic Access")},
        {0x1801, QStringLiteral("Generic Attribute")},
        {0x180A, QStringLiteral("Device Information")},
        {0x180F, QStringLiteral("Battery Service")},
        {0x1812, QStringLiteral("Human Interface Device over GATT")},
    };
    return names;
}

// Adapters in the kernel's order: hci2 before hci10.
bool AdapterBefore(const TBluetoothAdapter &a, const TBluetoothAdapter &b)
{
    // Paths differ only in the adapter number, so the shorter path sorts first: "/org/bluez/hci2"
    // comes before "/org/bluez/hci10", which plain string order would reverse.
    if (a.Path.size() != b.Path.size())
        return a.Path.size() < b.Path.size();
    return a.Path < b.Path;
}

void ReadObjects(const QDBusArgument &arg, TBluetoothView &view)
{
    // The argument has the signature a{oa{sa{sv}}}: object paths, each with its interfaces and
    // their properties. Every begin call is matched by its end call in the order QDBusArgument
    // expects.
    arg.beginMap();
    while (!arg.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        arg.beginMapEntry();
        arg >> path;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString name;
            QVariantMap props;
            arg.beginMapEntry();
            arg >> name >> props;
            arg.endMapEntry();
            interfaces.insert(name, props);
        }
        arg.endMap();
        arg.endMapEntry();

        // An object carrying both interfaces is read both as an adapter and as a device.
        if (const auto a = interfaces.constFind(kAdapter); a != interfaces.constEnd()) {
            TBluetoothAdapter ad;
            ad.Path = path.path();
            // Alias is preferred, and Name is used when Alias is missing or empty.
            ad.Name = a->value(QStringLiteral("Alias")).toString();
            if (ad.Name.isEmpty())
                ad.Name = a->value(QStringLiteral("Name")).toString();
            ad.Address = a->value(QStringLiteral("Address")).toString();
            ad.Powered = a->value(QStringLiteral("Powered")).toBool();
            ad.Discovering = a->value(QStringLiteral("Discovering")).toBool();
            ad.Discoverable = a->value(QStringLiteral("Discoverable")).toBool();
            // Connectable counts as true when BlueZ does not report it, so ScanMode then gives 1
            // for a powered adapter.
            ad.Connectable = a->value(QStringLiteral("Connectable"), true).toBool();
            view.Adapters.append(ad);
        }
        if (const auto d = interfaces.constFind(kDevice); d != interfaces.constEnd()) {
            TBluetoothDevice dev;
            dev.Path = path.path();
            // Adapter holds the object path of the device's adapter, which the collectors compare
            // with TBluetoothAdapter::Path.
            dev.Adapter = d->value(QStringLiteral("Adapter")).value<QDBusObjectPath>().path();
            dev.Name = d->value(QStringLiteral("Alias")).toString();
            if (dev.Name.isEmpty())
                dev.Name = d->value(QStringLiteral("Name")).toString();
            dev.Address = d->value(QStringLiteral("Address")).toString();
            dev.AddressType = d->value(QStringLiteral("AddressType")).toString();
            dev.Paired = d->value(QStringLiteral("Paired")).toBool();
            dev.Connected = d->value(QStringLiteral("Connected")).toBool();
            dev.Class = d->value(QStringLiteral("Class")).toUInt();
            // Only the low 16 bits of Appearance are kept.
            dev.Appearance = quint16(d->value(QStringLiteral("Appearance")).toUInt());
            dev.Uuids = d->value(QStringLiteral("UUIDs")).toStringList();
            view.Devices.append(dev);
        }
    }
    arg.endMap();
}

// The adapter the items report on: the first one.
const TBluetoothAdapter *CurrentAdapter(const TBluetoothView &view)
{
    // ReadBluez sorts the adapters, so this is the one with the lowest hci number. It is null when
    // there are no adapters.
    return view.Adapters.isEmpty() ? nullptr : &view.Adapters.first();
}

quint32 AdapterState(const TBluetoothAdapter &a)
{
    // 0 is off, 1 is powered, 2 is powered and discovering.
    if (!a.Powered)
        return 0;
    return a.Discovering ? 2 : 1;
}

quint32 ScanMode(const TBluetoothAdapter &a)
{
    // 0 when off or neither connectable nor discoverable, 1 when connectable only, 2 when
    // discoverable.
    if (!a.Powered)
        return 0;
    if (a.Discoverable)
        return 2;
    return a.Connectable ? 1 : 0;
}

void LogFailure(TConfigItem &item, const QString &method, const TBluetoothView &view)
{
    // Nothing is logged or recorded when the read gave no error, so an absent bus or BlueZ leaves
    // LastError as it was.
    if (view.Error.isEmpty())
        return;
    WriteLog(method, view.Error, logError);
    item.RawData.LastError = view.Error;
}

} // namespace

TBluetoothView ReadBluez(int timeoutMs)
{
    static QAtomicInt connections;
    // Each call gets its own connection name from an atomic counter, so concurrent reads never
    // share a connection or close each other's.
    const QString name = QStringLiteral("orvane-bluez-%1").arg(connections.fetchAndAddRelaxed(1));
    TBluetoothView view;
    {
        // The address is looked up at every connection: the bus library reads its variable
        // only once per process.
        const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // An address in the variable is connected to directly; otherwise the standard system bus
        // is used.
        const QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                                                      : QDBusConnection::connectToBus(QString::fromUtf8(address), name);
        // A bus that cannot be reached leaves the view empty, with no error set.
        if (bus.isConnected()) {
            QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
            owner.setArguments({kBluez});
            // When no one owns the BlueZ name, ManagerConnected stays false, the object call is
            // skipped, and no error is set.
            const QDBusMessage hasOwner = bus.call(owner, QDBus::Block, timeoutMs);
            view.ManagerConnected = hasOwner.type() == QDBusMessage::ReplyMessage && hasOwner.arguments().size() == 1 &&
                                    hasOwner.arguments().at(0).toBool();
            if (view.ManagerConnected) {
                const QDBusMessage call = QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                                         QStringLiteral("GetManagedObjects"));
                const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
                const QString signature = QStringLiteral("a{oa{sa{sv}}}");
                // A failed call and a reply of another shape both go into Error instead of being
                // parsed.
                if (reply.type() != QDBusMessage::ReplyMessage)
                    view.Error = QStringLiteral("BlueZ objects: %1 %2").arg(reply.errorName(), reply.errorMessage());
                else if (reply.signature() != signature || reply.arguments().size() != 1)
                    view.Error = QStringLiteral("BlueZ objects answered %1, not %2").arg(reply.signature(), signature);
                else
                    ReadObjects(reply.arguments().at(0).value<QDBusArgument>(), view);
            }
        }
    }
    // The connection handle above is out of scope by now, so disconnecting here releases the named
    // connection.
    QDBusConnection::disconnectFromBus(name);
    std::sort(view.Adapters.begin(), view.Adapters.end(), AdapterBefore);
    // Devices are ordered by object path, which keeps their rows in the same order between reads.
    std::sort(view.Devices.begin(), view.Devices.end(),
              [](const TBluetoothDevice &a, const TBluetoothDevice &b) { return a.Path < b.Path; });
    return view;
}

quint32 BluetoothType(const TBluetoothDevice &d)
{
    // Bit 1 means classic (a class of device is set) and bit 2 means low energy (a random address
    // or an appearance). A device with a class and a public address gives 1, one with both marks
    // gives 3, and one with neither gives 0.
    const bool classic = d.Class != 0;
    const bool lowEnergy = d.AddressType == QLatin1String("random") || d.Appearance != 0;
    return (classic ? 1 : 0) | (lowEnergy ? 2 : 0);
}

QString BluetoothServiceName(const QString &uuid)
{
    // 0000XXXX-0000-1000-8000-00805f9b34fb
    static const QLatin1String base("-0000-1000-8000-00805f9b34fb");
    // Only UUIDs of the form "0000XXXX" followed by the base suffix, in any letter case, are
    // looked up. "0000110b-0000-1000-8000-00805f9b34fb" gives 0x110B, "Audio Sink". Any other
    // UUID, or a number not in the table, comes back unchanged.
    if (uuid.size() == 36 && uuid.startsWith(QLatin1String("0000")) && uuid.mid(8).compare(base, Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const uint number = uuid.mid(4, 4).toUInt(&ok, 16);
        if (ok) {
            if (const auto it = ServiceNames().constFind(quint16(number)); it != ServiceNames().constEnd())
                return *it;
        }
    }
    return uuid;
}

void CollectBluetoothState(TConfigItem &item, const TBluetoothView &view)
{
    const QString method = QStringLiteral("GetBluetoothState");
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("bluetooth_state"), QStringLiteral("adapter_name"), QStringLiteral("adapter_address"),
                                         QStringLiteral("adapter_state"), QStringLiteral("scan_mode"), QStringLiteral("num_devices"),
                                         QStringLiteral("socket_timeout")});
    LogFailure(item, method, view);
    // An adapter is looked for only when BlueZ answered; otherwise the row reports none.
    const TBluetoothAdapter *adapter = view.ManagerConnected ? CurrentAdapter(view) : nullptr;
    TVarArray row;
    row << Variant(quint32(view.ManagerConnected ? 1 : 0));
    if (!adapter) {
        // Without an adapter, the name is the null-result text and the address, states and device
        // count are empty or zero, so the row still has all seven columns.
        row << Variant(TextStrings()->nullResult) << Variant(QString()) << Variant(quint32(0)) << Variant(quint32(0)) << Variant(quint32(0));
    } else {
        // num_devices counts only the paired devices of the reported adapter.
        const quint32 paired = quint32(std::count_if(view.Devices.cbegin(), view.Devices.cend(), [adapter](const TBluetoothDevice &d) {
            return d.Adapter == adapter->Path && d.Paired;
        }));
        row << Variant(adapter->Name) << Variant(adapter->Address) << Variant(AdapterState(*adapter)) << Variant(ScanMode(*adapter))
            << Variant(paired);
    }
    row << Variant(kSocketTimeoutMs);
    SetDataArray(item.RawData.RawValues, row, false);
}

void CollectBluetoothDevices(TConfigItem &item, const TBluetoothView &view)
{
    const QString method = QStringLiteral("GetBluetoothDevices");
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("ispaired"), QStringLiteral("state"),
                                         QStringLiteral("bluetooth_type"), QStringLiteral("num_services"), QStringLiteral("services")});
    LogFailure(item, method, view);
    const TBluetoothAdapter *adapter = view.ManagerConnected ? CurrentAdapter(view) : nullptr;
    // With no adapter, the table has its titles and no rows.
    if (!adapter)
        return;
    for (const TBluetoothDevice &d : view.Devices) {
        if (d.Adapter != adapter->Path || !d.Paired)
            continue;
        QStringList services;
        for (const QString &uuid : d.Uuids)
            services << BluetoothServiceName(uuid);
        // 2 means connected and 1 means paired but not connected; only paired devices reach this
        // line.
        const quint32 state = d.Connected ? 2 : 1;
        // num_services counts every UUID, and services lists their names joined by single spaces.
        SetDataArray(item.RawData.RawValues,
                     {Variant(d.Name), Variant(d.Address), Variant(d.Paired), Variant(state), Variant(BluetoothType(d)),
                      Variant(quint32(d.Uuids.size())), Variant(services.join(QLatin1Char(' ')).trimmed())},
                     true);
    }
}

void GetBluetoothState(PConfigItem pItem)
{
    // A null item is ignored. Each call reads BlueZ again with ReadBluez's default time-out.
    if (!pItem)
        return;
    WriteLog(QStringLiteral("GetBluetoothState"), QString(), logDebug);
    CollectBluetoothState(*pItem, ReadBluez());
}

void GetBluetoothDevices(PConfigItem pItem)
{
    if (!pItem)
        return;
    WriteLog(QStringLiteral("GetBluetoothDevices"), QString(), logDebug);
    CollectBluetoothDevices(*pItem, ReadBluez());
}
