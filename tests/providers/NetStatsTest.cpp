/*
 * Checks the NETSTATS item: the lookup3 key hash, the mapping from kernel TCP states to item
 * states, address texts, and parsing of /proc/net socket tables. It also checks TNetStats, which
 * keeps one entry per endpoint between runs to report counters and rates. The helpers build
 * TOwnedSocket records by hand. TRecorded feeds them to TNetStats through its socket-reading
 * callback with a millisecond clock the test controls. A test therefore moves time and counters
 * between Run calls and then checks the rows' columns.
 */
#include "ProviderTestHelpers.h"
#include "providers/NetStats.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

// Address bytes in network order as inet_pton writes them: 4 bytes here and 16 for V6 below.
QByteArray V4(const char *text)
{
    QByteArray a(4, 0);
    ::inet_pton(AF_INET, text, a.data());
    return a;
}

QByteArray V6(const char *text)
{
    QByteArray a(16, 0);
    ::inet_pton(AF_INET6, text, a.data());
    return a;
}

// The family follows from whether the local text holds a colon. The inode is 1000 plus the local
// port, so sockets with different local ports get different inodes. Counters default to none, as
// for a socket whose counters were not read.
TOwnedSocket Tcp(qint64 pid, const char *local, quint16 lport, const char *remote, quint16 rport, int state,
                 std::optional<TSocketCounters> counters = std::nullopt, const char *name = "server")
{
    TOwnedSocket o;
    const bool v6 = QByteArray(local).contains(':');
    o.Socket.Family = v6 ? 6 : 4;
    o.Socket.Tcp = true;
    o.Socket.State = state;
    o.Socket.LocalAddress = v6 ? V6(local) : V4(local);
    o.Socket.RemoteAddress = v6 ? V6(remote) : V4(remote);
    o.Socket.LocalPort = lport;
    o.Socket.RemotePort = rport;
    o.Socket.Inode = 1000 + lport;
    o.Socket.Counters = counters;
    o.Pid = pid;
    o.ProcessName = QString::fromLatin1(name);
    return o;
}

TOwnedSocket Udp(qint64 pid, const char *local, quint16 lport, const char *name = "resolver")
{
    // A UDP socket reuses Tcp with its family's unspecified remote address, port 0 and the close
    // state, then clears the Tcp flag.
    TOwnedSocket o = Tcp(pid, local, lport, QByteArray(local).contains(':') ? "::" : "0.0.0.0", 0, ltsClose, std::nullopt, name);
    o.Socket.Tcp = false;
    return o;
}

// Counter i is base*(i+1), so the counters all differ. A change of base d between two readings
// shows as (i+1)*d in counter i; base 1 gives 1, 2, 3 and so on.
TSocketCounters Counters(quint64 base)
{
    TSocketCounters c;
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = base * (i + 1);
    return c;
}

// Sockets recorded for a test, handed out at each run; the clock is the test's.
struct TRecorded
{
    QList<TOwnedSocket> Sockets;
    quint64 Now = 100000;
    bool Fail = false;
    // The clock lambda captures this, so a TRecorded must stay where it was built. A copy would
    // keep reading the original's Now, which is why other tests copy Sockets rather than the whole
    // struct.
    TNetStats Stats{[this] { return Now; }};

    TConfigItem Run(std::initializer_list<std::pair<const char *, Variant>> options = {})
    {
        TConfigItem item = MakeItem(QStringLiteral("NETSTATS"), options);
        // Hands out only the sockets whose family and protocol the requested tables ask for. With
        // Fail set it reports an error and no sockets.
        Stats.Collect(item, [this](const TSocketTables &t, QList<TOwnedSocket> &out, QString *error) {
            if (Fail) {
                *error = QStringLiteral("no socket tables");
                return false;
            }
            for (const TOwnedSocket &s : std::as_const(Sockets)) {
                if ((s.Socket.Family == 4 ? t.Ipv4 : t.Ipv6) && (s.Socket.Tcp ? t.Tcp : t.Udp))
                    out.append(s);
            }
            return true;
        });
        return item;
    }
};

quint64 Value(const TConfigItem &item, int row, int col) { return item.RawData.RawValues.at(row).at(col).toUInt64(); }

} // namespace

TEST(NetStats, KeyHashIsLookup3)
{
    const QByteArray four("Four score and seven years ago");
    // Known outputs of the lookup3 little-endian hash for the empty input and a fixed sentence,
    // each under two seeds. They pin the implementation.
    EXPECT_EQ(HashLittle("", 0, 0), 0xdeadbeefu);
    EXPECT_EQ(HashLittle("", 0, 0xdeadbeef), 0xbd5b7ddeu);
    EXPECT_EQ(HashLittle(four.constData(), size_t(four.size()), 0), 0x17770551u);
    EXPECT_EQ(HashLittle(four.constData(), size_t(four.size()), 1), 0xcd628161u);
    // Of the UTF-16 bytes of the key.
    EXPECT_EQ(EndpointKeyHash(QStringLiteral("1tcp127.0.0.1:5218127.0.0.1:8080")), 0x8b459873u);
    // The key joins family, protocol, local and remote endpoint texts with no separators. These
    // two different keys hash alike, which EndpointsWithTheSameKeyHashStayApart relies on.
    EXPECT_EQ(EndpointKeyHash(QStringLiteral("1tcp127.0.0.1:39746127.0.0.1:8080")), 0x8b459873u);
}

TEST(NetStats, KernelStatesMapToItemStates)
{
    const std::pair<int, quint32> cases[] = {
        {ltsEstablished, 5}, {ltsSynSent, 3}, {ltsSynRecv, 4}, {ltsFinWait1, 6}, {ltsFinWait2, 7}, {ltsTimeWait, 11},
        {ltsClose, 1}, {ltsCloseWait, 8}, {ltsLastAck, 10}, {ltsListen, 2}, {ltsClosing, 9}, {ltsNewSynRecv, 4}, {99, 0},
    };
    // ltsNewSynRecv maps to the same item state as ltsSynRecv, and an unknown kernel state such as
    // 99 gives 0.
    for (const auto &[linux, item] : cases)
        EXPECT_EQ(EndpointState(linux), item) << linux;
}

TEST(NetStats, AddressTexts)
{
    struct Case
    {
        QByteArray address;
        quint16 port;
        quint32 scope;
        const char *text;
        const char *withPort;
    };
    const Case cases[] = {
        {V4("10.0.0.5"), 443, 0, "10.0.0.5", "10.0.0.5:443"},
        {V4("0.0.0.0"), 0, 0, "0.0.0.0", "0.0.0.0:0"},
        {V6("::1"), 8080, 0, "::1", "[::1]:8080"},
        {V6("fe80::1"), 443, 12, "fe80::1", "[fe80::1%12]:443"},
        {V6("2001:db8:0:0:0:0:0:1"), 22, 0, "2001:db8::1", "[2001:db8::1]:22"},
        {V6("::ffff:10.1.2.3"), 53, 0, "::ffff:10.1.2.3", "[::ffff:10.1.2.3]:53"},
    };
    // The text is the compressed IPv6 form, and a mapped IPv4 address keeps its dotted tail. With
    // the port, an IPv6 address is bracketed and a nonzero scope is added after a percent sign;
    // scope 0 adds nothing.
    for (const Case &c : cases) {
        EXPECT_EQ(SocketAddressText(c.address), QLatin1String(c.text));
        EXPECT_EQ(SocketEndpointText(c.address, c.port, c.scope), QLatin1String(c.withPort));
    }
}

TEST(NetStats, ProcTablesParse)
{
    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4242 1 0 100 0 0 10 0\n"
        "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 4343 1 0 20 4 30 10 -1\n";
    QList<TSocketEntry> v4;
    ASSERT_TRUE(ParseProcNetSockets(tcp, 4, true, v4));
    ASSERT_EQ(v4.size(), 2);
    EXPECT_EQ(SocketEndpointText(v4[0].LocalAddress, v4[0].LocalPort, 0), QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(v4[0].State, ltsListen);
    EXPECT_EQ(v4[0].Inode, 4242u);
    EXPECT_EQ(SocketEndpointText(v4[1].RemoteAddress, v4[1].RemotePort, 0), QStringLiteral("127.0.0.1:50000"));
    // Parsing never fills counters; they are left empty for both rows, whatever trails the inode.
    EXPECT_FALSE(v4[1].Counters.has_value());

    const QByteArray tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:0016 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 77 1 0 100 0 0 10 0\n"
        "   1: 0000000000000000FFFF00000100007F:0035 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 78 2 0 0\n";
    QList<TSocketEntry> v6;
    ASSERT_TRUE(ParseProcNetSockets(tcp6, 6, true, v6));
    ASSERT_EQ(v6.size(), 2);
    EXPECT_EQ(SocketEndpointText(v6[0].LocalAddress, v6[0].LocalPort, 0), QStringLiteral("[::1]:22"));
    // A mapped IPv4 address in the IPv6 table keeps the ::ffff: prefix rather than turning into an
    // IPv4 entry.
    EXPECT_EQ(SocketAddressText(v6[1].LocalAddress), QStringLiteral("::ffff:127.0.0.1"));

    QList<TSocketEntry> bad;
    // A non-hex remote address makes the whole parse fail.
    EXPECT_FALSE(ParseProcNetSockets("header\n   0: 0100007F:1F90 zz 0A\n", 4, true, bad));
}

TEST(NetStats, RowsOfEveryEndpoint)
{
    TRecorded r;
    r.Sockets = {
        Tcp(10, "0.0.0.0", 80, "0.0.0.0", 0, ltsListen, std::nullopt, "web"),
        Tcp(10, "10.0.0.5", 443, "10.0.0.9", 50000, ltsEstablished, Counters(1), "web"),
        Tcp(0, "10.0.0.5", 443, "10.0.0.9", 50001, ltsTimeWait), // no owner: not reported
        Udp(20, "0.0.0.0", 68),
        Udp(20, "10.0.0.5", 53),
        Udp(21, "::", 5353, "mdns"),
        Tcp(30, "fe80::1", 22, "fe80::2", 40000, ltsEstablished, std::nullopt, "sshd"),
    };
    r.Sockets.last().Socket.Interface = 3;

    // There are six rows, because the socket with pid 0 is left out, and rows keep the order the
    // sockets were given in. UDP rows show state 2 like the listeners, with empty remote address
    // texts and port 0. The interface set on the last socket shows as the scope %3 on both of its
    // endpoint texts.
    const TConfigItem all = r.Run();
    ASSERT_TRUE(all.RawData.LastError.isEmpty());
    EXPECT_EQ(all.RawData.Titles.size(), 27);
    EXPECT_EQ(all.RawData.Titles.value(7), QStringLiteral("laddrf"));
    EXPECT_EQ(all.RawData.Titles.value(26), QStringLiteral("thrubytesrcvdpersec"));
    EXPECT_EQ(Column(all, 7), (QStringList{"0.0.0.0:80", "10.0.0.5:443", "0.0.0.0:68", "10.0.0.5:53", "[::]:5353", "[fe80::1%3]:22"}));
    EXPECT_EQ(Column(all, 0), (QStringList{"2", "5", "2", "5", "2", "5"}));
    EXPECT_EQ(Column(all, 1), (QStringList{"4", "4", "4", "4", "6", "6"}));
    EXPECT_EQ(Column(all, 2), (QStringList{"tcp", "tcp", "udp", "udp", "udp", "tcp"}));
    EXPECT_EQ(Column(all, 3), (QStringList{"0.0.0.0", "10.0.0.5", "0.0.0.0", "10.0.0.5", "::", "fe80::1"}));
    EXPECT_EQ(Column(all, 4), (QStringList{"80", "443", "68", "53", "5353", "22"}));
    EXPECT_EQ(Column(all, 5), (QStringList{"0.0.0.0", "10.0.0.9", "", "", "", "fe80::2"}));
    EXPECT_EQ(Column(all, 6), (QStringList{"0", "50000", "0", "0", "0", "40000"}));
    EXPECT_EQ(Column(all, 8), (QStringList{"0.0.0.0:0", "10.0.0.9:50000", "", "", "", "[fe80::2%3]:40000"}));
    EXPECT_EQ(Column(all, 9), (QStringList{"10", "10", "20", "20", "21", "30"}));
    EXPECT_EQ(Column(all, 10), (QStringList{"web", "web", "resolver", "resolver", "mdns", "sshd"}));
    // Without "stats" no counters are taken.
    EXPECT_EQ(Column(all, 11), (QStringList{"0", "0", "0", "0", "0", "0"}));

    struct Case
    {
        std::initializer_list<std::pair<const char *, Variant>> options;
        QStringList local;
    };
    const Case cases[] = {
        {{{"filter-state", Variant("5")}}, {"10.0.0.5:443", "10.0.0.5:53", "[fe80::1%3]:22"}},
        {{{"filter-state", Variant("2")}}, {"0.0.0.0:80", "0.0.0.0:68", "[::]:5353"}},
        {{{"filter-state", Variant("2 5")}, {"prot", Variant("UDP")}}, {"0.0.0.0:68", "10.0.0.5:53", "[::]:5353"}},
        {{{"ipv", Variant(6)}}, {"[::]:5353", "[fe80::1%3]:22"}},
        {{{"ipv", Variant(4)}, {"prot", Variant("Tcp")}}, {"0.0.0.0:80", "10.0.0.5:443"}},
        {{{"filter-module", Variant("+web")}}, {"0.0.0.0:80", "10.0.0.5:443"}},
        {{{"filter-module", Variant("-web")}, {"filter-local", Variant("-0.0.0.0:")}}, {"10.0.0.5:53", "[::]:5353", "[fe80::1%3]:22"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Column(r.Run(c.options), 7), c.local);
}

TEST(NetStats, EndpointsWithTheSameKeyHashStayApart)
{
    // Two keys whose lookup3 hashes are equal (see KeyHashIsLookup3).
    TRecorded r;
    r.Sockets = {Tcp(1, "127.0.0.1", 5218, "127.0.0.1", 8080, ltsEstablished, Counters(100)),
                 Tcp(1, "127.0.0.1", 39746, "127.0.0.1", 8080, ltsEstablished, Counters(7))};
    r.Run({{"stats", Variant(true)}});
    r.Now += 2000;
    r.Sockets[0].Socket.Counters = Counters(300);
    r.Sockets[1].Socket.Counters = Counters(9);
    const TConfigItem item = r.Run({{"stats", Variant(true)}});
    // Each endpoint measures from its own first sighting, so the shared hash does not mix their
    // baselines. 300-100 = 200 over 2 s gives 100, and 9-7 = 2 gives 1.
    EXPECT_EQ(Column(item, 4), (QStringList{"5218", "39746"}));
    EXPECT_EQ(Column(item, 11), (QStringList{"200", "2"}));   // bytes out since the first sighting
    EXPECT_EQ(Column(item, 19), (QStringList{"100", "1"}));   // per second over 2 s
}

TEST(NetStats, ClosedEndpointLingersTenSeconds)
{
    TRecorded r;
    r.Sockets = {Tcp(5, "127.0.0.1", 1000, "127.0.0.1", 2000, ltsEstablished),
                 Tcp(5, "127.0.0.1", 3000, "0.0.0.0", 0, ltsListen)};
    EXPECT_EQ(r.Run().RawData.RawValues.size(), 2);
    r.Sockets.removeFirst();
    // The removed socket was last seen exactly ten seconds ago, which still counts as within its
    // time.
    r.Now += 10000;
    EXPECT_EQ(Column(r.Run(), 4), (QStringList{"1000", "3000"})) << "still within its ten seconds";
    r.Now += 1;
    // Shown once more by the run that finds it stale, then removed.
    EXPECT_EQ(Column(r.Run(), 4), (QStringList{"1000", "3000"}));
    // One millisecond later the run finds the entry stale: it still shows the row that time but
    // drops the entry, leaving one.
    EXPECT_EQ(r.Stats.Endpoints(), 1);
    EXPECT_EQ(Column(r.Run(), 4), (QStringList{"3000"}));
    // Seen again later: a new entry, after the others.
    r.Sockets.append(Tcp(5, "127.0.0.1", 1000, "127.0.0.1", 2000, ltsEstablished));
    // The returning endpoint gets a new entry appended after the existing one, not its old place.
    EXPECT_EQ(Column(r.Run(), 4), (QStringList{"3000", "1000"}));
}

TEST(NetStats, CounterGoingBackStartsANewBaseline)
{
    TRecorded r;
    const auto stats = std::initializer_list<std::pair<const char *, Variant>>{{"stats", Variant(true)}};
    r.Sockets = {Tcp(5, "127.0.0.1", 1000, "127.0.0.1", 2000, ltsEstablished, Counters(1000))};
    r.Run(stats);
    r.Now += 1000;
    r.Sockets[0].Socket.Counters = Counters(1500);
    TConfigItem item = r.Run(stats);
    // 1500-1000 = 500 in the first counter over 1 s gives 500 both as the change and as the rate.
    EXPECT_EQ(Value(item, 0, 11), 500u);
    EXPECT_EQ(Value(item, 0, 19), 500u);
    // A new connection on the same endpoints counts from nothing again.
    r.Now += 1000;
    r.Sockets[0].Socket.Counters = Counters(10);
    item = r.Run(stats);
    // A counter lower than its baseline makes this reading the new baseline, so this run shows 0
    // rather than a wrapped difference.
    EXPECT_EQ(Value(item, 0, 11), 0u);
    EXPECT_EQ(Value(item, 0, 19), 0u);
    r.Now += 2000;
    r.Sockets[0].Socket.Counters = Counters(410);
    // From the baseline of 10, 410 over 2 s is a change of 400 and a rate of 200. The eighth
    // counter changes by 8*400 = 3200, giving 1600 per second.
    item = r.Run(stats);
    EXPECT_EQ(Value(item, 0, 11), 400u);
    EXPECT_EQ(Value(item, 0, 19), 200u);
    EXPECT_EQ(Value(item, 0, 26), 1600u); // the eighth counter
}

TEST(NetStats, ProcessRowsAddOnlyReadingsTaken)
{
    TRecorded r;
    const auto options = std::initializer_list<std::pair<const char *, Variant>>{{"stats", Variant(true)}, {"group-by-pid", Variant(true)}};
    r.Sockets = {Tcp(5, "127.0.0.1", 1000, "127.0.0.1", 2000, ltsEstablished, Counters(0), "client"),
                 Tcp(5, "127.0.0.1", 1001, "127.0.0.1", 2000, ltsEstablished, Counters(0), "client"),
                 Tcp(6, "127.0.0.1", 2000, "0.0.0.0", 0, ltsListen, std::nullopt, "idle")};
    EXPECT_TRUE(r.Run(options).RawData.RawValues.isEmpty()) << "no process has any rate yet";
    r.Now += 1000;
    r.Sockets[0].Socket.Counters = Counters(100);
    r.Sockets[1].Socket.Counters = Counters(50);
    TConfigItem item = r.Run(options);
    ASSERT_EQ(item.RawData.RawValues.size(), 1) << "the idle listener's process has no activity";
    // A process row has no endpoint state; column 0 is empty, while pid and name identify the
    // process.
    EXPECT_TRUE(item.RawData.RawValues[0][0].isEmpty());
    EXPECT_EQ(Value(item, 0, 9), 5u);
    EXPECT_EQ(Column(item, 10), QStringList{"client"});
    // The two sockets of pid 5 add up: 100 + 50 = 150 over 1 s. The listener of pid 6 has no
    // counters, so it gives no row.
    EXPECT_EQ(Value(item, 0, 11), 150u);
    EXPECT_EQ(Value(item, 0, 19), 150u);
    // A run without counters (the reading failed) adds nothing to the totals.
    r.Now += 1000;
    // With no counters read, the process keeps its earlier total instead of dropping to 0.
    r.Sockets[0].Socket.Counters.reset();
    r.Sockets[1].Socket.Counters.reset();
    item = r.Run(options);
    EXPECT_EQ(Value(item, 0, 11), 150u);
    // Without "stats" there are no rates, so no rows.
    TRecorded plain;
    plain.Sockets = r.Sockets;
    EXPECT_TRUE(plain.Run({{"group-by-pid", Variant(true)}}).RawData.RawValues.isEmpty());
}

TEST(NetStats, FailedReadGivesNoValuesAndTheReason)
{
    TRecorded r;
    r.Sockets = {Tcp(5, "127.0.0.1", 1000, "0.0.0.0", 0, ltsListen)};
    r.Fail = true;
    const TConfigItem item = r.Run();
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_EQ(item.RawData.LastError, QStringLiteral("no socket tables"));
}

TEST(NetStats, OrderSortsEachTable)
{
    TRecorded r;
    r.Sockets = {Udp(1, "10.0.0.9", 53), Tcp(1, "10.0.0.7", 22, "0.0.0.0", 0, ltsListen),
                 Tcp(1, "10.0.0.5", 80, "0.0.0.0", 0, ltsListen), Udp(1, "10.0.0.2", 53)};
    EXPECT_EQ(Column(r.Run({{"order", Variant(true)}}), 7),
              (QStringList{"10.0.0.5:80", "10.0.0.7:22", "10.0.0.2:53", "10.0.0.9:53"}));
}
