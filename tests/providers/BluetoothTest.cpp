/*
 * Tests the Bluetooth provider. The pure helpers are checked first: BluetoothType derives a type
 * from class, appearance and address type, and BluetoothServiceName names service UUIDs. The rest
 * of the tests run ReadBluez against a private system bus on which python3-dbusmock plays BlueZ.
 * Each snapshot fills both the BLUETOOTH and BTDEVICES items, and the tests check their rows while
 * adapters, devices and properties change. Further cases cover a bus without BlueZ, no bus at all,
 * and a manager that never answers.
 */
#include "ProviderTestHelpers.h"
#include "core/SharedState.h"
#include "providers/Bluetooth.h"
#include "support/MockSystemBus.h"

#include <gtest/gtest.h>

namespace {

// The service name that the mock takes on the test bus.
const QString kBluez = QStringLiteral("org.bluez");
// The extra interface through which the mock is told to add adapters and devices.
const QString kMock = QStringLiteral("org.bluez.Mock");

// Places a four-digit number into the base UUID form, for example "110a" becomes
// 0000110a-0000-1000-8000-00805f9b34fb.
QString Uuid(const char *number)
{
    return QStringLiteral("0000%1-0000-1000-8000-00805f9b34fb").arg(QLatin1String(number));
}

// The given row's values as text, or an empty list when the item has fewer rows.
QStringList Row(const TConfigItem &item, int row = 0)
{
    QStringList out;
    if (row < item.RawData.RawValues.size())
        for (const Variant &v : item.RawData.RawValues.at(row))
            out << v.toString();
    return out;
}

// BLUETOOTH and BTDEVICES as the current bus shows them.
struct Items
{
    TConfigItem state = MakeItem(QStringLiteral("BLUETOOTH"));
    TConfigItem devices = MakeItem(QStringLiteral("BTDEVICES"));
    // Both items are filled from one snapshot, so they describe the same bus state.
    Items()
    {
        const TBluetoothView view = ReadBluez();
        CollectBluetoothState(state, view);
        CollectBluetoothDevices(devices, view);
    }
};

} // namespace

TEST(Bluetooth, TypesAndServiceNames)
{
    struct Case
    {
        quint32 cls;
        quint16 appearance;
        const char *addressType;
        quint32 type;
    };
    // As the table expects, a class alone gives 1, and a random address or an appearance alone
    // gives 2. A class together with either of them gives 3, and none of them gives 0.
    const Case cases[] = {
        {0, 0, "public", 0}, {0x5a020c, 0, "public", 1}, {0, 0, "random", 2},
        {0, 0x03c2, "public", 2}, {0x5a020c, 0, "random", 3}, {0x240404, 0x0941, "public", 3},
    };
    for (const Case &c : cases) {
        TBluetoothDevice d;
        d.Class = c.cls;
        d.Appearance = c.appearance;
        d.AddressType = QLatin1String(c.addressType);
        EXPECT_EQ(BluetoothType(d), c.type) << c.cls << ' ' << c.appearance << ' ' << c.addressType;
    }
    // The lookup ignores case, so "110B" is named as well. A UUID outside the base form or with an
    // unknown number comes back unchanged.
    const std::pair<QString, const char *> names[] = {
        {Uuid("1101"), "Serial Port"},
        {Uuid("110a"), "Audio Source"},
        {Uuid("110B"), "Audio Sink"},
        {Uuid("110e"), "A/V Remote Control"},
        {Uuid("111e"), "Handsfree"},
        {Uuid("1108"), "Headset"},
        {Uuid("1124"), "Human Interface Device"},
        {Uuid("1800"), "Generic Access"},
        {Uuid("1801"), "Generic Attribute"},
        // Not in the base UUID, or not a known number: the text itself.
        {QStringLiteral("00001101-0000-1000-8000-00805f9b34fc"), "00001101-0000-1000-8000-00805f9b34fc"},
        {QStringLiteral("12341101-0000-1000-8000-00805f9b34fb"), "12341101-0000-1000-8000-00805f9b34fb"},
        {Uuid("fe2c"), "0000fe2c-0000-1000-8000-00805f9b34fb"},
        {QStringLiteral("zz"), "zz"},
    };
    for (const auto &[uuid, name] : names)
        EXPECT_EQ(BluetoothServiceName(uuid), QString::fromLatin1(name)) << uuid.toStdString();
}

// Source: BlueZ played by python3-dbusmock's bluez5 template on a private system bus.
TEST(Bluetooth, BluezOnTheBus)
{
    if (!TMockSystemBus::Available())
        GTEST_SKIP() << "dbus-daemon is missing";
    TMockSystemBus bus;
    ASSERT_TRUE(bus.Start(QStringLiteral("bluez5"), kBluez)) << "no BlueZ on the test bus (python3-dbusmock installed? scripts/setup)";
    QString error;
    const auto mock = [&](const char *method, const QVariantList &args) {
        const bool ok = bus.Call(kBluez, QStringLiteral("/"), QLatin1String(method), args, &error, kMock);
        EXPECT_TRUE(ok) << method << ": " << error.toStdString();
        return ok;
    };
    const auto update = [&](const QString &path, const QString &interface, const QVariantMap &props) {
        const bool ok = bus.Call(kBluez, path, QStringLiteral("UpdateProperties"), {interface, props}, &error);
        EXPECT_TRUE(ok) << path.toStdString() << ": " << error.toStdString();
        return ok;
    };

    // The manager without an adapter.
    {
        Items none;
        EXPECT_EQ(Row(none.state), (QStringList{"1", TextStrings()->nullResult, "", "0", "0", "0", "5000"}));
        EXPECT_TRUE(none.devices.RawData.RawValues.isEmpty());
    }

    ASSERT_TRUE(mock("AddAdapter", {QStringLiteral("hci1"), QStringLiteral("second")}));
    // hci1 is added before hci0, yet the state row below shows hci0's name.
    ASSERT_TRUE(mock("AddAdapter", {QStringLiteral("hci0"), QStringLiteral("orvane-test")}));
    // A paired, connected phone; a paired low-energy mouse, not connected; a device seen but
    // not paired; a paired device of the other adapter.
    const QString phone = QStringLiteral("11:22:33:44:55:66"), mouse = QStringLiteral("AA:BB:CC:DD:EE:01");
    ASSERT_TRUE(mock("AddDevice", {QStringLiteral("hci0"), phone, QStringLiteral("Phone")}));
    ASSERT_TRUE(mock("PairDevice", {QStringLiteral("hci0"), phone, 5898764}));
    ASSERT_TRUE(mock("ConnectDevice", {QStringLiteral("hci0"), phone}));
    // Class and UUIDs are set directly on the device object, because the mock's AddDevice does not
    // take them.
    ASSERT_TRUE(update(QStringLiteral("/org/bluez/hci0/dev_11_22_33_44_55_66"), QStringLiteral("org.bluez.Device1"),
                       {{QStringLiteral("Class"), QVariant::fromValue(uint(5898764))},
                        {QStringLiteral("UUIDs"), QStringList{Uuid("110a"), Uuid("111f"), Uuid("1800")}}}));
    ASSERT_TRUE(mock("AddDevice", {QStringLiteral("hci0"), mouse, QStringLiteral("Mouse")}));
    ASSERT_TRUE(mock("PairDevice", {QStringLiteral("hci0"), mouse, 0}));
    ASSERT_TRUE(update(QStringLiteral("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01"), QStringLiteral("org.bluez.Device1"),
                       {{QStringLiteral("AddressType"), QStringLiteral("random")},
                        {QStringLiteral("Appearance"), QVariant::fromValue(ushort(0x03c2))},
                        {QStringLiteral("UUIDs"), QStringList{Uuid("1812"), QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e")}}}));
    ASSERT_TRUE(mock("AddDevice", {QStringLiteral("hci0"), QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("Stranger")}));
    ASSERT_TRUE(mock("AddDevice", {QStringLiteral("hci1"), QStringLiteral("CC:BB:CC:DD:EE:03"), QStringLiteral("Other")}));
    ASSERT_TRUE(mock("PairDevice", {QStringLiteral("hci1"), QStringLiteral("CC:BB:CC:DD:EE:03"), 0}));

    {
        Items items;
        EXPECT_EQ(Row(items.state), (QStringList{"1", "orvane-test", "00:01:02:03:04:05", "1", "1", "2", "5000"}));
        // Only hci0's paired devices are listed, so the unpaired device and the device on hci1 are
        // left out.
        ASSERT_EQ(items.devices.RawData.RawValues.size(), 2);
        EXPECT_EQ(Row(items.devices, 0),
                  (QStringList{"Phone", phone, "True", "2", "1", "3", "Audio Source Handsfree Audio Gateway Generic Access"}));
        EXPECT_EQ(Row(items.devices, 1),
                  (QStringList{"Mouse", mouse, "True", "1", "2", "2",
                               "Human Interface Device over GATT 6e400001-b5a3-f393-e0a9-e50e24dcca9e"}));
        // The paired column stays a boolean value rather than text.
        EXPECT_TRUE(items.devices.RawData.RawValues.at(0).at(2).isBool());
    }

    // Adapter states and scan modes.
    struct Case
    {
        bool powered, discovering, discoverable;
        const char *state, *scan;
    };
    // An adapter that is not powered gives 0 in both columns. When it is powered, the state goes
    // from 1 to 2 while it discovers, and a discoverable adapter gives scan mode 2.
    const Case cases[] = {
        {true, true, true, "2", "2"},
        {true, false, true, "1", "2"},
        {false, false, false, "0", "0"},
        {false, true, true, "0", "0"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(update(QStringLiteral("/org/bluez/hci0"), QStringLiteral("org.bluez.Adapter1"),
                           {{QStringLiteral("Powered"), c.powered}, {QStringLiteral("Discovering"), c.discovering},
                            {QStringLiteral("Discoverable"), c.discoverable}}));
        Items items;
        EXPECT_EQ(Row(items.state).mid(3, 2), (QStringList{c.state, c.scan})) << c.powered << c.discovering << c.discoverable;
    }
}

TEST(Bluetooth, NoManager)
{
    if (!TMockSystemBus::Available())
        GTEST_SKIP() << "dbus-daemon is missing";
    // The same defaults as with a manager and no adapter, except for a "0" instead of "1" in the
    // first column.
    const QStringList defaults{"0", TextStrings()->nullResult, "", "0", "0", "0", "5000"};
    {
        // A system bus without BlueZ.
        TMockSystemBus bus;
        ASSERT_TRUE(bus.StartBus());
        Items items;
        EXPECT_EQ(Row(items.state), defaults);
        EXPECT_TRUE(items.devices.RawData.RawValues.isEmpty());
        EXPECT_TRUE(items.state.RawData.LastError.isEmpty());
    }
    {
        // No system bus at all.
        TMockSystemBus bus;
        // Points the system bus address at a socket that does not exist, so connecting fails.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus");
        Items items;
        EXPECT_EQ(Row(items.state), defaults);
        EXPECT_TRUE(items.devices.RawData.RawValues.isEmpty());
    }
}

// A BlueZ that does not answer in time: the item gives up after the time-out with an error
// instead of waiting.
TEST(Bluetooth, ManagerThatDoesNotAnswer)
{
    if (!TMockSystemBus::Available())
        GTEST_SKIP() << "dbus-daemon is missing";
    TMockSystemBus bus;
    ASSERT_TRUE(bus.Start(QStringLiteral("bluez5"), kBluez));
    QString error;
    // Replaces GetManagedObjects with a handler that sleeps for 30 s before it returns.
    ASSERT_TRUE(bus.Call(kBluez, QStringLiteral("/"), QStringLiteral("AddMethod"),
                         {QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"), QString(),
                          QStringLiteral("a{oa{sa{sv}}}"), QStringLiteral("import time; time.sleep(30); ret = {}")},
                         &error))
        << error.toStdString();
    TConfigItem state = MakeItem(QStringLiteral("BLUETOOTH"));
    // The short time-out passed to ReadBluez makes the read give up long before the handler
    // returns.
    CollectBluetoothState(state, ReadBluez(300));
    EXPECT_EQ(Row(state), (QStringList{"1", TextStrings()->nullResult, "", "0", "0", "0", "5000"}));
    EXPECT_TRUE(state.RawData.LastError.contains(QLatin1String("NoReply"))) << state.RawData.LastError.toStdString();
}
