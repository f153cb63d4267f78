// NETSTATS inside a network namespace made by the test: a TCP listener, UDP endpoints, an IPv6
// listener on ::1 and a loopback connection carrying a known amount of data at about 100 KB/s.
//
// NetStatsNamespace.* builds the namespace and runs this binary again inside it ("ip netns
// exec"), limited to NetStatsNamespaceProbe.*, which makes the sockets and does the checks
// there (the /proc/net tables of a process follow its namespace); the probe skips itself when
// started any other way.

#include "core/Ticks.h"
#include "providers/NetStats.h"
#include "providers/ProviderTestHelpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// The outer test sets this variable to the namespace's name for the process it starts there; when
// it is empty, the probe skips itself, so a plain run of the binary never makes its fixed ports or
// checks its rows.
const char *ProbeVariable = "ORVANE_NETSTATS_PROBE";

// Runs `command` through /bin/sh with standard output and error merged and waits up to two
// minutes; it gives the exit code, or -1 when the shell did not exit normally, and puts the output
// in `*output` when one is given.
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

// Gives a socket of `family` and `type` bound to `address`:`port`, or -1 when bind fails; any
// family other than AF_INET is bound as IPv6, and SO_REUSEADDR lets a fixed port be bound again
// while an earlier socket on it is still winding down.
int Bound(int family, int type, const char *address, quint16 port)
{
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc = -1;
    if (family == AF_INET) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &a.sin6_addr);
        rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Finds the first raw row whose column 7 (local endpoint text) equals `local` and, when `remote`
// is given, whose column 8 equals `remote`; an empty `remote` matches any remote. The pointer
// points into `item`, so it is only good while that item lives.
const TVarArray *RowOf(const TConfigItem &item, const QString &local, const QString &remote = QString())
{
    for (const TVarArray &row : item.RawData.RawValues)
        if (row.value(7).toString() == local && (remote.isEmpty() || row.value(8).toString() == remote))
            return &row;
    return nullptr;
}

// The set of (local, remote, state, inode) of a table, for comparing two readings.
QStringList Keys(const QList<TSocketEntry> &sockets)
{
    // Entries with inode 0 are left out; the rest become "local remote state inode" strings,
    // sorted so that the two readers need not list sockets in the same order.
    QStringList out;
    for (const TSocketEntry &s : sockets)
        if (s.Inode != 0)
            out << QStringLiteral("%1 %2 %3 %4").arg(SocketEndpointText(s.LocalAddress, s.LocalPort, 0),
                                                    SocketEndpointText(s.RemoteAddress, s.RemotePort, 0))
                       .arg(s.State)
                       .arg(s.Inode);
    out.sort();
    return out;
}

} // namespace

TEST(NetStatsNamespace, EndpointsOfTheNamespace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty() && !QFile::exists(QStringLiteral("/usr/sbin/ip")))
        GTEST_SKIP() << "the ip command (iproute2) is missing";
    const QString ns = QStringLiteral("orvstats%1").arg(::getpid());
    QString log;
    if (Sh(QStringLiteral("ip netns add %1").arg(ns), &log) != 0)
        GTEST_SKIP() << "no network namespaces here: " << log.toStdString();
    const int up = Sh(QStringLiteral("ip -n %1 link set lo up").arg(ns), &log);

    QString out;
    if (up == 0) {
        // Starts this same binary under "ip netns exec" with the probe variable set and the filter
        // limited to the probe, so that the probe's /proc/net tables are those of the new
        // namespace.
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ProbeVariable), ns);
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns, QCoreApplication::applicationFilePath(),
                                           QStringLiteral("--gtest_filter=NetStatsNamespaceProbe.*")});
        probe.waitForFinished(120000);
        out = QString::fromLocal8Bit(probe.readAll());
    }
    // The namespace is deleted before any assertion, so that an ASSERT returning early cannot
    // leave it behind.
    Sh(QStringLiteral("ip netns del %1").arg(ns));
    ASSERT_EQ(up, 0) << log.toStdString();
    // A skipped probe would also print no failure, so both checks are needed: exactly one test
    // passed and nothing was skipped.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
}

TEST(NetStatsNamespaceProbe, Endpoints)
{
    if (qEnvironmentVariableIsEmpty(ProbeVariable))
        GTEST_SKIP() << "runs inside the namespace made by NetStatsNamespace.EndpointsOfTheNamespace";

    const int listener = Bound(AF_INET, SOCK_STREAM, "127.0.0.1", 8080);
    const int listener6 = Bound(AF_INET6, SOCK_STREAM, "::1", 8443);
    const int udpAny = Bound(AF_INET, SOCK_DGRAM, "0.0.0.0", 5353);
    const int udpOne = Bound(AF_INET, SOCK_DGRAM, "127.0.0.1", 5354);
    ASSERT_GE(listener, 0);
    ASSERT_GE(listener6, 0);
    ASSERT_GE(udpAny, 0);
    ASSERT_GE(udpOne, 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::listen(listener6, 4), 0);
    // The client end is bound to the fixed port 40000 before connecting, so that its row can be
    // found by local address later.
    const int client = Bound(AF_INET, SOCK_STREAM, "127.0.0.1", 40000);
    ASSERT_GE(client, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(8080);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);

    // The kernel's two readings agree.
    QList<TSocketEntry> diag, proc;
    QString error;
    ASSERT_TRUE(ReadSocketsDiag(4, true, diag, &error)) << error.toStdString();
    ASSERT_TRUE(ReadSocketsProc(4, true, proc, QStringLiteral("/"), &error)) << error.toStdString();
    EXPECT_EQ(Keys(diag), Keys(proc));
    EXPECT_EQ(Keys(diag).size(), 3);
    ASSERT_TRUE(std::any_of(diag.cbegin(), diag.cend(), [](const TSocketEntry &s) { return s.Counters.has_value(); }));

    // Added to the tick count the collector sees, this lets the test move its clock past the
    // linger time without sleeping.
    std::atomic<quint64> clockShift{0};
    TNetStats stats([&] { return TickCount64() + clockShift; });
    // Builds a NETSTATS item from `options`, collects it with ReadOwnedSockets into the one
    // TNetStats (whose state carries over between runs), expects no error and hands back the item.
    const auto run = [&](std::initializer_list<std::pair<const char *, Variant>> options) {
        TConfigItem item = MakeItem(QStringLiteral("NETSTATS"), options);
        stats.Collect(item, ReadOwnedSockets);
        EXPECT_TRUE(item.RawData.LastError.isEmpty()) << item.RawData.LastError.toStdString();
        return item;
    };
    const auto withStats = {std::pair<const char *, Variant>{"stats", Variant(true)}};

    const TConfigItem first = run(withStats);
    const QString pid = QString::number(::getpid());
    struct Expected
    {
        const char *local;
        const char *remote;
        const char *state;
        const char *prot;
        const char *ipv;
    };
    // Columns checked: 0 state, 1 IP version, 2 protocol, 7 local, 8 remote, 9 pid, 10 process
    // name. An empty remote lets RowOf match any remote of the UDP rows.
    const Expected rows[] = {
        {"127.0.0.1:8080", "0.0.0.0:0", "2", "tcp", "4"},
        {"127.0.0.1:40000", "127.0.0.1:8080", "5", "tcp", "4"},
        {"127.0.0.1:8080", "127.0.0.1:40000", "5", "tcp", "4"},
        {"0.0.0.0:5353", "", "2", "udp", "4"},
        {"127.0.0.1:5354", "", "5", "udp", "4"},
        {"[::1]:8443", "[::]:0", "2", "tcp", "6"},
    };
    for (const Expected &e : rows) {
        const TVarArray *row = RowOf(first, QLatin1String(e.local), QLatin1String(e.remote));
        ASSERT_NE(row, nullptr) << e.local << " " << e.remote;
        EXPECT_EQ(row->at(0).toString(), QLatin1String(e.state)) << e.local;
        EXPECT_EQ(row->at(2).toString(), QLatin1String(e.prot)) << e.local;
        EXPECT_EQ(row->at(1).toString(), QLatin1String(e.ipv)) << e.local;
        EXPECT_EQ(row->at(9).toString(), pid) << e.local;
        EXPECT_EQ(row->at(10).toString(), QStringLiteral("test_integration")) << e.local;
    }
    // Exactly six rows: the fresh namespace holds no sockets but the probe's own.
    EXPECT_EQ(first.RawData.RawValues.size(), qsizetype(std::size(rows)));

    struct Filtered
    {
        std::initializer_list<std::pair<const char *, Variant>> options;
        QStringList local;
    };
    // Each option set with the local endpoints it must leave; "+:40000" picks by port alone, and
    // "UDP" in upper case still picks the udp rows.
    const Filtered filtered[] = {
        {{{"filter-state", Variant("2")}}, {"127.0.0.1:8080", "0.0.0.0:5353", "[::1]:8443"}},
        {{{"prot", Variant("UDP")}}, {"0.0.0.0:5353", "127.0.0.1:5354"}},
        {{{"ipv", Variant(6)}}, {"[::1]:8443"}},
        {{{"filter-local", Variant("+:40000")}}, {"127.0.0.1:40000"}},
    };
    for (const Filtered &f : filtered) {
        // Sorted on both sides because row order is not part of the check.
        QStringList local = Column(run(f.options), 7);
        local.sort();
        QStringList want = f.local;
        want.sort();
        EXPECT_EQ(local, want);
    }

    // 200,000 bytes at about 100 KB/s from the client, all read by the server.
    constexpr int Total = 200000;
    std::atomic<int> received{0};
    // Reads until all 200,000 bytes are in, or stops on an error or closed connection.
    std::thread reader([&] {
        char buf[16384];
        while (received < Total) {
            const ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            received += int(n);
        }
    });
    const QByteArray chunk(10000, 'x');
    // Twenty chunks of 10,000 bytes with 100 ms between them: about two seconds at about 100 KB/s.
    for (int sent = 0; sent < Total; sent += chunk.size()) {
        ASSERT_EQ(::send(client, chunk.constData(), size_t(chunk.size()), 0), chunk.size());
        ::usleep(100000);
    }
    reader.join();
    ASSERT_EQ(received.load(), Total);
    // The last acknowledgement may come a moment after the data was read.
    ::usleep(200000);

    const TConfigItem second = run(withStats);
    const TVarArray *out = RowOf(second, QStringLiteral("127.0.0.1:40000"));
    const TVarArray *in = RowOf(second, QStringLiteral("127.0.0.1:8080"), QStringLiteral("127.0.0.1:40000"));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(out->at(11).toUInt64(), quint64(Total)); // databytesout
    EXPECT_EQ(out->at(12).toUInt64(), quint64(Total / chunk.size())) << "one segment per chunk on the loopback";
    EXPECT_EQ(out->at(17).toUInt64(), quint64(Total)); // thrubytesacked
    EXPECT_EQ(in->at(13).toUInt64(), quint64(Total));  // databytesin
    EXPECT_EQ(in->at(18).toUInt64(), quint64(Total));  // thrubytesrcvd
    // About two seconds went by: the rate is the total over the whole seconds.
    const quint64 rate = out->at(19).toUInt64();
    // Over two whole seconds the rate is 100,000; over four, 50,000. The bounds Total/4 and
    // Total/2 allow that spread.
    EXPECT_GE(rate, quint64(Total / 4));
    EXPECT_LE(rate, quint64(Total / 2));

    // Per process: the changes since the first reading, one row for this process.
    run({{"stats", Variant(true)}, {"group-by-pid", Variant(true)}});
    ::usleep(1100000);
    ASSERT_EQ(::send(client, chunk.constData(), size_t(chunk.size()), 0), chunk.size());
    char buf[16384];
    int got = 0;
    while (got < chunk.size()) {
        const ssize_t n = ::recv(server, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got += int(n);
    }
    ::usleep(200000);
    const TConfigItem perProcess = run({{"stats", Variant(true)}, {"group-by-pid", Variant(true)}});
    ASSERT_EQ(Column(perProcess, 9), QStringList{pid});
    // The grouped row leaves the state column empty; columns 11 and 13 hold only the one
    // 10,000-byte chunk sent since the baseline.
    EXPECT_TRUE(perProcess.RawData.RawValues[0][0].isEmpty());
    EXPECT_EQ(perProcess.RawData.RawValues[0].at(11).toUInt64(), quint64(chunk.size())) << "bytes out of this process";
    EXPECT_EQ(perProcess.RawData.RawValues[0].at(13).toUInt64(), quint64(chunk.size())) << "bytes in of this process";
    EXPECT_GT(perProcess.RawData.RawValues[0].at(19).toUInt64(), 0u);

    // A closed connection keeps its last row for ten seconds.
    ::close(client);
    ::close(server);
    const TConfigItem closed = run(withStats);
    const TVarArray *gone = RowOf(closed, QStringLiteral("127.0.0.1:40000"));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->at(0).toString(), QStringLiteral("5"));
    // The closed connection's row keeps its last counters: 200,000 + 10,000 = 210,000 bytes out.
    EXPECT_EQ(gone->at(11).toUInt64(), quint64(Total + chunk.size()));
    // One second past LingerMs, so the next run finds the closed row stale however the real clock
    // moved.
    clockShift = TNetStats::LingerMs + 1000;
    // The run that finds it stale shows it a last time and drops it.
    EXPECT_NE(RowOf(run(withStats), QStringLiteral("127.0.0.1:40000")), nullptr);
    const TConfigItem later = run(withStats);
    EXPECT_EQ(RowOf(later, QStringLiteral("127.0.0.1:40000")), nullptr);
    // The listener on 8080 is still open and stays listed.
    EXPECT_NE(RowOf(later, QStringLiteral("127.0.0.1:8080"), QStringLiteral("0.0.0.0:0")), nullptr);

    for (int fd : {listener, listener6, udpAny, udpOne})
        ::close(fd);
}
