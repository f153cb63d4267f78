/*
 * Finds the DHCPv4 server and the DNS servers of one network interface by reading lease and state
 * files under a given root. systemd-networkd's files, named by interface index, are read first.
 * When they name no server, dhclient lease files are tried, and after them NetworkManager's
 * internal-client lease files. The search stops at the first file that names a server.
 */
#include "platform/NetConfig.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <QDir>
#include <QRegularExpression>

namespace {

QByteArray ReadText(const QString &path)
{
    QByteArray text;
    // Whether the read succeeded is not checked, and callers treat empty text as no data. The
    // limit 4 << 20 is 4 MiB.
    ReadPseudoFile(path, text, nullptr, 4 << 20);
    return text;
}

// KEY=VALUE files of systemd-networkd (and NetworkManager's internal client).
QString KeyValue(const QByteArray &text, const char *key)
{
    for (const QByteArrayView line : TTextLines(text)) {
        QByteArrayView name, value;
        if (SplitKeyValue(line, '=', name, value) && name == key)
            return QString::fromUtf8(value);
    }
    return QString();
}

// The last lease block of dhclient's lease file for the interface.
void FromDhclient(const QByteArray &text, const QString &ifName, TLinkLease &lease)
{
    // Each match captures the body of a "lease {" or "lease6 {" block, and the body ends at the
    // first closing brace.
    static const QRegularExpression block(QStringLiteral("lease6?\\s*\\{([^}]*)\\}"));
    static const QRegularExpression iface(QStringLiteral("interface\\s+\"([^\"]+)\""));
    static const QRegularExpression server(QStringLiteral("option\\s+dhcp-server-identifier\\s+([0-9.]+)\\s*;"));
    QString found;
    auto it = block.globalMatch(QString::fromUtf8(text));
    while (it.hasNext()) {
        const QString body = it.next().captured(1);
        const QRegularExpressionMatch m = iface.match(body);
        // Blocks naming another interface are skipped, while blocks that name no interface are
        // accepted.
        if (m.hasMatch() && m.captured(1) != ifName)
            continue;
        const QRegularExpressionMatch s = server.match(body);
        // Later blocks overwrite earlier ones, so the last matching block in the file wins.
        if (s.hasMatch())
            found = s.captured(1);
    }
    // The lease is left as it is when nothing was found, so a value from an earlier source is not
    // cleared.
    if (!found.isEmpty())
        lease.DhcpServer4 = found;
}

} // namespace

TLinkLease ReadLinkLease(const QString &root, int ifIndex, const QString &ifName)
{
    TLinkLease lease;
    const QByteArray networkd = ReadText(RootedPath(root, QStringLiteral("/run/systemd/netif/leases/%1").arg(ifIndex)));
    if (!networkd.isEmpty())
        lease.DhcpServer4 = KeyValue(networkd, "SERVER_ADDRESS");
    const QByteArray link = ReadText(RootedPath(root, QStringLiteral("/run/systemd/netif/links/%1").arg(ifIndex)));
    if (!link.isEmpty())
        lease.DnsServers = KeyValue(link, "DNS").split(QLatin1Char(' '), Qt::SkipEmptyParts);

    // networkd's SERVER_ADDRESS takes precedence, and the dhclient files are read only when it is
    // missing or empty.
    if (lease.DhcpServer4.isEmpty()) {
        const QStringList files = {
            QStringLiteral("/var/lib/dhcp/dhclient.%1.leases").arg(ifName),
            QStringLiteral("/var/lib/dhcp/dhclient.leases"),
            QStringLiteral("/var/lib/dhclient/dhclient-%1.leases").arg(ifName),
            QStringLiteral("/var/lib/dhclient/dhclient.leases"),
        };
        for (const QString &f : files) {
            // Text without a lease block leaves the lease unchanged, so the loop moves on to the
            // next file.
            FromDhclient(ReadText(RootedPath(root, f)), ifName, lease);
            if (!lease.DhcpServer4.isEmpty())
                break;
        }
    }
    if (lease.DhcpServer4.isEmpty()) {
        const QDir nm(RootedPath(root, "/var/lib/NetworkManager"));
        // With ifName "eth0" the pattern is "internal-*-eth0.lease". Entries come in QDir's
        // default order and the first with a SERVER_ADDRESS wins.
        for (const QString &f : nm.entryList({QStringLiteral("internal-*-%1.lease").arg(ifName)}, QDir::Files)) {
            lease.DhcpServer4 = KeyValue(ReadText(nm.filePath(f)), "SERVER_ADDRESS");
            if (!lease.DhcpServer4.isEmpty())
                break;
        }
    }
    return lease;
}
