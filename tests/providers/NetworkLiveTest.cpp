// The network providers on the running machine, compared with the kernel's own files.

#include "ProviderTestHelpers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

quint64 SnmpIpValue(const QByteArray &name)
{
    const QList<QByteArray> lines = ReadFileBytes(QStringLiteral("/proc/net/snmp")).split('\n');
    QList<QByteArray> names;
    for (const QByteArray &l : lines) {
        if (!l.startsWith("Ip: "))
            continue;
        const QList<QByteArray> w = l.simplified().split(' ');
        if (names.isEmpty()) {
            names = w;
            continue;
        }
        return w.value(names.indexOf(name)).toULongLong();
    }
    return 0;
}

TEST(NetworkLive, PacketsAgreeWithSnmp)
{
    const quint64 inBefore = SnmpIpValue("InReceives");
    const quint64 outBefore = SnmpIpValue("OutRequests");
    TConfigItem item = MakeItem(QStringLiteral("NETPACKETS"));
    item.Proc(&item);
    const quint64 inAfter = SnmpIpValue("InReceives");
    const quint64 outAfter = SnmpIpValue("OutRequests");
    ASSERT_EQ(item.RawData.RawValues.size(), 1);
    const quint64 in = item.RawData.RawValues.at(0).at(0).toUInt64();
    const quint64 out = item.RawData.RawValues.at(0).at(1).toUInt64();
    EXPECT_GE(in, inBefore);
    EXPECT_LE(in, inAfter);
    EXPECT_GE(out, outBefore);
    EXPECT_LE(out, outAfter);

    TConfigItem bytes = MakeItem(QStringLiteral("NETPACKETS"), {{"mtu", "1500"}});
    bytes.Proc(&bytes);
    EXPECT_GE(bytes.RawData.RawValues.at(0).at(0).toUInt64(), in * 1500);
}

TEST(NetworkLive, InterfacesIncludeTheLoopback)
{
    TConfigItem item = MakeItem(QStringLiteral("NETWORKINTERFACES"), {{"iftype", "24"}});
    item.Proc(&item);
    ASSERT_EQ(item.RawData.RawValues.size(), 1) << item.RawData.LastError.toStdString();
    const TVarArray &lo = item.RawData.RawValues.at(0);
    EXPECT_EQ(lo.at(0).toString(), QStringLiteral("lo"));
    EXPECT_EQ(lo.at(3).toString(), QString()) << "no hardware address";
    EXPECT_EQ(lo.at(7).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(lo.at(8).toString(), QStringLiteral("255.0.0.0"));
    EXPECT_EQ(lo.at(6).toInt(), 1);
}

} // namespace
