/*
 * Holds the address-text helpers shared with the WQL classes, and two collectors that fill a
 * config item's raw table from the kernel's interface list. CollectNetworkInterfaces writes one
 * 26-column row per adapter that passes the option filters: its identity, first IPv4 and IPv6
 * address, lease expiry, DNS servers, gateways, DHCP servers, link speed and template-built
 * address lists. CollectAllNetworkIp writes one row per IPv4 address of each non-loopback adapter.
 * Both clear the old rows and set the titles before reading, so a read failure leaves the titles
 * with no rows and LastError set. The Get wrappers run the collectors against the root "/".
 */
#include "providers/NetworkInterfaces.h"

#include "core/Filter.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "platform/NetConfig.h"
#include "engine/Expressions.h"
#include "engine/Placeholders.h"

#include <QDateTime>

#include <exception>
#include <sys/socket.h>

QString MaskFromPrefix(int prefix)
{
    if (prefix < 1 || prefix > 31)
        return QString();
    const quint32 m = ~quint32(0) << (32 - prefix);
    return QStringLiteral("%1.%2.%3.%4").arg(m >> 24).arg((m >> 16) & 0xFF).arg((m >> 8) & 0xFF).arg(m & 0xFF);
}

int PrefixFromMask(const QString &mask)
{
    int bits = 0;
    for (const QString &octet : mask.split(QLatin1Char('.'))) {
        bool ok = false;
        const uint v = octet.trimmed().toUInt(&ok);
        if (ok)
            bits += qPopulationCount(quint8(v & 0xFF));
    }
    return bits;
}

// The first non-empty one of kind, driver and name.
QString AdapterDescription(const TNetAdapter &a)
{
    if (!a.Kind.isEmpty())
        return a.Kind;
    if (!a.Driver.isEmpty())
        return a.Driver;
    return a.Name;
}

QString FullMaskFromPrefix(int prefix)
{
    const quint32 m = prefix <= 0 ? 0 : ~quint32(0) << (32 - std::min(prefix, 32));
    return QStringLiteral("%1.%2.%3.%4").arg(m >> 24).arg((m >> 16) & 0xFF).arg((m >> 8) & 0xFF).arg(m & 0xFF);
}

QString MacAddressText(const QByteArray &hw, QChar separator)
{
    // Loopback and tunnels carry an all-zero or no hardware address: they have none.
    if (hw.isEmpty() || hw.count('\0') == hw.size())
        return QString();
    QStringList parts;
    for (char c : hw)
        parts << QStringLiteral("%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(separator);
}

QStringList AdapterDnsServers(const TNetAdapter &a, const TLinkLease &lease, const TResolverConfig &resolver)
{
    // The lease's DNS servers come first. The resolver's nameservers are used only for a
    // non-loopback adapter with IANA operational status 1 and at least one address; any other
    // adapter gets none.
    if (!lease.DnsServers.isEmpty())
        return lease.DnsServers;
    if (!a.IsLoopback() && a.IanaOperStatus() == 1 && !a.Addresses.isEmpty())
        return resolver.Nameservers;
    return {};
}

namespace {

QString LeaseText(quint32 validLifetime)
{
    // The all-ones lifetime means no expiry and is shown as the "no results" text.
    if (validLifetime == 0xFFFFFFFFu)
        return TextStrings()->noresults;
    // The lifetime in seconds is turned into days before it is added to the current date-time,
    // e.g. 3600 s adds 3600 / 86400 ≈ 0.0417.
    return Variant::fromDateTime(NowDateTime() + double(validLifetime) / 86400.0).toString();
}

QString CleanList(QString list)
{
    // Trailing spaces are stripped first, then trailing commas and pipes, e.g. "a, b, " becomes
    // "a, b".
    while (list.endsWith(QLatin1Char(' ')))
        list.chop(1);
    while (list.endsWith(QLatin1Char(',')) || list.endsWith(QLatin1Char('|')))
        list.chop(1);
    return list;
}

// " 1 6 " style lists; a blank option keeps everything.
bool InWrappedList(const QString &wrapped, quint32 number)
{
    if (wrapped.trimmed().isEmpty())
        return true;
    // Whole numbers are matched by their surrounding spaces, e.g. the option "1 6" is padded to "
    // 1 6 "; 6 matches it, but 16 does not.
    return wrapped.contains(QLatin1Char(' ') + QString::number(number) + QLatin1Char(' '));
}

QString JoinFamily(const QStringList &servers, bool ipv6)
{
    QStringList out;
    for (const QString &s : servers)
        if (s.contains(QLatin1Char(':')) == ipv6)
            out << s;
    return out.join(QLatin1Char(' '));
}

} // namespace

void CollectNetworkInterfaces(TConfigItem &item, const QString &root)
{
    const QString method = QStringLiteral("GetNetworkInterface");
    WriteLog(method, QString(), logDebug);
    // The padding puts a space around the first and last entries too, as InWrappedList expects.
    const QString operStatus = QLatin1Char(' ') + OptionText(item, QStringLiteral("operstatus")) + QLatin1Char(' ');
    const QString ifType = QLatin1Char(' ') + OptionText(item, QStringLiteral("iftype")) + QLatin1Char(' ');
    const QString friendlyFilter = OptionText(item, QStringLiteral("friendlyfilter"));
    const QString descFilter = OptionText(item, QStringLiteral("descfilter"));
    // ReplaceValuesOf fills these templates from a values array whose slots 7 to 9 (IPv4) or 10 to
    // 12 (IPv6) are set, the same positions as the row's address columns.
    const QString ipv4Template = OptionText(item, QStringLiteral("ipv4list"), QStringLiteral("%8|"));
    const QString ipv6Template = OptionText(item, QStringLiteral("ipv6list"), QStringLiteral("%11|"));
    const bool includeTemp = OptionBool(item, QStringLiteral("include-temp"), false);

    // The rows are cleared and the titles set before reading, so a read failure still leaves the
    // titles.
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles,
                   {"adapter_name", "friendly_name", "description", "mac_address", "mtu", "if_type", "op_status",
                    "ipv4_address", "ipv4_mask", "ipv4_prefix", "ipv6_address", "ipv6_mask", "ipv6_prefix",
                    "lease_expiry", "ipv4_dns_servers", "ipv6_dns_servers", "ipv4_gateways", "ipv6_gateways",
                    "ipv4_dhcp_server", "ipv6_dhcp_server", "ipv4_wins_servers", "ipv6_wins_servers",
                    "transmit_link_speed", "receive_link_speed", "ipv4_list", "ipv6_list"});

    QList<TNetAdapter> adapters;
    QString error;
    if (!TNetInterfaceReader(root).ReadAdapters(adapters, &error)) {
        item.RawData.LastError = error;
        return;
    }
    WriteLog(method, QStringLiteral("iterate adapter addresses"), logDebug);
    // The resolver and both gateway tables are read once and shared by all adapters.
    const TResolverConfig resolver = ReadResolverConfig(root);
    const QMap<QString, QStringList> gw4 = ReadIpv4Gateways(root);
    const QMap<QString, QStringList> gw6 = ReadIpv6Gateways(root);

    for (const TNetAdapter &a : std::as_const(adapters)) {
        const QString friendly = a.Alias.isEmpty() ? a.Name : a.Alias;
        const QString description = AdapterDescription(a);
        // An adapter is kept only when its operational status and type are in the padded lists,
        // and MatchFilter returns exactly 1 for both its friendly name and its description.
        if (!InWrappedList(operStatus, a.IanaOperStatus()) || !InWrappedList(ifType, a.IanaType()) ||
            MatchFilter(friendly, friendlyFilter) != 1 || MatchFilter(description, descFilter) != 1)
            continue;
        WriteLog(method, QStringLiteral("get interface info"), logDebug);
        // One slot per title, in the same order.
        TVarArray row(26);
        row[0] = a.Name;
        row[1] = friendly;
        row[2] = description;
        // The MAC is written with '-' separators here; the WQL class uses ':'.
        row[3] = MacAddressText(a.HwAddress, QLatin1Char('-'));
        row[4] = a.Mtu;
        row[5] = a.IanaType();
        row[6] = a.IanaOperStatus();

        QString list4, list6;
        for (const TNetAddress &addr : a.Addresses) {
            // Temporary addresses are skipped unless include-temp is set.
            if (addr.Temporary() && !includeTemp)
                continue;
            // Column 13 is written by the first IPv4 address and again by the first IPv6 one, so
            // whichever of the two comes later in the list wins.
            const QString lease = LeaseText(addr.ValidLifetime);
            if (addr.Family == AF_INET) {
                const QString mask = MaskFromPrefix(addr.Prefix);
                // Only the first IPv4 address fills columns 7 to 9; every address still goes into
                // the list.
                if (row[7].isEmpty()) {
                    row[7] = addr.Address;
                    row[8] = mask;
                    row[9] = quint32(addr.Prefix);
                    row[13] = lease;
                }
                TVarArray values(10);
                values[7] = addr.Address;
                values[8] = mask;
                values[9] = quint32(addr.Prefix);
                list4 += ReplaceValuesOf(ipv4Template, values);
            } else {
                if (row[10].isEmpty()) {
                    row[10] = addr.Address;
                    // The IPv6 mask column stays empty; the prefix length stands for it.
                    row[11] = QString();
                    row[12] = quint32(addr.Prefix);
                    row[13] = lease;
                }
                TVarArray values(13);
                values[10] = addr.Address;
                values[11] = QString();
                values[12] = quint32(addr.Prefix);
                list6 += ReplaceValuesOf(ipv6Template, values);
            }
        }

        // The lease is read separately for each adapter.
        const TLinkLease linkLease = ReadLinkLease(root, a.Index, a.Name);
        const QStringList dns = AdapterDnsServers(a, linkLease, resolver);
        row[14] = JoinFamily(dns, false);
        row[15] = JoinFamily(dns, true);
        row[16] = gw4.value(a.Name).join(QLatin1Char(' '));
        row[17] = gw6.value(a.Name).join(QLatin1Char(' '));
        // The DHCP columns stay unset when no server is known.
        if (!linkLease.DhcpServer4.isEmpty())
            row[18] = linkLease.DhcpServer4;
        if (!linkLease.DhcpServer6.isEmpty())
            row[19] = linkLease.DhcpServer6;
        // WINS servers: Linux has no source for them; 20 and 21 stay empty.
        if (a.SpeedBitsPerSec) {
            // The adapter has one speed, so it is reported for both transmit and receive.
            row[22] = *a.SpeedBitsPerSec;
            row[23] = *a.SpeedBitsPerSec;
        }
        // Trailing separators are trimmed before the expressions are evaluated; an adapter with no
        // kept addresses leaves these columns unset.
        if (!list4.isEmpty())
            row[24] = EvaluateExpressions(CleanList(list4));
        if (!list6.isEmpty())
            row[25] = EvaluateExpressions(CleanList(list6));
        SetDataArray(item.RawData.RawValues, row, true);
    }
}

// Runs against the live filesystem root.
void GetNetworkInterface(PConfigItem pItem)
{
    if (pItem)
        CollectNetworkInterfaces(*pItem, QStringLiteral("/"));
}

void CollectAllNetworkIp(TConfigItem &item, const QString &root)
{
    const QString method = QStringLiteral("GetAllNetworkIP");
    WriteLog(method, QString(), logDebug);
    const bool activeOnly = OptionBool(item, QStringLiteral("activeonly"), false);
    const QString filter = OptionText(item, QStringLiteral("filter"));
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("ip"), QStringLiteral("mask"), QStringLiteral("prefix")});
    QList<TNetAdapter> adapters;
    QString error;
    if (!TNetInterfaceReader(root).ReadAdapters(adapters, &error)) {
        item.RawData.LastError = error;
        return;
    }
    for (const TNetAdapter &a : std::as_const(adapters)) {
        // Loopback adapters are skipped, and the filter is matched against the description.
        if (a.IsLoopback() || MatchFilter(AdapterDescription(a), filter) != 1)
            continue;
        bool any = false;
        for (const TNetAddress &addr : a.Addresses) {
            if (addr.Family != AF_INET)
                continue;
            any = true;
            // The full mask of the address, /32 included.
            const QString mask = FullMaskFromPrefix(addr.Prefix);
            // The prefix is recomputed from the full mask, so it equals the address prefix clamped
            // to 0..32.
            SetDataArray(item.RawData.RawValues, {Variant(addr.Address), Variant(mask), Variant(qint32(PrefixFromMask(mask)))}, true);
        }
        // An adapter without an IPv4 address shows the empty address.
        if (!any && !activeOnly)
            SetDataArray(item.RawData.RawValues,
                         {Variant(QStringLiteral("0.0.0.0")), Variant(QStringLiteral("0.0.0.0")), Variant(qint32(0))}, true);
    }
}

// Runs against the live filesystem root.
void GetAllNetworkIP(PConfigItem pItem)
{
    if (pItem)
        CollectAllNetworkIp(*pItem, QStringLiteral("/"));
}
