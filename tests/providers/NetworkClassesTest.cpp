// The network classes over fixed interface lists (and the net-basic tree for the facts of
// files), and over the running machine.

#include "OneClassSet.h"
#include "ProviderTestHelpers.h"

#include "config/InfoFile.h"
#include "config/ItemLines.h"
#include "core/Resources.h"
#include "platform/NetInterfaces.h"
#include "providers/NetworkClasses.h"
#include "providers/WmiItem.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <linux/if.h>
#include <linux/if_arp.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each row of a result as "value|value|…" ("<null>" for a null value).
QStringList Rows(const WqlResult &r);

// Lines as one text, so that a failing comparison prints readably.
std::string Text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

QStringList Rows(const WqlResult &r)
{
    QStringList out;
    for (const TVarArray &row : r.rows) {
        QStringList cells;
        for (const Variant &v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

TNetAddress Address(int family, const char *text, int prefix)
{
    TNetAddress a;
    a.Family = family;
    a.Address = QString::fromLatin1(text);
    a.Prefix = prefix;
    return a;
}

TNetAdapter Adapter(int index, const char *name, quint16 arp, quint32 flags, quint8 oper)
{
    TNetAdapter a;
    a.Index = index;
    a.Name = QString::fromLatin1(name);
    a.ArpType = arp;
    a.Flags = flags;
    a.OperState = oper;
    return a;
}

// Flags of an interface that is up, running and has its lower layer up.
constexpr quint32 kUp = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;

// The interfaces of the net-basic machine: the loopback, a wired link with a networkd lease, a
// wireless one with a dhclient lease, a wired link that is down, and a tunnel.
QList<TNetAdapter> Machine()
{
    TNetAdapter lo = Adapter(1, "lo", ARPHRD_LOOPBACK, kUp | IFF_LOOPBACK, IF_OPER_UNKNOWN);
    // An all-zero hardware address, which the adapter class reports as a null MACAddress.
    lo.HwAddress = QByteArray(6, '\0');
    lo.Mtu = 65536;
    lo.Addresses = {Address(AF_INET, "127.0.0.1", 8), Address(AF_INET6, "::1", 128)};

    TNetAdapter eth0 = Adapter(2, "eth0", ARPHRD_ETHER, kUp, IF_OPER_UP);
    eth0.HwAddress = QByteArray::fromHex("525400a1b2c3");
    eth0.Mtu = 1500;
    eth0.Driver = QStringLiteral("e1000e");
    eth0.Physical = true;
    eth0.SpeedBitsPerSec = 1000000000ull;
    eth0.Addresses = {Address(AF_INET, "192.168.2.17", 24), Address(AF_INET6, "fd00::17", 64),
                      Address(AF_INET6, "fe80::5054:ff:fea1:b2c3", 64)};

    TNetAdapter wlan0 = Adapter(3, "wlan0", ARPHRD_ETHER, IFF_UP, IF_OPER_DORMANT);
    wlan0.HwAddress = QByteArray::fromHex("0c8bfd010203");
    wlan0.Wireless = true;
    wlan0.Physical = true;
    wlan0.Driver = QStringLiteral("iwlwifi");
    wlan0.Addresses = {Address(AF_INET, "192.168.1.31", 24), Address(AF_INET, "10.0.0.5", 32)};

    TNetAdapter eth1 = Adapter(4, "eth1", ARPHRD_ETHER, 0, IF_OPER_DOWN);
    eth1.HwAddress = QByteArray::fromHex("525400a1b2c4");
    eth1.Physical = true;

    TNetAdapter eth2 = Adapter(5, "eth2", ARPHRD_ETHER, IFF_UP, IF_OPER_LOWERLAYERDOWN);
    eth2.Kind = QStringLiteral("veth");

    TNetAdapter tun = Adapter(6, "tun0", ARPHRD_NONE, kUp, IF_OPER_UNKNOWN);
    tun.Kind = QStringLiteral("tun");
    return {lo, eth0, wlan0, eth1, eth2, tun};
}

TNetAdapterSource Fixed(const QList<TNetAdapter> &adapters)
{
    // The source succeeds every time with a copy of the given list.
    return [adapters](QList<TNetAdapter> &out, QString *) {
        out = adapters;
        return true;
    };
}

TNetAdapterSource Failing()
{
    // The source fails with an empty list and an error text.
    return [](QList<TNetAdapter> &out, QString *error) {
        out.clear();
        *error = QStringLiteral("netlink refused");
        return false;
    };
}

QString NetBasic()
{
    // Fixture root for the files the classes read, such as leases and resolver settings.
    return FixturePath(QStringLiteral("platform/net-basic"));
}

TEST(NetworkAdapterClass, OneObjectPerInterfaceWithItsState)
{
    const TOneClassSet classes(MakeNetworkAdapterClass(NetBasic(), Fixed(Machine())));
    const WqlResult r = RunWqlText(classes, QStringLiteral(
        "select Name, NetConnectionID, DeviceID, InterfaceIndex, Description, AdapterType, AdapterTypeID, MACAddress, "
        "NetEnabled, NetConnectionStatus, PhysicalAdapter, Speed, ServiceName from Win32_NetworkAdapter"));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // Description and ServiceName fall back in turn: the driver if known (e1000e), else the
    // interface kind (veth, tun), else the name (lo, eth1). Ethernet ARP types give "Ethernet
    // 802.3" and wireless ones "Wireless", while the loopback and ARPHRD_NONE types give null.
    // Speed appears only where it is known. NetEnabled is False only for eth1, whose flags are 0.
    EXPECT_EQ(Text(Rows(r)), Text(QStringList{
        "lo|lo|1|1|lo|<null>|<null>|<null>|True|2|False|<null>|<null>",
        "eth0|eth0|2|2|e1000e|Ethernet 802.3|0|52:54:00:A1:B2:C3|True|2|True|1000000000|e1000e",
        "wlan0|wlan0|3|3|iwlwifi|Wireless|9|0C:8B:FD:01:02:03|True|8|True|<null>|iwlwifi",
        "eth1|eth1|4|4|eth1|Ethernet 802.3|0|52:54:00:A1:B2:C4|False|0|True|<null>|<null>",
        "eth2|eth2|5|5|veth|Ethernet 802.3|0|<null>|True|7|False|<null>|<null>",
        "tun0|tun0|6|6|tun|<null>|<null>|<null>|True|2|False|<null>|<null>",
    }));
    // Only Speed and NetConnectionStatus have their CIM types checked.
    for (const WqlColumn &c : r.columns) {
        if (c.name == QLatin1String("Speed")) {
            EXPECT_EQ(c.cimType, CimType::UInt64);
        } else if (c.name == QLatin1String("NetConnectionStatus")) {
            EXPECT_EQ(c.cimType, CimType::UInt16);
        }
    }
}

TEST(NetworkAdapterClass, ConditionsAndAFailedListing)
{
    const TOneClassSet classes(MakeNetworkAdapterClass(NetBasic(), Fixed(Machine())));
    const struct
    {
        const char *where;
        const char *names;
    } cases[] = {
        {"PhysicalAdapter = true and NetEnabled = true", "eth0 wlan0"},
        {"NetConnectionStatus = 2", "lo eth0 tun0"},
        {"AdapterType is null", "lo tun0"},
        {"MACAddress like '52:54:00:%'", "eth0 eth1"},
        {"Speed > 0", "eth0"},
    };
    for (const auto &c : cases) {
        const WqlResult r = RunWqlText(classes, QStringLiteral("select Name from Win32_NetworkAdapter where ") + QLatin1String(c.where));
        EXPECT_TRUE(r.error.isEmpty()) << c.where;
        EXPECT_EQ(Rows(r).join(QLatin1Char(' ')), QLatin1String(c.names)) << c.where;
    }
    // A failed listing gives an empty result with no error text rather than a failed query.
    const TOneClassSet broken(MakeNetworkAdapterClass(NetBasic(), Failing()));
    const WqlResult r = RunWqlText(broken, QStringLiteral("select * from Win32_NetworkAdapter"));
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_TRUE(r.rows.isEmpty());
}

TEST(NetworkAdapterConfigurationClass, AddressesRoutesLeasesAndResolversOfTheTree)
{
    QList<TNetAdapter> machine = Machine();
    // In Machine wlan0 is dormant. Here it is marked up so that its lease and resolvers are
    // checked.
    machine[2].OperState = IF_OPER_UP; // wlan0 associated
    const TOneClassSet classes(MakeNetworkAdapterConfigurationClass(NetBasic(), Fixed(machine)));
    const WqlResult r = RunWqlText(classes, QStringLiteral(
        "select SettingID, Index, IPEnabled, IPAddress, IPSubnet, DefaultIPGateway, DNSServerSearchOrder, DNSDomain, "
        "DHCPEnabled, DHCPServer, MACAddress, MTU from Win32_NetworkAdapterConfiguration"));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // eth0: networkd's lease and per-link servers; wlan0: dhclient's last lease and the
    // system's resolvers (the stub's upstream servers); a /32 address has a full mask.
    EXPECT_EQ(Text(Rows(r)), Text(QStringList{
        "lo|1|True|127.0.0.1 ::1|255.0.0.0 128|<null>|<null>|<null>|<null>|<null>|<null>|65536",
        "eth0|2|True|192.168.2.17 fd00::17 fe80::5054:ff:fea1:b2c3|255.255.255.0 64 64|192.168.2.1 fe80::1|"
        "192.168.2.1 2001:db8::53|lan|True|192.168.2.1|52:54:00:A1:B2:C3|1500",
        "wlan0|3|True|192.168.1.31 10.0.0.5|255.255.255.0 255.255.255.255|192.168.1.254|192.168.2.1 2001:db8::53|lan|True|"
        "192.168.1.254|0C:8B:FD:01:02:03|0",
        "eth1|4|False|<null>|<null>|<null>|<null>|<null>|<null>|<null>|52:54:00:A1:B2:C4|0",
        "eth2|5|False|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
        "tun0|6|False|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
    }));
    const WqlResult filtered = RunWqlText(classes, QStringLiteral(
        "select SettingID from Win32_NetworkAdapterConfiguration where IPAddress like '%192.168.%' and DHCPEnabled = true"));
    // A row passes when its IPAddress values match the pattern and DHCP is enabled. lo has no
    // lease and matches no 192.168. address, so it is left out.
    EXPECT_EQ(Text(Rows(filtered)), Text({"eth0", "wlan0"}));
}

// A changing interface list and clock for the rate class.
struct RateFixture
{
    QList<TNetAdapter> adapters;
    qint64 now = 0;
    // classes is declared after adapters and now, and its lambdas capture this. Each query
    // therefore reads whatever the test last stored, and the fixture must not be copied.
    const TOneClassSet classes{MakeNetworkInterfacePerfClass(
        QStringLiteral("/"),
        [this](QList<TNetAdapter> &out, QString *) {
            out = adapters;
            return true;
        },
        [this] { return now; })};

    // "name rx tx packets-in packets-out" of each interface.
    QStringList Query(const QString &where = QString())
    {
        const WqlResult r = RunWqlText(classes, QStringLiteral(
            "select Name, BytesReceivedPersec, BytesSentPersec, PacketsReceivedPersec, PacketsSentPersec "
            "from Win32_PerfFormattedData_Tcpip_NetworkInterface") + where);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        QStringList out;
        for (const QString &row : Rows(r))
            out << QString(row).replace(QLatin1Char('|'), QLatin1Char(' '));
        return out;
    }
};

TNetAdapter Counting(int index, const char *name, quint64 rxBytes, quint64 txBytes, quint64 rxPackets, quint64 txPackets)
{
    // An up Ethernet adapter with byte and packet counters; its four error and discard counters
    // are 0.
    TNetAdapter a = Adapter(index, name, ARPHRD_ETHER, kUp, IF_OPER_UP);
    a.Counters = TNetCounters{rxBytes, txBytes, rxPackets, txPackets, 0, 0, 0, 0};
    return a;
}

TEST(NetworkInterfacePerfClass, RatesFromTheBaselineOfEachInterface)
{
    // Rates are counter changes divided by the seconds elapsed. From 10000 to 12000 ms, eth0
    // receives 4000 bytes, giving 2000, and 20 packets, giving 10. A query less than a second
    // after the baseline repeats the last rates and keeps that baseline, so the query at 14000
    // measures over 2 s from 12000. 5 sent packets there give 0 after truncation. At 15500, 10
    // bytes over 1.5 s truncate to 6.
    RateFixture f;
    const struct Step
    {
        const char *what;
        qint64 ms;
        QList<TNetAdapter> adapters;
        QStringList rows;
    } steps[] = {
        {"the first query gives 0", 10000,
         {Counting(2, "eth0", 1000, 500, 10, 5), Counting(3, "wlan0", 70000, 9000, 70, 9)},
         {"eth0 0 0 0 0", "wlan0 0 0 0 0"}},
        {"two seconds later: the change per second", 12000,
         {Counting(2, "eth0", 5000, 2500, 30, 15), Counting(3, "wlan0", 70000, 9000, 70, 9)},
         {"eth0 2000 1000 10 5", "wlan0 0 0 0 0"}},
        {"a query within a second repeats the rates of the baseline", 12300,
         {Counting(2, "eth0", 9000, 2600, 40, 16), Counting(3, "wlan0", 80000, 9000, 80, 9)},
         {"eth0 2000 1000 10 5", "wlan0 0 0 0 0"}},
        {"and the next one measures from that baseline", 14000,
         {Counting(2, "eth0", 9000, 2600, 40, 16), Counting(3, "wlan0", 80000, 9000, 80, 9)},
         {"eth0 2000 50 5 0", "wlan0 5000 0 5 0"}},
        {"fractions of a second, rates truncated", 15500,
         {Counting(2, "eth0", 9010, 2600, 40, 16), Counting(3, "wlan0", 80000, 9000, 80, 9)},
         {"eth0 6 0 0 0", "wlan0 0 0 0 0"}},
        {"counters that went back start afresh; a vanished interface is forgotten", 16500,
         {Counting(2, "eth0", 100, 50, 1, 1)},
         {"eth0 0 0 0 0"}},
        {"measured from the new values", 17500,
         {Counting(2, "eth0", 1100, 150, 11, 2), Counting(3, "wlan0", 90000, 9500, 90, 10)},
         {"eth0 1000 100 10 1", "wlan0 0 0 0 0"}},
        {"a re-created interface (new index) starts afresh though its counters grew", 18500,
         {Counting(7, "eth0", 50000, 9000, 500, 90), Counting(3, "wlan0", 91000, 9500, 91, 10)},
         {"eth0 0 0 0 0", "wlan0 1000 0 1 0"}},
        {"64-bit counters without overflow", 19500,
         {Counting(7, "eth0", 18446744073709551000ull, 9000, 500, 90), Counting(3, "wlan0", 91000, 9500, 91, 10)},
         {"eth0 18446744073709501000 0 0 0", "wlan0 0 0 0 0"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // A changed index or counters lower than the baseline start the interface afresh at 0. An
        // interface missing from a listing loses its baseline, so wlan0 also starts at 0 when it
        // returns. The last step shows a change near 2^64 passing through unchanged.
        f.now = s.ms;
        f.adapters = s.adapters;
        EXPECT_EQ(Text(f.Query()), Text(s.rows));
    }
}

TEST(NetworkInterfacePerfClass, BandwidthTotalsAndFilters)
{
    RateFixture f;
    TNetAdapter eth0 = Counting(2, "eth0", 0, 0, 0, 0);
    eth0.SpeedBitsPerSec = 10000000000ull;
    TNetAdapter enp = Counting(3, "enp3s0", 0, 0, 0, 0); // no link speed known
    TNetAdapter wlan = Counting(4, "wlp2s0", 0, 0, 0, 0);
    wlan.Wireless = true;
    TNetAdapter quiet = Adapter(5, "ens9", ARPHRD_ETHER, kUp, IF_OPER_UP); // no counters
    quiet.SpeedBitsPerSec = 1000000ull;
    f.adapters = {eth0, enp, wlan, quiet};
    f.Query();
    f.now += 2000;
    f.adapters[0].Counters = TNetCounters{4000, 2000, 40, 20, 1, 2, 3, 4};
    f.adapters[2].Counters = TNetCounters{600, 0, 6, 0, 0, 0, 0, 0};

    const WqlResult r = RunWqlText(f.classes, QStringLiteral(
        "select Name, CurrentBandwidth, BytesTotalPersec, PacketsPersec, PacketsReceivedErrors, PacketsOutboundErrors, "
        "PacketsReceivedDiscarded, PacketsOutboundDiscarded from Win32_PerfFormattedData_Tcpip_NetworkInterface"));
    // BytesTotalPersec and PacketsPersec add both directions: (4000+2000)/2 s gives 3000 and
    // (40+20)/2 gives 30. The error and discard columns show the counters as read, not divided by
    // time. An unknown speed gives bandwidth 0. ens9 has no counters, so its rate columns are
    // null.
    EXPECT_EQ(Text(Rows(r)), Text(QStringList{"eth0|10000000000|3000|30|1|2|3|4", "enp3s0|0|0|0|0|0|0|0",
                                    "wlp2s0|0|300|3|0|0|0|0", "ens9|1000000|<null>|<null>|<null>|<null>|<null>|<null>"}));

    // The built-in configuration's two rows: wireless names, and wired ones with a link.
    f.now += 2000;
    EXPECT_EQ(f.Query(QStringLiteral(" where Name like \"wl%\"")), QStringList{"wlp2s0 0 0 0 0"});
    // ens9 passes CurrentBandwidth>0 through its speed alone. With no change over the 2 s, eth0's
    // rates are now 0.
    EXPECT_EQ(f.Query(QStringLiteral(" where Name like \"e%\" and CurrentBandwidth>0")),
              (QStringList{"eth0 0 0 0 0", "ens9 <null> <null> <null> <null>"}));
}

TEST(NetworkInterfacePerfClass, AFailedListingKeepsTheBaselines)
{
    RateFixture f;
    bool fail = false;
    const TOneClassSet classes(MakeNetworkInterfacePerfClass(
        QStringLiteral("/"),
        [&](QList<TNetAdapter> &out, QString *error) {
            if (fail) {
                *error = QStringLiteral("netlink refused");
                return false;
            }
            out = f.adapters;
            return true;
        },
        [&] { return f.now; }));
    const QString query = QStringLiteral("select Name, BytesReceivedPersec from Win32_PerfFormattedData_Tcpip_NetworkInterface");
    f.adapters = {Counting(2, "eth0", 1000, 0, 0, 0)};
    RunWqlText(classes, query);
    fail = true;
    f.now = 1000;
    // The failed listing gives no rows and leaves eth0's baseline of 1000 at time 0. The next
    // query then measures 4000 bytes over 2 s, giving 2000.
    EXPECT_TRUE(RunWqlText(classes, query).rows.isEmpty());
    fail = false;
    f.now = 2000;
    f.adapters = {Counting(2, "eth0", 5000, 0, 0, 0)};
    EXPECT_EQ(Rows(RunWqlText(classes, query)), QStringList{"eth0|2000"});
}

TEST(NetworkInterfacePerfClass, QueriesFromSeveralThreadsMeetOnlyOlderBaselines)
{
    // Every reading and every clock value is newer than the one before, as on a real machine;
    // after the first query every one must see a rate, never counters that went back.
    std::atomic<quint64> bytes{1000};
    std::atomic<qint64> clock{0};
    const TOneClassSet classes(MakeNetworkInterfacePerfClass(
        QStringLiteral("/"),
        [&](QList<TNetAdapter> &out, QString *) {
            // Readings and clock values both grow atomically. The yield lets another thread read
            // and store a newer reading in between, so this query's older reading may reach the
            // class after a newer baseline.
            const quint64 n = bytes += 1000;
            std::this_thread::yield(); // let the others run between reading and storing
            out = {Counting(2, "eth0", n, n, n, n)};
            return true;
        },
        [&] { return clock += 1000; }));
    std::atomic<int> zero{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const WqlResult r = RunWqlText(classes, QStringLiteral(
                    "select BytesReceivedPersec from Win32_PerfFormattedData_Tcpip_NetworkInterface"));
                // A missing row and a zero rate both count. Over 4 threads of 200 queries each,
                // only one may land here.
                if (r.rows.size() != 1 || r.rows.at(0).at(0).toUInt64() == 0)
                    ++zero;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(zero.load(), 1) << "only the first query has no baseline";
}

TEST(BuiltInConfiguration, NetworkRowsTakeWirelessAndWiredInterfaces)
{
    // Interfaces as Linux names them: wireless wl*, wired eth* and en* (a virtual machine's
    // wired link often reports no speed), and others the rows leave out.
    QList<TNetAdapter> adapters;
    int index = 0;
    for (const char *name : {"lo", "wlp2s0", "enp3s0", "eth0", "docker0", "veth1a2b3c", "wlan0", "ens5", "tun0"}) {
        TNetAdapter a = Counting(++index, name, 0, 0, 0, 0);
        if (QByteArray(name) == "enp3s0")
            a.SpeedBitsPerSec = 1000000000ull;
        adapters << a;
    }
    const TOneClassSet classes(MakeNetworkInterfacePerfClass(QStringLiteral("/"), Fixed(adapters), [] { return qint64(0); }));

    QStringList rows;
    const TInfoFile ini = TInfoFile::fromBytes(ResourceBytes(QStringLiteral("DEFAULT_CONFIG")));
    for (const QString &line : ini.ReadSectionValues(QStringLiteral("items"))) {
        const TItemLine parts = SplitItemLine(line);
        if (parts.Keyword != QLatin1String("WMI"))
            continue;
        TConfigItem item = MakeItem(QStringLiteral("WMI"));
        ParseOptions(item, parts.Options);
        // Runs each WMI line in the items section of the DEFAULT_CONFIG resource against the fixed
        // class set. Lines with other keywords are skipped.
        CollectCustomWMI(item, classes);
        EXPECT_TRUE(item.RawData.LastError.isEmpty()) << item.RawData.LastError.toStdString();
        const int name = int(item.RawData.Titles.indexOf(QStringLiteral("Name")));
        QStringList names;
        for (const TVarArray &row : std::as_const(item.RawData.RawValues))
            names << row.value(name).toString();
        // Each entry is the item's text option followed by the Name column of its rows.
        rows << OptionText(item, QStringLiteral("text")) + QStringLiteral(": ") + names.join(QLatin1Char(' '));
    }
    // Rows keep the order of the adapter list. lo, docker0, veth1a2b3c and tun0 appear in no row.
    EXPECT_EQ(Text(rows), Text({"Wifi Traffic: wlp2s0 wlan0", "Ethernet Traffic: enp3s0 eth0 ens5"}));
}

TEST(NetworkClassesLive, TheKernelsInterfacesAndCounters)
{
    const QStringList sysfs = QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    const TOneClassSet adapters(MakeNetworkAdapterClass(QStringLiteral("/")));
    QStringList names = Rows(RunWqlText(adapters, QStringLiteral("select Name from Win32_NetworkAdapter")));
    names.sort();
    // Both lists are sorted by name, so only the set of interfaces is compared.
    EXPECT_EQ(names, sysfs);

    // The counters of each interface lie between two readings of sysfs around the query.
    const auto counter = [](const QString &ifName, const char *name) {
        return ReadFileBytes(QStringLiteral("/sys/class/net/%1/statistics/%2").arg(ifName, QLatin1String(name))).trimmed().toULongLong();
    };
    const char *files[] = {"rx_bytes", "tx_bytes", "rx_packets", "tx_packets"};
    QMap<QString, QList<quint64>> before, after;
    for (const QString &n : sysfs)
        for (const char *file : files)
            before[n] << counter(n, file);
    QList<TNetAdapter> links;
    QString error;
    // Reading sysfs just before and just after ReadLinks brackets the counters it returns. Each of
    // its values must lie between the two readings.
    ASSERT_TRUE(TNetInterfaceReader().ReadLinks(links, &error)) << error.toStdString();
    for (const QString &n : sysfs)
        for (const char *file : files)
            after[n] << counter(n, file);
    for (const TNetAdapter &a : std::as_const(links)) {
        SCOPED_TRACE(a.Name.toStdString());
        ASSERT_TRUE(a.Counters.has_value());
        EXPECT_TRUE(a.Addresses.isEmpty()) << "links only";
        // The order here matches files[], so index i compares the same counter in both readings.
        const quint64 got[] = {a.Counters->RxBytes, a.Counters->TxBytes, a.Counters->RxPackets, a.Counters->TxPackets};
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(got[i], before.value(a.Name).value(i)) << files[i];
            EXPECT_LE(got[i], after.value(a.Name).value(i)) << files[i];
        }
    }
}

} // namespace
