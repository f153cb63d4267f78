/*
 * Presents each network interface as one Win32_NetworkAdapterConfiguration object for the WQL
 * engine. enumerate takes the adapter list from its source and builds one Walk that every adapter
 * of that enumeration shares. It then wraps each adapter in an AdapterConfiguration and hands it
 * to the visitor until the visitor returns false. value() computes each property on demand: the
 * resolver configuration and the gateway tables are read at most once per enumeration through
 * Walk, and each adapter's lease at most once through its own cache. The objects hold references
 * into enumerate's locals, so they are only usable during the visit call.
 */
#include "core/Logging.h"
#include "platform/Identity.h"
#include "platform/NetConfig.h"
#include "providers/NetworkClasses.h"
#include "providers/NetworkInterfaces.h"

#include <QSysInfo>

#include <optional>
#include <sys/socket.h>

namespace {

// The properties of the class. Those Linux has no fact for stay null.
enum Prop {
    // The enumerators follow the entries of Properties() one for one, and value() switches on
    // these numbers, so a property added to one list must be added at the same position in the
    // other.
    pCaption, pDefaultIPGateway, pDescription, pDHCPEnabled, pDHCPLeaseExpires, pDHCPLeaseObtained, pDHCPServer,
    pDNSDomain, pDNSDomainSuffixSearchOrder, pDNSHostName, pDNSServerSearchOrder, pIndex, pInterfaceIndex,
    pIPAddress, pIPConnectionMetric, pIPEnabled, pIPSubnet, pMACAddress, pMTU, pServiceName, pSettingID,
    pWINSPrimaryServer, pWINSSecondaryServer,
};

// The list is built once, on first call, as a function-local static and returned by reference;
// properties() hands out a copy of it.
const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    // The lists the class declares as arrays are texts here (see NetworkClasses.h).
    static const QList<WqlProperty> props = {
        {QStringLiteral("Caption"), String},
        {QStringLiteral("DefaultIPGateway"), String},
        {QStringLiteral("Description"), String},
        {QStringLiteral("DHCPEnabled"), Boolean},
        {QStringLiteral("DHCPLeaseExpires"), DateTime},
        {QStringLiteral("DHCPLeaseObtained"), DateTime},
        {QStringLiteral("DHCPServer"), String},
        {QStringLiteral("DNSDomain"), String},
        {QStringLiteral("DNSDomainSuffixSearchOrder"), String},
        {QStringLiteral("DNSHostName"), String},
        {QStringLiteral("DNSServerSearchOrder"), String},
        {QStringLiteral("Index"), UInt32},
        {QStringLiteral("InterfaceIndex"), UInt32},
        {QStringLiteral("IPAddress"), String},
        {QStringLiteral("IPConnectionMetric"), UInt32},
        {QStringLiteral("IPEnabled"), Boolean},
        {QStringLiteral("IPSubnet"), String},
        {QStringLiteral("MACAddress"), String},
        {QStringLiteral("MTU"), UInt32},
        {QStringLiteral("ServiceName"), String},
        {QStringLiteral("SettingID"), String},
        {QStringLiteral("WINSPrimaryServer"), String},
        {QStringLiteral("WINSSecondaryServer"), String},
    };
    return props;
}

// An empty text becomes null, so a fact the system does not have reads as null rather than as "".
Variant Text(const QString &s)
{
    return s.isEmpty() ? Variant::null() : Variant(s);
}

Variant List(const QStringList &entries)
{
    return entries.isEmpty() ? Variant::null() : Variant(entries.join(QLatin1Char(' ')));
}

// What the objects of one enumeration share, each read when a property first needs it.
struct Walk
{
    // A reference: in enumerate it points at the class's m_root, which outlives the Walk.
    const QString &root;
    // The caches are mutable so that the const accessors can fill them on first use; each starts
    // empty per enumeration.
    mutable std::optional<TResolverConfig> resolver;
    mutable std::optional<QMap<QString, QStringList>> gateways4;
    mutable std::optional<QMap<QString, QStringList>> gateways6;

    const TResolverConfig &Resolver() const
    {
        if (!resolver)
            resolver = ReadResolverConfig(root);
        return *resolver;
    }
    // The first call reads both gateway tables; each call then gives the interface's IPv4 gateways
    // followed by its IPv6 ones, or an empty list when the name is in neither table.
    QStringList Gateways(const QString &ifName) const
    {
        if (!gateways4)
            gateways4 = ReadIpv4Gateways(root);
        if (!gateways6)
            gateways6 = ReadIpv6Gateways(root);
        return gateways4->value(ifName) + gateways6->value(ifName);
    }
};

class AdapterConfiguration : public WqlObject
{
public:
    // Only references are stored; both the Walk and the adapter live in enumerate's scope.
    AdapterConfiguration(const Walk &walk, const TNetAdapter &a) : m_walk(walk), m_a(a) {}

    Variant value(int property) const override
    {
        switch (property) {
        // Caption and Description share one text: the adapter's kind, else its driver, else its
        // name.
        case pCaption:
        case pDescription:
            return Text(AdapterDescription(m_a));
        case pIndex:
        case pInterfaceIndex:
            return Variant(quint32(m_a.Index));
        case pSettingID:
            // SettingID is the interface name and, unlike the texts passed through Text(), is
            // never turned into null.
            return Variant(m_a.Name);
        case pMACAddress:
            return Text(MacAddressText(m_a.HwAddress, QLatin1Char(':')));
        case pMTU:
            return Variant(quint32(m_a.Mtu));
        case pServiceName:
            return Text(m_a.Driver);
        case pIPEnabled:
            // True when the adapter has at least one address of either family.
            return Variant(!m_a.Addresses.isEmpty());
        case pIPAddress: {
            QStringList out;
            for (const TNetAddress &addr : m_a.Addresses)
                out << addr.Address;
            return List(out);
        }
        case pIPSubnet: {
            // A mask for an IPv4 address, the prefix length for an IPv6 one.
            QStringList out;
            for (const TNetAddress &addr : m_a.Addresses)
                out << (addr.Family == AF_INET ? FullMaskFromPrefix(addr.Prefix) : QString::number(addr.Prefix));
            return List(out);
        }
        case pDefaultIPGateway:
            return List(m_walk.Gateways(m_a.Name));
        case pDNSServerSearchOrder:
            return List(DnsServers());
        case pDNSDomain:
            // The resolver's domain is given only to an adapter that has DNS servers. Computing
            // DnsServers() can itself read the lease.
            return DnsServers().isEmpty() ? Variant::null() : Text(m_walk.Resolver().Domain);
        case pDNSHostName:
            // Every adapter gets the same host name, derived from the machine's host name.
            return Text(HostNamesFrom(QSysInfo::machineHostName(), QString()).DnsHost);
        case pDHCPEnabled:
            // Known only when a DHCP client keeps a lease for the interface.
            return Lease().DhcpServer4.isEmpty() && Lease().DhcpServer6.isEmpty() ? Variant::null() : Variant(true);
        case pDHCPServer:
            // The IPv4 server is preferred; the IPv6 one is used only when there is no IPv4
            // server.
            return Text(Lease().DhcpServer4.isEmpty() ? Lease().DhcpServer6 : Lease().DhcpServer4);
        // Properties with no case above, such as the lease times, the WINS servers and
        // IPConnectionMetric, always read null.
        default:
            return Variant::null();
        }
    }

private:
    // The lease is read at most once per object, and only when a lease-dependent property is asked
    // for.
    const TLinkLease &Lease() const
    {
        if (!m_lease)
            m_lease = ReadLinkLease(m_walk.root, m_a.Index, m_a.Name);
        return *m_lease;
    }

    QStringList DnsServers() const { return AdapterDnsServers(m_a, Lease(), m_walk.Resolver()); }

    const Walk &m_walk;
    const TNetAdapter &m_a;
    mutable std::optional<TLinkLease> m_lease;
};

class AdapterConfigurationClass : public WqlClass
{
public:
    AdapterConfigurationClass(const QString &root, TNetAdapterSource source) : m_root(root), m_source(std::move(source)) {}

    QString name() const override { return QStringLiteral("Win32_NetworkAdapterConfiguration"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    // The requested property list is ignored; each object answers any property on demand.
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        QList<TNetAdapter> adapters;
        QString error;
        // When the source fails, the error goes to the debug log and the query sees no objects,
        // not an error.
        if (!m_source(adapters, &error)) {
            WriteLog(QStringLiteral("Win32_NetworkAdapterConfiguration"), error, logDebug);
            return;
        }
        // A new Walk is made for each enumeration, so the resolver and route files are re-read on
        // every query, but only once per query.
        const Walk walk{m_root, {}, {}, {}};
        for (const TNetAdapter &a : std::as_const(adapters)) {
            const AdapterConfiguration object(walk, a);
            if (!visit(object))
                break;
        }
    }

private:
    const QString m_root;
    const TNetAdapterSource m_source;
};

} // namespace

// The default source includes addresses (true), because IPAddress, IPSubnet, IPEnabled and the DNS
// choice depend on them.
std::shared_ptr<const WqlClass> MakeNetworkAdapterConfigurationClass(const QString &root, TNetAdapterSource source)
{
    if (!source)
        source = KernelNetAdapters(root, true);
    return std::make_shared<AdapterConfigurationClass>(root, std::move(source));
}
