// Network items inside a network namespace made by the test: known interfaces, addresses,
// routes and resolver, and traffic that stays on the namespace's own loopback.
//
// NetNamespace.* builds the namespace and runs this binary again inside it
// ("ip netns exec"), limited to NetNamespaceProbe.*, which does the checks there; the probe
// skips itself when started any other way.

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "providers/NetPackets.h"
#include "providers/ProcNetDriveProviders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>
#include <utility>

namespace {

// Set only for the child run under ip netns exec. It carries the namespace name, and its presence
// is what lets the probe run.
const char *ProbeVariable = "ORVANE_NETNS_PROBE";

// Builds an item from the catalogue template, applies the options as text values and calls Proc
// once, so RawData holds one synchronous collection. The providers are registered on the first
// call only, through the function-local static.
TConfigItem Item(const char *keyword, std::initializer_list<std::pair<const char *, const char *>> options = {})
{
    static const bool registered = [] {
        RegisterProcNetDriveProviders();
        return true;
    }();
    Q_UNUSED(registered);
    TConfigItem item = GetItemTemplate(QString::fromLatin1(keyword));
    for (const auto &o : options)
        SetOption(item, QString::fromLatin1(o.first), Variant(QString::fromLatin1(o.second)));
    item.Proc(&item);
    return item;
}

// row.value() gives an invalid value, read as an empty string, when a row is shorter than col.
QStringList Column(const TConfigItem &item, int col)
{
    QStringList out;
    for (const TVarArray &row : item.RawData.RawValues)
        out << row.value(col).toString();
    return out;
}

// The pointer refers into item's rows and is valid only while item lives. It is null when no row's
// column 0 matches.
const TVarArray *Row(const TConfigItem &item, const QString &adapter)
{
    for (const TVarArray &row : item.RawData.RawValues)
        if (row.value(0).toString() == adapter)
            return &row;
    return nullptr;
}

// Stderr is merged into the output. The exit code is returned for a normal exit, and -1 when the
// shell crashed.
int Sh(const QString &command, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A namespace with a unique name, removed with the object.
class TNetNamespace
{
public:
    TNetNamespace()
    {
        // The pid plus a counter keep names apart between test processes running at once and
        // between namespaces of one process.
        static int counter = 0;
        m_name = QStringLiteral("orvtest%1x%2").arg(::getpid()).arg(++counter);
    }
    // Errors are silenced because the namespace may never have been created. ip netns exec
    // bind-mounts /etc/netns/<name> over /etc, so the test's resolv.conf is removed with the
    // namespace.
    ~TNetNamespace()
    {
        Sh(QStringLiteral("ip netns del %1 2>/dev/null").arg(m_name));
        QDir(QStringLiteral("/etc/netns/") + m_name).removeRecursively();
    }
    const QString &name() const { return m_name; }
    // Runs one ip command inside the namespace via -n. On failure the command and its output are
    // appended to log for the assertion message.
    bool run(const QString &ipArgs, QString *log)
    {
        QString out;
        const int rc = Sh(QStringLiteral("ip -n %1 %2").arg(m_name, ipArgs), &out);
        if (rc != 0)
            *log += QStringLiteral("ip %1: %2\n").arg(ipArgs, out);
        return rc == 0;
    }

private:
    QString m_name;
};

TEST(NetNamespace, ItemsSeeTheNamespace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/ip")) && !QFile::exists(QStringLiteral("/sbin/ip")))
        GTEST_SKIP() << "the ip command (iproute2) is missing";

    TNetNamespace ns;
    QString log;
    // Hosts that cannot make namespaces skip the test rather than fail it.
    if (Sh(QStringLiteral("ip netns add %1").arg(ns.name()), &log) != 0)
        GTEST_SKIP() << "no network namespaces here: " << log.toStdString();
    // Only veth pairs and tun devices are assumed of the kernel (no dummy module needed).
    const char *setup[] = {
        "link set lo up",
        "link add vnet0 type veth peer name vnet0p",
        "link set vnet0 address 02:00:00:aa:bb:cc mtu 1400",
        "link set vnet0 up",
        "link set vnet0p up",
        "addr add 10.20.30.4/24 dev vnet0",
        "addr add 10.20.31.5/16 dev vnet0 valid_lft 3600 preferred_lft 3600",
        "-6 addr add fd00:1::4/64 dev vnet0 nodad valid_lft 7200 preferred_lft 7200",
        "route add default via 10.20.30.1 dev vnet0",
        "-6 route add default via fd00:1::1 dev vnet0",
        "link add veth0 type veth peer name veth1",
        "addr add 192.168.77.1/30 dev veth0",
        "link set veth0 up",
        "link set veth1 up",
        "link add vdown type veth peer name vdownp",
        "addr add 10.99.0.1/32 dev vdown",
        "tuntap add dev tun0 mode tun",
    };
    // vnet0 gets a fixed MAC and MTU, two IPv4 addresses, an IPv6 address with lifetimes and both
    // default routes. veth0 holds a /30, and vdown has a /32 but stays down. tun0 is never brought
    // up. Every step must succeed.
    for (const char *s : setup)
        ASSERT_TRUE(ns.run(QString::fromLatin1(s), &log)) << log.toStdString();
    // This file is seen as /etc/resolv.conf inside the namespace, which gives DNSSERVER and DOMAIN
    // known values.
    QDir().mkpath(QStringLiteral("/etc/netns/") + ns.name());
    QFile resolv(QStringLiteral("/etc/netns/%1/resolv.conf").arg(ns.name()));
    ASSERT_TRUE(resolv.open(QIODevice::WriteOnly));
    resolv.write("# test resolver\nnameserver 10.20.30.53\nnameserver fd00:1::53\ndomain corp.example\n");
    resolv.close();

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ProbeVariable), ns.name());
    probe.setProcessEnvironment(env);
    // Re-runs this test binary inside the namespace, restricted to the probe. The variable set
    // above is what keeps the probe from skipping.
    probe.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns.name(),
                                       QCoreApplication::applicationFilePath(),
                                       QStringLiteral("--gtest_filter=NetNamespaceProbe.*")});
    ASSERT_TRUE(probe.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(probe.readAll());
    EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
    // Requiring one passed test and no SKIPPED text means a probe that skipped or never ran cannot
    // count as a success.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
}

TEST(NetNamespaceProbe, Items)
{
    if (qEnvironmentVariableIsEmpty(ProbeVariable))
        GTEST_SKIP() << "runs inside the namespace made by NetNamespace.ItemsSeeTheNamespace";

    // Carrier of a veth pair comes up a moment after the link is set up.
    for (int i = 0; i < 50; ++i) {
        // Waits up to 50 × 100 ms = 5 s. If the links are still not up, the checks below run
        // anyway and report what they see.
        bool allUp = true;
        for (const char *n : {"vnet0", "vnet0p", "veth0", "veth1"}) {
            QFile f(QStringLiteral("/sys/class/net/%1/operstate").arg(QLatin1String(n)));
            allUp = allUp && f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "up";
        }
        if (allUp)
            break;
        ::usleep(100000);
    }

    // NETWORKINTERFACES: every adapter in index order, the loopback first.
    const TConfigItem all = Item("NETWORKINTERFACES");
    ASSERT_TRUE(all.RawData.LastError.isEmpty()) << all.RawData.LastError.toStdString();
    // vnet0p precedes vnet0 and veth1 precedes veth0, so each peer received the lower index when
    // its pair was made.
    EXPECT_EQ(Column(all, 0).join(QLatin1Char(' ')), QStringLiteral("lo vnet0p vnet0 veth1 veth0 vdownp vdown tun0"));

    const TVarArray *vnet0 = Row(all, QStringLiteral("vnet0"));
    ASSERT_NE(vnet0, nullptr);
    EXPECT_EQ(vnet0->at(1).toString(), QStringLiteral("vnet0"));
    EXPECT_EQ(vnet0->at(2).toString(), QStringLiteral("veth"));
    EXPECT_EQ(vnet0->at(3).toString(), QStringLiteral("02-00-00-AA-BB-CC"));
    EXPECT_EQ(vnet0->at(4).toInt(), 1400);
    EXPECT_EQ(vnet0->at(5).toInt(), 6);
    EXPECT_EQ(vnet0->at(6).toInt(), 1);
    // Columns 7 to 9 describe the first IPv4 address only; the second address appears in the list
    // of column 24.
    EXPECT_EQ(vnet0->at(7).toString(), QStringLiteral("10.20.30.4"));
    EXPECT_EQ(vnet0->at(8).toString(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(vnet0->at(9).toInt(), 24);
    EXPECT_EQ(vnet0->at(10).toString(), QStringLiteral("fd00:1::4"));
    EXPECT_EQ(vnet0->at(11).toString(), QString());
    EXPECT_EQ(vnet0->at(12).toInt(), 64);
    const QString lease = vnet0->at(13).toString();
    EXPECT_FALSE(lease.isEmpty());
    EXPECT_NE(lease, TextStrings()->noresults) << "the IPv6 address came later and has a lifetime";
    EXPECT_EQ(vnet0->at(14).toString(), QStringLiteral("10.20.30.53"));
    EXPECT_EQ(vnet0->at(15).toString(), QStringLiteral("fd00:1::53"));
    EXPECT_EQ(vnet0->at(16).toString(), QStringLiteral("10.20.30.1"));
    EXPECT_EQ(vnet0->at(17).toString(), QStringLiteral("fd00:1::1"));
    EXPECT_TRUE(vnet0->at(20).isEmpty() && vnet0->at(21).isEmpty()) << "no WINS on Linux";
    // Both speed columns hold exactly 10000000000 for the veth link.
    EXPECT_EQ(vnet0->at(22).toUInt64(), 10000000000ull);
    EXPECT_EQ(vnet0->at(23).toUInt64(), 10000000000ull);
    EXPECT_EQ(vnet0->at(24).toString(), QStringLiteral("10.20.30.4|10.20.31.5"));
    // Column 25 also lists the kernel's link-local fe80:: address, whose exact text is not set by
    // the test, so only the prefix is compared.
    EXPECT_TRUE(vnet0->at(25).toString().startsWith(QStringLiteral("fd00:1::4|fe80::"))) << vnet0->at(25).toString().toStdString();

    const TVarArray *lo = Row(all, QStringLiteral("lo"));
    ASSERT_NE(lo, nullptr);
    // The loopback has no MAC, type number 24, and no resolver or speed.
    EXPECT_EQ(lo->at(3).toString(), QString());
    EXPECT_EQ(lo->at(5).toInt(), 24);
    EXPECT_EQ(lo->at(6).toInt(), 1) << "the loopback reports no carrier state, yet is up";
    EXPECT_EQ(lo->at(13).toString(), TextStrings()->noresults) << "addresses of the loopback never expire";
    EXPECT_TRUE(lo->at(14).toString().isEmpty());
    EXPECT_TRUE(lo->at(22).isEmpty()) << "no link speed";

    const TVarArray *vdown = Row(all, QStringLiteral("vdown"));
    ASSERT_NE(vdown, nullptr);
    EXPECT_EQ(vdown->at(6).toInt(), 2);
    EXPECT_EQ(vdown->at(7).toString(), QStringLiteral("10.99.0.1"));
    EXPECT_EQ(vdown->at(8).toString(), QString()) << "a /32 prefix gives no mask text";
    EXPECT_TRUE(vdown->at(14).toString().isEmpty()) << "an interface that is down uses no resolver";

    const TVarArray *tun = Row(all, QStringLiteral("tun0"));
    ASSERT_NE(tun, nullptr);
    EXPECT_EQ(tun->at(2).toString(), QStringLiteral("tun"));
    EXPECT_EQ(tun->at(5).toInt(), 131);

    // Filters on the status and type numbers, with whole-number matching.
    struct Case
    {
        const char *option;
        const char *value;
        const char *names;
    };
    // Values are whitespace-separated lists, so " 2  7 " matches either number. Matching is on
    // whole numbers, so iftype 7 selects nothing even though 71 and 131 contain a 7. A '+' text
    // keeps names containing it and each '-' text drops them, so "-vnet-lo-tun" leaves only the
    // veth and vdown pairs.
    const Case cases[] = {
        {"operstatus", "1", "lo vnet0p vnet0 veth1 veth0"},
        {"operstatus", " 2  7 ", "vdownp vdown tun0"},
        {"iftype", "24", "lo"},
        {"iftype", "7", ""},
        {"iftype", "6 71", "vnet0p vnet0 veth1 veth0 vdownp vdown"},
        {"iftype", "131", "tun0"},
        {"descfilter", "+tun", "tun0"},
        {"friendlyfilter", "-vnet-lo-tun", "veth1 veth0 vdownp vdown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + "=" + c.value);
        EXPECT_EQ(Column(Item("NETWORKINTERFACES", {{c.option, c.value}}), 0).join(QLatin1Char(' ')), QLatin1String(c.names));
    }
    // "+vnet0-vnet0p" keeps vnet0 and drops vnet0p. The ipv4list pattern is applied to each
    // address, with %8 as the address and %10 as the prefix, and the joined result has no trailing
    // comma.
    const TConfigItem templ = Item("NETWORKINTERFACES", {{"friendlyfilter", "+vnet0-vnet0p"}, {"ipv4list", "%8/%10,"}});
    EXPECT_EQ(Column(templ, 24), QStringList{QStringLiteral("10.20.30.4/24,10.20.31.5/16")});

    // ALLIPADDRESS: no loopback; the empty address for an adapter without IPv4.
    const TConfigItem ips = Item("ALLIPADDRESS");
    // One row per IPv4 address in adapter order. vnet0p, veth1, vdownp and tun0 have no IPv4
    // address and give 0.0.0.0.
    EXPECT_EQ(Column(ips, 0).join(QLatin1Char(' ')),
              QStringLiteral("0.0.0.0 10.20.30.4 10.20.31.5 0.0.0.0 192.168.77.1 0.0.0.0 10.99.0.1 0.0.0.0"));
    EXPECT_EQ(Column(ips, 1).join(QLatin1Char(' ')),
              QStringLiteral("0.0.0.0 255.255.255.0 255.255.0.0 0.0.0.0 255.255.255.252 0.0.0.0 255.255.255.255 0.0.0.0"));
    EXPECT_EQ(Column(ips, 2).join(QLatin1Char(' ')), QStringLiteral("0 24 16 0 30 0 32 0"));
    EXPECT_EQ(Column(Item("ALLIPADDRESS", {{"activeonly", "1"}}), 0).join(QLatin1Char(' ')),
              QStringLiteral("10.20.30.4 10.20.31.5 192.168.77.1 10.99.0.1"));
    EXPECT_EQ(Column(Item("ALLIPADDRESS", {{"filter", "+tun"}}), 0), QStringList{QStringLiteral("0.0.0.0")});

    // Resolver items read the namespace's resolv.conf.
    EXPECT_EQ(Column(Item("DNSSERVER"), 0), (QStringList{"10.20.30.53", "fd00:1::53"}));
    // DNSSERVER returned both nameservers in file order; DOMAIN takes the domain line.
    EXPECT_EQ(Column(Item("DOMAIN"), 0), QStringList{QStringLiteral("corp.example")});

    // NETCONNECTIONS: a listener and both ends of one connection on the loopback.
    EXPECT_EQ(Column(Item("NETCONNECTIONS"), 0), QStringList{QStringLiteral("0")});
    // The fresh namespace has no sockets, so the count starts at 0. Binding to port 0 lets the
    // kernel choose a port, and getsockname reads it back for connect.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
    EXPECT_EQ(Column(Item("NETCONNECTIONS"), 0), QStringList{QStringLiteral("1")});
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const int served = ::accept(listener, nullptr, nullptr);
    // The listener, the client end and the accepted end count as three.
    EXPECT_EQ(Column(Item("NETCONNECTIONS"), 0), QStringList{QStringLiteral("3")});
    ::close(served);
    ::close(client);
    ::close(listener);

    // NETPACKETS counts the namespace's own datagrams.
    const TConfigItem before = Item("NETPACKETS");
    // Twenty one-byte datagrams go to a kernel-chosen port on the loopback, and both counters must
    // grow by at least that many.
    const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in u{};
    u.sin_family = AF_INET;
    u.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(rx, reinterpret_cast<sockaddr *>(&u), sizeof u), 0);
    len = sizeof u;
    ::getsockname(rx, reinterpret_cast<sockaddr *>(&u), &len);
    const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
    for (int i = 0; i < 20; ++i)
        ::sendto(tx, "x", 1, 0, reinterpret_cast<sockaddr *>(&u), sizeof u);
    ::close(tx);
    ::close(rx);
    const TConfigItem after = Item("NETPACKETS");
    ASSERT_EQ(before.RawData.RawValues.size(), 1);
    ASSERT_EQ(after.RawData.RawValues.size(), 1);
    // These are deltas between two single-row samples, with column 0 taken as incoming and column
    // 1 as outgoing.
    const quint64 in = after.RawData.RawValues.at(0).at(0).toUInt64() - before.RawData.RawValues.at(0).at(0).toUInt64();
    const quint64 out = after.RawData.RawValues.at(0).at(1).toUInt64() - before.RawData.RawValues.at(0).at(1).toUInt64();
    // Interfaces that just came up may still send a few IGMP reports of their own.
    EXPECT_GE(in, 20u);
    // The upper bound of 30 leaves room for those reports while still catching unrelated traffic.
    EXPECT_LT(in, 30u);
    EXPECT_GE(out, 20u);
    EXPECT_LT(out, 30u);
}

} // namespace
