#include "ProviderTestHelpers.h"

#include "providers/NetPackets.h"
#include "providers/NetworkInterfaces.h"
#include "providers/NetworkParams.h"
#include "engine/Placeholders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QString FixtureNet()
{
    return FixturePath(QStringLiteral("platform/net-basic"));
}

TEST(NetMasks, PrefixAndMaskConversions)
{
    const struct
    {
        int prefix;
        const char *mask;
    } masks[] = {{0, ""}, {1, "128.0.0.0"}, {8, "255.0.0.0"}, {20, "255.255.240.0"}, {31, "255.255.255.254"}, {32, ""}, {-3, ""}};
    for (const auto &c : masks)
        EXPECT_EQ(MaskFromPrefix(c.prefix), QLatin1String(c.mask)) << c.prefix;
    const struct
    {
        const char *mask;
        int prefix;
    } prefixes[] = {{"255.255.255.0", 24}, {"255.255.255.255", 32}, {"0.0.0.0", 0}, {"255.x.255.0", 16}, {"", 0}};
    for (const auto &c : prefixes)
        EXPECT_EQ(PrefixFromMask(QLatin1String(c.mask)), c.prefix) << c.mask;
}

TEST(ProviderListTexts, PlaceholdersAndUnitFormats)
{
    const TVarArray row{Variant("C"), Variant(qint32(2)), Variant(quint64(2400000)), Variant(), Variant(0.5),
                        Variant("x"), Variant("y"), Variant("z"), Variant("w"), Variant("v"),
                        Variant("ten"), Variant("eleven")};
    const struct
    {
        const char *templ;
        const char *result;
    } cases[] = {
        {"%1 #%2 : %3[1.0B]B", "C #2 : 2MB"},
        {"%3[3.1b]", "2.3Mi"},
        {"%11 %1 %12", "ten C eleven"},        // the longer tags first
        {"%4|", "<null>|"},                    // empty values show the null-result text
        {"%5 %5[1.2f]", "0.5 0.50"},
        {"%13", "C3"},                         // no value 13: the tag of value 1 and a digit
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplaceValuesOf(QLatin1String(c.templ), row), QLatin1String(c.result)) << c.templ;
    // A value that holds its own tag is not expanded again.
    EXPECT_EQ(ReplaceValuesOf(QStringLiteral("%1-%1"), {Variant("%1")}), QStringLiteral("%1-%1"));
}

TEST(NetworkParams, ResolverItemsFromTheFixture)
{
    TConfigItem dns = MakeItem(QStringLiteral("DNSSERVER"));
    CollectDnsServers(dns, FixtureNet());
    EXPECT_EQ(Column(dns, 0), (QStringList{"192.168.2.1", "2001:db8::53"}));
    TConfigItem domain = MakeItem(QStringLiteral("DOMAIN"));
    CollectDomain(domain, FixtureNet());
    EXPECT_EQ(Column(domain, 0), QStringList{QStringLiteral("lan")});

    // Nothing configured: one empty DNS row, no domain.
    TConfigItem none = MakeItem(QStringLiteral("DNSSERVER"));
    const QString empty = FixturePath(QStringLiteral("platform/proc-basic"));
    CollectDnsServers(none, empty);
    // No resolver configuration at all means no DNS servers: the one empty row.
    ASSERT_EQ(none.RawData.RawValues.size(), 1);
    EXPECT_EQ(none.RawData.RawValues[0][0].toString(), QString());
    EXPECT_TRUE(none.RawData.LastError.isEmpty());
}

TEST(NetworkParams, ConnectionsAndPackets)
{
    TConfigItem conns = MakeItem(QStringLiteral("NETCONNECTIONS"));
    CollectNetworkConnectionCount(conns, FixtureNet());
    EXPECT_EQ(Column(conns, 0), QStringList{QStringLiteral("3")});
    TConfigItem missing = MakeItem(QStringLiteral("NETCONNECTIONS"));
    CollectNetworkConnectionCount(missing, QStringLiteral("/nonexistent-orvane-root"));
    EXPECT_EQ(Column(missing, 0), QStringList{QStringLiteral("0")});

    TConfigItem packets = MakeItem(QStringLiteral("NETPACKETS"), {{"mtu", "2"}});
    CollectIpStatistics(packets, TIpStatistics{1000, 5000000000ull});
    EXPECT_EQ(Column(packets, 0), QStringList{QStringLiteral("2000")});
    EXPECT_EQ(Column(packets, 1), QStringList{QStringLiteral("10000000000")});
    TConfigItem failed = MakeItem(QStringLiteral("NETPACKETS"));
    CollectIpStatistics(failed, std::nullopt);
    EXPECT_TRUE(failed.RawData.RawValues.isEmpty());
}

TEST(NetPacketsRate, RatesAndNewBaselines)
{
    TPacketRateBaseline baseline;
    TConfigItem item = MakeItem(QStringLiteral("NETPACKETSRATE"));
    struct Step
    {
        quint64 in, out, second;
        const char *rates; // "" = no values
    };
    const Step steps[] = {
        {1000, 500, 100, ""},                                 // first run
        {1600, 800, 102, "300 150"},                          // two seconds later
        {1700, 900, 102, ""},                                 // same second: nothing, new baseline
        {1900, 1000, 103, "200 100"},
        {0xFFFFFFFFull + 10, 1200, 104, "4294965405 200"},    // past 32 bits: no overflow
        {50, 20, 105, ""},                                    // counters reset: start again
        {150, 70, 106, "100 50"},                             // and measure from there
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.second);
        baseline.Collect(item, TIpStatistics{s.in, s.out}, s.second);
        QStringList got;
        for (const TVarArray &row : item.RawData.RawValues)
            got << row.at(0).toString() + QLatin1Char(' ') + row.at(1).toString();
        EXPECT_EQ(got.join(QString()), QLatin1String(s.rates));
        EXPECT_TRUE(item.RawData.LastError.isEmpty());
    }
    TConfigItem mtu = MakeItem(QStringLiteral("NETPACKETSRATE"), {{"mtu", "1500"}});
    baseline.Collect(mtu, TIpStatistics{250, 70}, 107);
    EXPECT_EQ(Column(mtu, 0), QStringList{QStringLiteral("150000")});
    baseline.Collect(mtu, std::nullopt, 108);
    EXPECT_TRUE(mtu.RawData.RawValues.isEmpty());
    baseline.Collect(mtu, TIpStatistics{350, 70}, 109);
    EXPECT_EQ(Column(mtu, 0), QStringList{QStringLiteral("75000")}) << "a failed reading keeps the baseline";
}

TEST(NetPacketsRate, ReadingsFromSeveralThreadsMeetOnlyOlderBaselines)
{
    // Every reading and every clock value is newer than the one before, as on a real machine;
    // each item after the first must then see a rate, never a counter that went back.
    TPacketRateBaseline baseline;
    std::atomic<quint64> packets{1000}, seconds{100};
    std::atomic<int> empty{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                TConfigItem item = MakeItem(QStringLiteral("NETPACKETSRATE"));
                baseline.Collect(
                    item,
                    [&] {
                        const quint64 n = packets += 10;
                        std::this_thread::yield(); // let the others run between reading and storing
                        return std::optional<TIpStatistics>(TIpStatistics{n, n});
                    },
                    [&] { return ++seconds; });
                if (item.RawData.RawValues.isEmpty())
                    ++empty;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(empty.load(), 1) << "only the first reading has no baseline";
}

TEST(Proxy, FromTheEnvironment)
{
    struct Case
    {
        std::initializer_list<std::pair<const char *, const char *>> env;
        const char *proxy;
        bool enabled;
    };
    const Case cases[] = {
        {{}, "", false},
        {{{"http_proxy", "http://proxy:3128"}}, "http://proxy:3128", true},
        {{{"HTTP_PROXY", "http://proxy:3128"}, {"HTTPS_PROXY", "http://proxy:3128"}}, "http://proxy:3128", true},
        {{{"http_proxy", "http://a:1"}, {"https_proxy", "http://b:2"}}, "http=http://a:1;https=http://b:2", true},
        {{{"https_proxy", "http://b:2"}}, "https=http://b:2", true},
        {{{"ALL_PROXY", "socks5://s:1080"}}, "socks5://s:1080", true},
        {{{"http_proxy", "http://user:secret@proxy:3128"}}, "http://***@proxy:3128", true},
    };
    for (const Case &c : cases) {
        QProcessEnvironment env;
        for (const auto &kv : c.env)
            env.insert(QLatin1String(kv.first), QLatin1String(kv.second));
        SCOPED_TRACE(c.proxy);
        TConfigItem item = MakeItem(QStringLiteral("PROXY"));
        CollectProxy(item, env);
        ASSERT_EQ(item.RawData.RawValues.size(), 1);
        EXPECT_EQ(item.RawData.RawValues.at(0).at(0).toString(), QLatin1String(c.proxy));
        EXPECT_EQ(item.RawData.RawValues.at(0).at(1), Variant(c.enabled));
    }
}

} // namespace
