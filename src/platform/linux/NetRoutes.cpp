/*
 * Reads the kernel's IPv4 and IPv6 routing tables from /proc/net under a root and collects the
 * default gateways per interface name. A route counts only when it is up, has a gateway and covers
 * every destination: zero destination and mask, or ::/0. Each interface's list keeps the table
 * order and holds each address once. An unreadable table gives an empty map.
 */
#include "platform/NetConfig.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <arpa/inet.h>
#include <linux/route.h>
#include <utility>

namespace {

// Read failures are ignored; the caller then gets empty text and parses no lines.
QByteArray ReadTable(const QString &root, const char *path)
{
    QByteArray text;
    ReadPseudoFile(RootedPath(root, path), text, nullptr, 16 << 20);
    return text;
}

void AddOnce(QStringList &list, const QString &v)
{
    if (!list.contains(v))
        list << v;
}

} // namespace

QMap<QString, QStringList> ReadIpv4Gateways(const QString &root)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; addresses in hex, in
    // the machine's byte order.
    QMap<QString, QStringList> out;
    const QByteArray table = ReadTable(root, "/proc/net/route");
    bool title = true;
    for (const QByteArrayView line : TTextLines(table)) {
        // std::exchange skips the first line, the column titles, and clears the flag.
        if (std::exchange(title, false))
            continue;
        const QList<QByteArray> f = line.toByteArray().simplified().split(' ');
        if (f.size() < 8)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
        const quint32 dest = f.at(1).toUInt(&ok1, 16);
        const quint32 gw = f.at(2).toUInt(&ok2, 16);
        const quint32 flags = f.at(3).toUInt(&ok3, 16);
        const quint32 mask = f.at(7).toUInt(&ok4, 16);
        if (!(ok1 && ok2 && ok3 && ok4) || dest != 0 || mask != 0 || !(flags & RTF_GATEWAY) || !(flags & RTF_UP))
            continue;
        // The parsed value is already in the byte layout that s_addr expects, so it is stored
        // unconverted. For example, 0101A8C0 on a little-endian machine prints as 192.168.1.1.
        in_addr a{};
        a.s_addr = gw;
        char text[INET_ADDRSTRLEN] = {0};
        if (::inet_ntop(AF_INET, &a, text, sizeof text))
            AddOnce(out[QString::fromUtf8(f.at(0))], QString::fromLatin1(text));
    }
    return out;
}

QMap<QString, QStringList> ReadIpv6Gateways(const QString &root)
{
    // dest plen src splen nexthop metric refcnt use flags device; addresses as 32 hex digits.
    QMap<QString, QStringList> out;
    const QByteArray table = ReadTable(root, "/proc/net/ipv6_route");
    for (const QByteArrayView line : TTextLines(table)) {
        const QList<QByteArray> f = line.toByteArray().simplified().split(' ');
        if (f.size() < 10 || f.at(0).size() != 32 || f.at(4).size() != 32)
            continue;
        bool ok = false;
        const quint32 flags = f.at(8).toUInt(&ok, 16);
        // Default route: an all-zero destination with prefix length 00.
        if (!ok || f.at(0) != QByteArray(32, '0') || f.at(1) != "00" || !(flags & RTF_GATEWAY) || !(flags & RTF_UP))
            continue;
        const QByteArray hop = QByteArray::fromHex(f.at(4));
        // An all-zero next hop means no gateway, so the route is skipped.
        if (hop.size() != 16 || hop == QByteArray(16, '\0'))
            continue;
        char text[INET6_ADDRSTRLEN] = {0};
        if (::inet_ntop(AF_INET6, hop.constData(), text, sizeof text))
            AddOnce(out[QString::fromUtf8(f.at(9))], QString::fromLatin1(text));
    }
    return out;
}
