/*
 * Presents the kernel's network interfaces as a WQL class named Win32_NetworkAdapter.
 * NetworkAdapterClass::enumerate asks its source for the adapter list and wraps each TNetAdapter
 * in a NetworkAdapter object for the visitor, which can stop the walk by returning false.
 * NetworkAdapter::value maps each Prop number to a fact about the adapter and returns null where
 * none exists. The default source, made by KernelNetAdapters, reads link data only, from a reader
 * over the given root.
 */
#include "core/Logging.h"
#include "platform/Identity.h"
#include "providers/NetworkClasses.h"
#include "providers/NetworkInterfaces.h"

#include <QSysInfo>

#include <linux/if.h>
#include <linux/if_arp.h>

#include <optional>
#include <utility>

namespace {

// The properties of the class. Those Linux has no fact for stay null.
enum Prop {
    // Each enumerator is a position in Properties(), and value() is switched on these numbers, so
    // the two lists must keep the same order.
    pAdapterType, pAdapterTypeID, pAutoSense, pAvailability, pCaption, pConfigManagerErrorCode,
    pConfigManagerUserConfig, pCreationClassName, pDescription, pDeviceID, pErrorCleared, pErrorDescription,
    pGUID, pIndex, pInstallDate, pInstalled, pInterfaceIndex, pLastErrorCode, pMACAddress, pManufacturer,
    pMaxNumberControlled, pMaxSpeed, pName, pNetConnectionID, pNetConnectionStatus, pNetEnabled,
    pNetworkAddresses, pPermanentAddress, pPhysicalAdapter, pPNPDeviceID, pPowerManagementCapabilities,
    pPowerManagementSupported, pProductName, pServiceName, pSpeed, pStatus, pStatusInfo,
    pSystemCreationClassName, pSystemName, pTimeOfLastReset,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    // Built once and then returned by reference on every call.
    static const QList<WqlProperty> props = {
        {QStringLiteral("AdapterType"), String},
        {QStringLiteral("AdapterTypeID"), UInt16},
        {QStringLiteral("AutoSense"), Boolean},
        {QStringLiteral("Availability"), UInt16},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("ConfigManagerErrorCode"), UInt32},
        {QStringLiteral("ConfigManagerUserConfig"), Boolean},
        {QStringLiteral("CreationClassName"), String},
        {QStringLiteral("Description"), String},
        {QStringLiteral("DeviceID"), String},
        {QStringLiteral("ErrorCleared"), Boolean},
        {QStringLiteral("ErrorDescription"), String},
        {QStringLiteral("GUID"), String},
        {QStringLiteral("Index"), UInt32},
        {QStringLiteral("InstallDate"), DateTime},
        {QStringLiteral("Installed"), Boolean},
        {QStringLiteral("InterfaceIndex"), UInt32},
        {QStringLiteral("LastErrorCode"), UInt32},
        {QStringLiteral("MACAddress"), String},
        {QStringLiteral("Manufacturer"), String},
        {QStringLiteral("MaxNumberControlled"), UInt32},
        {QStringLiteral("MaxSpeed"), UInt64},
        {QStringLiteral("Name"), String},
        {QStringLiteral("NetConnectionID"), String},
        {QStringLiteral("NetConnectionStatus"), UInt16},
        {QStringLiteral("NetEnabled"), Boolean},
        {QStringLiteral("NetworkAddresses"), String},
        {QStringLiteral("PermanentAddress"), String},
        {QStringLiteral("PhysicalAdapter"), Boolean},
        {QStringLiteral("PNPDeviceID"), String},
        {QStringLiteral("PowerManagementCapabilities"), UInt16},
        {QStringLiteral("PowerManagementSupported"), Boolean},
        {QStringLiteral("ProductName"), String},
        {QStringLiteral("ServiceName"), String},
        {QStringLiteral("Speed"), UInt64},
        {QStringLiteral("Status"), String},
        {QStringLiteral("StatusInfo"), UInt16},
        {QStringLiteral("SystemCreationClassName"), String},
        {QStringLiteral("SystemName"), String},
        {QStringLiteral("TimeOfLastReset"), DateTime},
    };
    return props;
}

// The class's adapter type number and text for the kernel's hardware type; none for the
// loopback, tunnels and types the class has no name for.
std::optional<std::pair<quint16, const char *>> AdapterType(const TNetAdapter &a)
{
    // The wireless flag wins over the ARP type, so a wireless adapter whose hardware type reads as
    // Ethernet still gets 9.
    if (a.Wireless)
        return std::pair<quint16, const char *>{9, "Wireless"};
    switch (a.ArpType) {
    case ARPHRD_ETHER:
        return std::pair<quint16, const char *>{0, "Ethernet 802.3"};
    case ARPHRD_IEEE802_TR:
        return std::pair<quint16, const char *>{1, "Token Ring 802.5"};
    case ARPHRD_FDDI:
        return std::pair<quint16, const char *>{2, "Fiber Distributed Data Interface (FDDI)"};
    case ARPHRD_PPP:
        return std::pair<quint16, const char *>{3, "Wide Area Network (WAN)"};
    case ARPHRD_ARCNET:
        return std::pair<quint16, const char *>{6, "ARCNET"};
    case ARPHRD_ATM:
        return std::pair<quint16, const char *>{8, "ATM"};
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return std::pair<quint16, const char *>{9, "Wireless"};
    case ARPHRD_IRDA:
        return std::pair<quint16, const char *>{10, "Infrared Wireless"};
    case ARPHRD_IEEE1394:
        return std::pair<quint16, const char *>{13, "1394"};
    default:
        return std::nullopt;
    }
}

// The class's connection status: 0 disconnected (administratively down), 2 connected, 4
// hardware not present, 7 media disconnected (no carrier), 8 authenticating (dormant, as while
// 802.1X runs); none while the kernel itself does not know.
std::optional<quint16> ConnectionStatus(const TNetAdapter &a)
{
    // An interface that is administratively down gives 0 whatever its operational state; any
    // operational value not listed below gives null.
    if (!(a.Flags & IFF_UP))
        return 0;
    switch (a.IanaOperStatus()) {
    case 1:
        return 2;
    case 2:
    case 7:
        return 7;
    case 5:
        return 8;
    case 6:
        return 4;
    default:
        return std::nullopt;
    }
}

// Empty text becomes null, so a missing fact reads as null rather than as an empty string.
Variant Text(const QString &s)
{
    return s.isEmpty() ? Variant::null() : Variant(s);
}

class NetworkAdapter : public WqlObject
{
public:
    // Only a reference to the adapter is kept, so the object must not outlive it; enumerate uses
    // each object within one loop pass.
    explicit NetworkAdapter(const TNetAdapter &a) : m_a(a) {}

    Variant value(int property) const override
    {
        switch (property) {
        case pName:
        case pNetConnectionID:
            return Variant(m_a.Name);
        case pCaption:
        case pDescription:
        case pProductName:
            return Text(AdapterDescription(m_a));
        case pDeviceID:
            // DeviceID is the interface index written as a decimal string.
            return Variant(QString::number(m_a.Index));
        case pIndex:
        case pInterfaceIndex:
            return Variant(quint32(m_a.Index));
        case pAdapterType: {
            const auto type = AdapterType(m_a);
            return type ? Variant(QString::fromLatin1(type->second)) : Variant::null();
        }
        case pAdapterTypeID: {
            const auto type = AdapterType(m_a);
            return type ? Variant(type->first) : Variant::null();
        }
        case pMACAddress:
            // The hardware address is written with colons; an empty address gives null.
            return Text(MacAddressText(m_a.HwAddress, QLatin1Char(':')));
        case pNetEnabled:
            return Variant(bool(m_a.Flags & IFF_UP));
        case pNetConnectionStatus: {
            const std::optional<quint16> status = ConnectionStatus(m_a);
            return status ? Variant(*status) : Variant::null();
        }
        case pPhysicalAdapter:
            return Variant(m_a.Physical);
        case pSpeed:
            // Null when the adapter reports no link speed.
            return m_a.SpeedBitsPerSec ? Variant(quint64(*m_a.SpeedBitsPerSec)) : Variant::null();
        case pServiceName:
            return Text(m_a.Driver);
        case pInstalled:
            return Variant(true);
        case pCreationClassName:
            return Variant(QStringLiteral("Win32_NetworkAdapter"));
        case pSystemCreationClassName:
            return Variant(QStringLiteral("Win32_ComputerSystem"));
        case pSystemName:
            // The system name is the NetBios form derived from the machine's host name.
            return Text(HostNamesFrom(QSysInfo::machineHostName(), QString()).NetBios);
        default:
            return Variant::null();
        }
    }

private:
    const TNetAdapter &m_a;
};

class NetworkAdapterClass : public WqlClass
{
public:
    explicit NetworkAdapterClass(TNetAdapterSource source) : m_source(std::move(source)) {}

    QString name() const override { return QStringLiteral("Win32_NetworkAdapter"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    // The requested property list is ignored, because each object works out its values on request.
    // A failing source ends the walk with no objects and only a debug log entry, so a query sees
    // an empty class instead of an error.
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        QList<TNetAdapter> adapters;
        QString error;
        if (!m_source(adapters, &error)) {
            WriteLog(QStringLiteral("Win32_NetworkAdapter"), error, logDebug);
            return;
        }
        for (const TNetAdapter &a : std::as_const(adapters)) {
            const NetworkAdapter object(a);
            if (!visit(object))
                break;
        }
    }

private:
    const TNetAdapterSource m_source;
};

} // namespace

// The source captures the root and the flag by value and builds a new reader on each call, so
// every enumeration rereads the system.
TNetAdapterSource KernelNetAdapters(const QString &root, bool withAddresses)
{
    return [root, withAddresses](QList<TNetAdapter> &adapters, QString *error) {
        const TNetInterfaceReader reader(root);
        return withAddresses ? reader.ReadAdapters(adapters, error) : reader.ReadLinks(adapters, error);
    };
}

std::shared_ptr<const WqlClass> MakeNetworkAdapterClass(const QString &root, TNetAdapterSource source)
{
    // An empty source falls back to the kernel reader without addresses.
    if (!source)
        source = KernelNetAdapters(root, false);
    return std::make_shared<NetworkAdapterClass>(std::move(source));
}
