/*
 * Serves the WQL class Win32_ComputerSystem as a single object whose property values are read from
 * the running system when asked for. ComputerSystemClass keeps the root path and the session-user
 * callback, and each enumerate builds one ComputerSystem over them and hands it to the visitor.
 * That object caches host names and CPU topology for its lifetime. ReadDmiField, the memory
 * reader, ReadHostNames and RunningKernel are called on each value() request.
 */
#include "core/Logging.h"
#include "platform/CpuTopology.h"
#include "platform/Identity.h"
#include "platform/MemoryInfo.h"
#include "platform/OsRelease.h"
#include "providers/LinuxClassParts.h"

#include <QSysInfo>

#include <optional>

namespace {

// The properties of the class. Those Linux has no fact for stay null.
enum Prop {
    // Each enumerator's number equals its property's position in Properties(), which lists them in
    // the same order. value() switches on these numbers, so a new property belongs at the same
    // place in both.
    pCaption, pDNSHostName, pDomain, pManufacturer, pModel, pName, pNumberOfLogicalProcessors,
    pNumberOfProcessors, pPrimaryOwnerName, pStatus, pSystemFamily, pSystemSKUNumber, pSystemType,
    pTotalPhysicalMemory, pUserName, pWorkgroup,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("Caption"), String},
        {QStringLiteral("DNSHostName"), String},
        {QStringLiteral("Domain"), String},
        {QStringLiteral("Manufacturer"), String},
        {QStringLiteral("Model"), String},
        {QStringLiteral("Name"), String},
        {QStringLiteral("NumberOfLogicalProcessors"), UInt32},
        {QStringLiteral("NumberOfProcessors"), UInt32},
        {QStringLiteral("PrimaryOwnerName"), String},
        {QStringLiteral("Status"), String},
        {QStringLiteral("SystemFamily"), String},
        {QStringLiteral("SystemSKUNumber"), String},
        {QStringLiteral("SystemType"), String},
        {QStringLiteral("TotalPhysicalMemory"), UInt64},
        {QStringLiteral("UserName"), String},
        {QStringLiteral("Workgroup"), String},
    };
    return props;
}

Variant Text(const QString &s)
{
    // Empty text becomes null, so a fact that could not be read shows as null rather than an empty
    // string.
    return s.isEmpty() ? Variant::null() : Variant(s);
}

Variant Text(const std::optional<QString> &s)
{
    return s ? Text(*s) : Variant::null();
}

// The class's words for the machine types it knows; empty for the others.
QString SystemTypeOf(const QString &machine)
{
    if (machine == QLatin1String("x86_64"))
        return QStringLiteral("x64-based PC");
    if (machine == QLatin1String("aarch64") || machine == QLatin1String("arm64"))
        return QStringLiteral("ARM64-based PC");
    // Matches four-character names such as i386 or i686.
    if (machine.size() == 4 && machine.startsWith(QLatin1Char('i')) && machine.endsWith(QLatin1String("86")))
        return QStringLiteral("X86-based PC");
    return QString();
}

// The one object of the class. Each fact is read when a property first needs it.
class ComputerSystem : public WqlObject
{
public:
    ComputerSystem(const QString &root, const std::function<QString()> &sessionUser)
        : m_root(root), m_sessionUser(sessionUser)
    {
    }

    Variant value(int property) const override
    {
        switch (property) {
        case pCaption:
        case pName:
            // Caption and Name both give the NetBios name that HostNamesFrom derives from the
            // machine host name with an empty domain.
            return Text(LocalNames().NetBios);
        case pDNSHostName:
            return Text(LocalNames().DnsHost);
        case pDomain:
            // The resolver is asked only for this one, and waited for briefly.
            return Text(ReadHostNames().DnsDomain);
        case pManufacturer:
            return Text(ReadDmiField("sys_vendor", m_root));
        case pModel:
            return Text(ReadDmiField("product_name", m_root));
        case pSystemFamily:
            return Text(ReadDmiField("product_family", m_root));
        case pSystemSKUNumber:
            return Text(ReadDmiField("product_sku", m_root));
        case pNumberOfProcessors:
            // Topology() is null when the read failed; the failure is logged once and not retried
            // for this object.
            return Topology() ? Variant(quint32(Topology()->Packages)) : Variant::null();
        case pNumberOfLogicalProcessors:
            // Logical processors are the number of online CPUs in the topology.
            return Topology() ? Variant(quint32(Topology()->Online.size())) : Variant::null();
        case pTotalPhysicalMemory: {
            TMemoryStatus status;
            QString error;
            // Memory is read anew on each request, not cached; a failed read logs at debug level
            // and gives null.
            if (TMemoryReader(m_root).Read(status, &error))
                return Variant(quint64(status.TotalPhys));
            WriteLog(QStringLiteral("Win32_ComputerSystem"), error, logDebug);
            return Variant::null();
        }
        case pSystemType:
            return Text(SystemTypeOf(RunningKernel().Machine));
        case pUserName:
            // An empty callback gives empty text, hence null.
            return Text(m_sessionUser ? m_sessionUser() : QString());
        default:
            return Variant::null();
        }
    }

private:
    const THostNames &LocalNames() const
    {
        if (!m_names)
            m_names = HostNamesFrom(QSysInfo::machineHostName(), QString());
        return *m_names;
    }

    const TCpuTopology *Topology() const
    {
        if (!m_topologyRead) {
            // The flag is set before reading, so a failed read is not repeated for later
            // properties.
            m_topologyRead = true;
            TCpuTopology t;
            QString error;
            if (TCpuTopologyReader(m_root).Read(t, &error))
                m_topology = t;
            else
                WriteLog(QStringLiteral("Win32_ComputerSystem"), error, logDebug);
        }
        return m_topology ? &*m_topology : nullptr;
    }

    const QString m_root;
    // Refers to the owning ComputerSystemClass's callback, which outlives this object because the
    // object lives only inside enumerate.
    const std::function<QString()> &m_sessionUser;
    mutable std::optional<THostNames> m_names;
    mutable std::optional<TCpuTopology> m_topology;
    mutable bool m_topologyRead = false;
};

class ComputerSystemClass : public WqlClass
{
public:
    ComputerSystemClass(const QString &root, std::function<QString()> sessionUser)
        : m_root(root), m_sessionUser(std::move(sessionUser))
    {
    }

    QString name() const override { return QStringLiteral("Win32_ComputerSystem"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    // The requested property list is ignored: the one object computes whichever property it is
    // asked for.
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        const ComputerSystem cs(m_root, m_sessionUser);
        visit(cs);
    }

private:
    const QString m_root;
    const std::function<QString()> m_sessionUser;
};

} // namespace

std::shared_ptr<const WqlClass> MakeComputerSystemClass(const QString &root, std::function<QString()> sessionUser)
{
    return std::make_shared<ComputerSystemClass>(root, std::move(sessionUser));
}
