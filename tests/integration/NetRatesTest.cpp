// The program's WMI rows of an interface's byte rates, while traffic flows over a veth pair
// between two network namespaces made by the test, compared with the rate the kernel's
// counters of that interface show over the same time.

#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <thread>
#include <vector>

namespace {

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

// Runs `work` on a thread of its own that has entered the named network namespace (only that
// thread moves: the namespace of a thread is its own). Sockets made there stay in it.
template <typename Fn>
bool InNamespace(const QString &ns, Fn work)
{
    bool entered = false;
    std::thread t([&] {
        const int fd = ::open(QStringLiteral("/run/netns/%1").arg(ns).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered)
            work();
    });
    t.join();
    return entered;
}

// Two namespaces with unique names, removed with the object; a veth pair joins them.
class TNamespacePair
{
public:
    TNamespacePair()
    {
        static int counter = 0;
        ++counter;
        a = QStringLiteral("orvrateA%1x%2").arg(::getpid()).arg(counter);
        b = QStringLiteral("orvrateB%1x%2").arg(::getpid()).arg(counter);
    }
    ~TNamespacePair()
    {
        Sh(QStringLiteral("ip netns del %1 2>/dev/null").arg(a));
        Sh(QStringLiteral("ip netns del %1 2>/dev/null").arg(b));
    }
    QString a, b;
};

// A UDP socket of namespace `ns` bound to `address`:`port`; -1 when it cannot be made.
int UdpSocket(const QString &ns, const char *address, quint16 port)
{
    int s = -1;
    InNamespace(ns, [&] {
        s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
            ::close(s);
            s = -1;
        }
    });
    return s;
}

// The received and sent byte counters of interface `name` in namespace `ns`, as the kernel's
// sysfs files of that namespace give them.
std::optional<std::pair<quint64, quint64>> Counters(const QString &ns, const QString &name)
{
    QString out;
    if (Sh(QStringLiteral("ip netns exec %1 cat /sys/class/net/%2/statistics/rx_bytes /sys/class/net/%2/statistics/tx_bytes")
               .arg(ns, name), &out) != 0)
        return std::nullopt;
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != 2)
        return std::nullopt;
    return std::pair<quint64, quint64>{lines.at(0).trimmed().toULongLong(), lines.at(1).trimmed().toULongLong()};
}

// Sends datagrams of `size` bytes from socket `s` to `address`:`port`, `perSecond` of them a
// second on an even schedule, until `stop`.
void Send(int s, const char *address, quint16 port, int size, int perSecond, const std::atomic<bool> &stop)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    const QByteArray payload(size, 'x');
    const auto start = std::chrono::steady_clock::now();
    qint64 sent = 0;
    while (!stop) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const qint64 due = qint64(seconds * perSecond); sent < due; ++sent)
            ::sendto(s, payload.constData(), size_t(size), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.at(v.size() / 2);
}

TEST(NetRates, TheWmiRowShowsTheRatesOfTheInterfacesCounters)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/ip")) && !QFile::exists(QStringLiteral("/sbin/ip")))
        GTEST_SKIP() << "the ip command (iproute2) is missing";

    TNamespacePair ns;
    QString log;
    if (Sh(QStringLiteral("ip netns add %1 && ip netns add %2").arg(ns.a, ns.b), &log) != 0)
        GTEST_SKIP() << "no network namespaces here: " << log.toStdString();
    const QString setup[] = {
        QStringLiteral("ip -n %1 link add vethorva type veth peer name vethorvb netns %2").arg(ns.a, ns.b),
        QStringLiteral("ip -n %1 addr add 10.77.0.1/30 dev vethorva").arg(ns.a),
        QStringLiteral("ip -n %1 addr add 10.77.0.2/30 dev vethorvb").arg(ns.b),
        QStringLiteral("ip -n %1 link set vethorva up").arg(ns.a),
        QStringLiteral("ip -n %1 link set vethorvb up").arg(ns.b),
    };
    for (const QString &s : setup)
        ASSERT_EQ(Sh(s, &log), 0) << s.toStdString() << ": " << log.toStdString();

    // Receivers on both sides (so that no port-unreachable answers travel back), and traffic
    // both ways at two different rates: about 260 kB/s into A, about 80 kB/s out of it.
    const int intoA = UdpSocket(ns.a, "10.77.0.1", 5001);
    const int intoB = UdpSocket(ns.b, "10.77.0.2", 5002);
    const int fromB = UdpSocket(ns.b, "10.77.0.2", 0);
    const int fromA = UdpSocket(ns.a, "10.77.0.1", 0);
    ASSERT_TRUE(intoA >= 0 && intoB >= 0 && fromB >= 0 && fromA >= 0);
    std::atomic<bool> stop{false};
    std::thread toA([&] { Send(fromB, "10.77.0.1", 5001, 1000, 250, stop); });
    std::thread toB([&] { Send(fromA, "10.77.0.2", 5002, 1000, 80, stop); });
    // Drain the receivers so that their buffers never fill.
    std::thread drain([&] {
        char buf[2048];
        while (!stop) {
            while (::recv(intoA, buf, sizeof buf, MSG_DONTWAIT) > 0 || ::recv(intoB, buf, sizeof buf, MSG_DONTWAIT) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto finish = [&] {
        stop = true;
        toA.join();
        toB.join();
        drain.join();
        for (int s : {intoA, intoB, fromA, fromB})
            ::close(s);
    };

    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")),
                   "[items]\n"
                   "WMI=text:Rates,interval:1,namespace:root\\cimv2,"
                   "query:Win32_PerfFormattedData_Tcpip_NetworkInterface where Name like \"%veth%\","
                   "display:%BytesReceivedPersec%[1.0f] %BytesSentPersec%[1.0f]\n"
                   "WMI=text:Link,interval:1,"
                   "query:Win32_PerfFormattedData_Tcpip_NetworkInterface where Name like \"%veth%\" and CurrentBandwidth>0,"
                   "display:%Name% %CurrentBandwidth%[1.0f]\n");
    const auto first = Counters(ns.a, QStringLiteral("vethorva"));
    QElapsedTimer clock;
    clock.start();
    TProgramRun run(dir.path(), {QStringLiteral("-ini=t.ini")}, QStringLiteral("C.UTF-8"),
                    {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), ns.a});
    ASSERT_TRUE(run.Started());

    // Rates shown after the first (which has no baseline yet).
    std::vector<double> received, sent;
    QString link;
    run.WaitForBlock([&](const QStringList &b) {
        const QStringList rates = BlockValue(b, QStringLiteral("Rates")).split(QLatin1Char(' '));
        if (rates.size() == 2 && rates.at(0).toDouble() > 0) {
            received.push_back(rates.at(0).toDouble());
            sent.push_back(rates.at(1).toDouble());
        }
        if (!BlockValue(b, QStringLiteral("Link")).isNull())
            link = BlockValue(b, QStringLiteral("Link"));
        return received.size() >= 6;
    }, 30000);
    const auto last = Counters(ns.a, QStringLiteral("vethorva"));
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_EQ(run.Stop(), 0);
    finish();

    ASSERT_GE(received.size(), 3u) << run.LastBlock().join('\n').toStdString();
    ASSERT_TRUE(first && last);
    const double rx = double(last->first - first->first) / seconds;
    const double tx = double(last->second - first->second) / seconds;
    std::printf("received: shown %.0f B/s (median of %zu), counters %.0f B/s; sent: shown %.0f B/s, counters %.0f B/s\n",
                Median(received), received.size(), rx, Median(sent), tx);
    // The counters' own average over the whole run; each shown rate covers a second or more of
    // it. A factor of two either way still tells bytes from bits, seconds from milliseconds and
    // received from sent (which differ about threefold here).
    EXPECT_GT(Median(received), rx / 2) << "counters: " << rx;
    EXPECT_LT(Median(received), rx * 2) << "counters: " << rx;
    EXPECT_GT(Median(sent), tx / 2) << "counters: " << tx;
    EXPECT_LT(Median(sent), tx * 2) << "counters: " << tx;
    EXPECT_GT(Median(received), Median(sent) * 1.5);
    // veth reports a link speed of 10 Gbit/s.
    EXPECT_EQ(link, QStringLiteral("vethorva 10000000000"));
}

} // namespace
