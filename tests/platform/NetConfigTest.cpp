/*
 * Checks the network readers against the net-basic tree and the live system: default gateways from
 * the route tables, resolver servers and domain, DHCP leases, IP counters and the TCP table, and
 * the mapping of kernel link types and states to IANA numbers. The root argument picks the tree,
 * and a missing root gives empty results. An empty root must mean the live files, never a relative
 * path.
 */
#include "platform/NetConfig.h"
#include "platform/NetInterfaces.h"
#include "platform/NetStatistics.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <linux/if.h>
#include <linux/if_arp.h>

namespace {

QString NetRoot()
{
    return FixturePath(QStringLiteral("platform/net-basic"));
}

TEST(NetRoutes, DefaultGatewaysPerInterface)
{
    const QMap<QString, QStringList> v4 = ReadIpv4Gateways(NetRoot());
    EXPECT_EQ(v4.value(QStringLiteral("eth0")), QStringList{QStringLiteral("192.168.2.1")});
    EXPECT_EQ(v4.value(QStringLiteral("wlan0")), QStringList{QStringLiteral("192.168.1.254")}) << "two metrics, one gateway";
    EXPECT_FALSE(v4.contains(QStringLiteral("eth1"))) << "a route without the gateway flag";
    const QMap<QString, QStringList> v6 = ReadIpv6Gateways(NetRoot());
    EXPECT_EQ(v6.value(QStringLiteral("eth0")), QStringList{QStringLiteral("fe80::1")});
    EXPECT_FALSE(v6.contains(QStringLiteral("lo")));
    EXPECT_TRUE(ReadIpv4Gateways(QStringLiteral("/nonexistent-orvane-root")).isEmpty());
}

// An empty root is the live system, as for every reader: never a tree under the current folder.
TEST(NetRoutes, AnEmptyRootIsTheLiveSystem)
{
    // Builds a small tree with a resolver file and a route whose flags mark a gateway. Reading it
    // by its path first shows the tree itself is valid, so the later misses can only come from the
    // empty root.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("etc"));
    QDir(dir.path()).mkpath(QStringLiteral("proc/net"));
    WriteFileBytes(dir.filePath(QStringLiteral("etc/resolv.conf")), "nameserver 192.0.2.99\n");
    WriteFileBytes(dir.filePath(QStringLiteral("proc/net/route")),
                   "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                   "fake0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n");
    ASSERT_EQ(ReadIpv4Gateways(dir.path()).value(QStringLiteral("fake0")), QStringList{QStringLiteral("192.168.2.1")});

    const QString before = QDir::currentPath();
    // With the current folder set to the tree, an empty root resolved as a relative path would
    // find these files.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QStringList servers = ReadResolverConfig(QString()).Nameservers;
    const QMap<QString, QStringList> gateways = ReadIpv4Gateways(QString());
    // The old folder is restored before the checks so that later tests do not run inside the
    // temporary tree.
    QDir::setCurrent(before);
    EXPECT_FALSE(servers.contains(QStringLiteral("192.0.2.99")));
    EXPECT_FALSE(gateways.contains(QStringLiteral("fake0")));
}

TEST(ResolverConfig, ParsesServersAndDomain)
{
    struct Case
    {
        const char *text;
        QStringList servers;
        const char *domain;
    };
    const Case cases[] = {
        {"nameserver 1.1.1.1\nnameserver  2001:db8::1 # home\n", {"1.1.1.1", "2001:db8::1"}, ""},
        {"domain a.example\nsearch b.example c.example\n", {}, "b.example"},
        {"search b.example\ndomain a.example\n", {}, "a.example"},
        {"; comment\n#nameserver 9.9.9.9\nnameserver\nsearch .\n", {}, ""},
    };
    // A trailing comment after a server is dropped. Of domain and search, the later line wins, and
    // search gives its first entry. Comment lines, a bare nameserver and a search of "." yield
    // nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TResolverConfig r = ParseResolverConfig(QByteArray(c.text));
        EXPECT_EQ(r.Nameservers, c.servers);
        EXPECT_EQ(r.Domain, QLatin1String(c.domain));
    }
}

TEST(ResolverConfig, StubResolverGivesItsUpstreamServers)
{
    const TResolverConfig r = ReadResolverConfig(NetRoot());
    EXPECT_TRUE(r.Readable);
    EXPECT_EQ(r.Nameservers, (QStringList{"192.168.2.1", "2001:db8::53"}));
    EXPECT_EQ(r.Domain, QStringLiteral("lan"));
    EXPECT_FALSE(ReadResolverConfig(QStringLiteral("/nonexistent-orvane-root")).Readable);
}

TEST(LinkLeases, NetworkdAndDhclient)
{
    // Leases are looked up by interface index and name. When wlan0 has several, the newest wins,
    // and an interface with no lease gives an empty server.
    const TLinkLease eth0 = ReadLinkLease(NetRoot(), 2, QStringLiteral("eth0"));
    EXPECT_EQ(eth0.DhcpServer4, QStringLiteral("192.168.2.1"));
    EXPECT_EQ(eth0.DnsServers, (QStringList{"192.168.2.1", "2001:db8::53"}));
    const TLinkLease wlan0 = ReadLinkLease(NetRoot(), 3, QStringLiteral("wlan0"));
    EXPECT_EQ(wlan0.DhcpServer4, QStringLiteral("192.168.1.254")) << "the newest lease of that interface";
    EXPECT_TRUE(wlan0.DnsServers.isEmpty());
    EXPECT_TRUE(ReadLinkLease(NetRoot(), 7, QStringLiteral("eth5")).DhcpServer4.isEmpty());
}

TEST(NetStatistics, SnmpCountersAndTcpTable)
{
    const std::optional<TIpStatistics> st = ReadIpStatistics(NetRoot());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->InReceives, 18446744073709551000ull) << "64-bit counters";
    EXPECT_EQ(st->OutRequests, 5000000000ull);
    // A header and value row that name only Forwarding give no value.
    EXPECT_FALSE(ParseIpStatistics("Ip: Forwarding\nIp: 1\n"));
    EXPECT_FALSE(ReadIpStatistics(QStringLiteral("/nonexistent-orvane-root")));
    // The fixture's IPv4 TCP table holds three connections.
    EXPECT_EQ(CountTcp4Connections(NetRoot()), std::optional<quint64>(3));
}

TEST(NetInterfaceTables, IanaNumbers)
{
    struct TypeCase
    {
        quint16 arp;
        bool wireless;
        quint32 iana;
    };
    // The expected values are IANA interface type numbers: Ethernet 6, or 71 with the wireless
    // flag set, loopback 24, PPP 23, tunnels and links without a hardware type 131, InfiniBand
    // 199, and 1 for a type without its own number.
    const TypeCase types[] = {
        {ARPHRD_ETHER, false, 6}, {ARPHRD_ETHER, true, 71}, {ARPHRD_LOOPBACK, false, 24}, {ARPHRD_PPP, false, 23},
        {ARPHRD_NONE, false, 131}, {ARPHRD_SIT, false, 131}, {ARPHRD_INFINIBAND, false, 199}, {ARPHRD_CAN, false, 1},
    };
    for (const TypeCase &c : types)
        EXPECT_EQ(IanaTypeFromArp(c.arp, c.wireless), c.iana) << c.arp;

    struct StateCase
    {
        quint8 oper;
        quint32 flags;
        quint32 iana;
    };
    // The expected values are IANA operational states: 1 up, 2 down, 3 testing, 4 unknown, 5
    // dormant, 6 not present, 7 lower layer down. A kernel state of unknown is settled by the
    // flags: up with carrier gives 1, not up gives 2, and up without carrier stays 4.
    const StateCase states[] = {
        {IF_OPER_UP, IFF_UP, 1},
        {IF_OPER_DOWN, IFF_UP, 2},
        {IF_OPER_LOWERLAYERDOWN, IFF_UP, 7},
        {IF_OPER_DORMANT, IFF_UP, 5},
        {IF_OPER_NOTPRESENT, 0, 6},
        {IF_OPER_TESTING, IFF_UP, 3},
        {IF_OPER_UNKNOWN, IFF_UP | IFF_LOWER_UP, 1},
        {IF_OPER_UNKNOWN, 0, 2},
        {IF_OPER_UNKNOWN, IFF_UP, 4},
    };
    for (const StateCase &c : states)
        EXPECT_EQ(IanaOperStatusFromKernel(c.oper, c.flags), c.iana) << int(c.oper) << " " << c.flags;
}

TEST(NetInterfaceReader, LiveLoopback)
{
    QList<TNetAdapter> adapters;
    QString error;
    ASSERT_TRUE(TNetInterfaceReader().ReadAdapters(adapters, &error)) << error.toStdString();
    ASSERT_FALSE(adapters.isEmpty());
    EXPECT_EQ(adapters.at(0).Name, QStringLiteral("lo"));
    EXPECT_TRUE(adapters.at(0).IsLoopback());
    ASSERT_FALSE(adapters.at(0).Addresses.isEmpty());
    EXPECT_EQ(adapters.at(0).Addresses.at(0).Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(adapters.at(0).Addresses.at(0).Prefix, 8);
}

} // namespace
