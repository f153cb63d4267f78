/*
 * Provides a Win32_OperatingSystem class backed by Linux facts, with a single object. Each
 * enumerate call builds one OperatingSystem object with the clock's current time and passes it to
 * `visit`. That object answers each property on demand and caches the os-release data, kernel
 * version and memory status in mutable members, so each is read at most once per enumeration.
 * Properties that Linux has no fact for return null.
 */
#include "core/Logging.h"
#include "platform/Identity.h"
#include "platform/MemoryInfo.h"
#include "platform/OsRelease.h"
#include "platform/ProcessList.h"
#include "providers/CimDateTime.h"
#include "providers/LinuxClassParts.h"
#include "providers/ProcessTable.h"

#include <QSysInfo>

#include <optional>

namespace {

// The properties of the class. Those Linux has no fact for stay null.
enum Prop {
    // These enumerators must stay in the same order as the entries of Properties(), because
    // value() switches on them.
    pBootDevice, pBuildNumber, pCaption, pCodeSet, pCountryCode, pCSDVersion, pCSName, pCurrentTimeZone,
    pDescription, pFreePhysicalMemory, pFreeSpaceInPagingFiles, pFreeVirtualMemory, pInstallDate,
    pLastBootUpTime, pLocalDateTime, pLocale, pManufacturer, pMaxNumberOfProcesses, pName,
    pNumberOfLicensedUsers, pNumberOfProcesses, pNumberOfUsers, pOrganization, pOSArchitecture,
    pOSLanguage, pOSType, pRegisteredUser, pSerialNumber, pServicePackMajorVersion,
    pServicePackMinorVersion, pStatus, pSystemDirectory, pSystemDrive, pTotalSwapSpaceSize,
    pTotalVirtualMemorySize, pTotalVisibleMemorySize, pVersion, pWindowsDirectory,
};

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    // The list is built once and copied out by properties(). Each entry pairs a property name with
    // its CIM type.
    static const QList<WqlProperty> props = {
        {QStringLiteral("BootDevice"), String},
        {QStringLiteral("BuildNumber"), String},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("CodeSet"), String},
        {QStringLiteral("CountryCode"), String},
        {QStringLiteral("CSDVersion"), String},
        {QStringLiteral("CSName"), String},
        {QStringLiteral("CurrentTimeZone"), SInt16},
        {QStringLiteral("Description"), String},
        {QStringLiteral("FreePhysicalMemory"), UInt64},
        {QStringLiteral("FreeSpaceInPagingFiles"), UInt64},
        {QStringLiteral("FreeVirtualMemory"), UInt64},
        {QStringLiteral("InstallDate"), DateTime},
        {QStringLiteral("LastBootUpTime"), DateTime},
        {QStringLiteral("LocalDateTime"), DateTime},
        {QStringLiteral("Locale"), String},
        {QStringLiteral("Manufacturer"), String},
        {QStringLiteral("MaxNumberOfProcesses"), UInt32},
        {QStringLiteral("Name"), String},
        {QStringLiteral("NumberOfLicensedUsers"), UInt32},
        {QStringLiteral("NumberOfProcesses"), UInt32},
        {QStringLiteral("NumberOfUsers"), UInt32},
        {QStringLiteral("Organization"), String},
        {QStringLiteral("OSArchitecture"), String},
        {QStringLiteral("OSLanguage"), UInt32},
        {QStringLiteral("OSType"), UInt16},
        {QStringLiteral("RegisteredUser"), String},
        {QStringLiteral("SerialNumber"), String},
        {QStringLiteral("ServicePackMajorVersion"), UInt16},
        {QStringLiteral("ServicePackMinorVersion"), UInt16},
        {QStringLiteral("Status"), String},
        {QStringLiteral("SystemDirectory"), String},
        {QStringLiteral("SystemDrive"), String},
        {QStringLiteral("TotalSwapSpaceSize"), UInt64},
        {QStringLiteral("TotalVirtualMemorySize"), UInt64},
        {QStringLiteral("TotalVisibleMemorySize"), UInt64},
        {QStringLiteral("Version"), String},
        {QStringLiteral("WindowsDirectory"), String},
    };
    return props;
}

// The value of the class's OSType for Linux.
constexpr quint16 kOsTypeLinux = 36;

// The one object of the class. Each fact is read when a property first needs it.
class OperatingSystem : public WqlObject
{
public:
    // The object keeps a reference to `processes`, so the table must outlive it.
    OperatingSystem(const QString &root, TProcessTable &processes, const QDateTime &now)
        : m_root(root), m_processes(processes), m_now(now)
    {
    }

    Variant value(int property) const override
    {
        switch (property) {
        case pCaption:
            return Text(Release().PrettyName());
        case pName: {
            // The caption, as the class's name starts with it.
            return Text(Release().PrettyName());
        }
        case pVersion:
            return Text(Kernel().Release);
        case pBuildNumber:
            return Variant(QString::number(Kernel().Build));
        case pOSArchitecture:
            return Text(ArchitectureText(Kernel().Machine));
        case pCSName:
            return Text(HostNamesFrom(QSysInfo::machineHostName(), QString()).NetBios);
        case pOSType:
            return Variant(kOsTypeLinux);
        case pCurrentTimeZone:
            // offsetFromUtc is in seconds and the property holds minutes. For example, UTC+2 gives
            // 7200/60 = 120.
            return Variant(qint16(m_now.offsetFromUtc() / 60));
        case pLocalDateTime:
            return Variant(CimDateTimeText(m_now, 0));
        case pLastBootUpTime:
            // The boot time is read under `root`, like the other file-based facts.
            return CimLocalDateTime(ReadBootTime(m_root));
        case pInstallDate: {
            const std::optional<QDateTime> install = TOsReleaseReader(m_root).InstallDate();
            return install ? CimLocalDateTime(*install) : Variant::null();
        }
        case pTotalVisibleMemorySize:
            // Each memory size is the reader's value divided by 1024 with integer division, so
            // 8589934592 becomes 8388608. A failed read makes all four memory properties null.
            return Memory() ? Variant(quint64(Memory()->TotalPhys / 1024)) : Variant::null();
        case pFreePhysicalMemory:
            return Memory() ? Variant(quint64(Memory()->AvailPhys / 1024)) : Variant::null();
        case pTotalVirtualMemorySize:
            return Memory() ? Variant(quint64(Memory()->TotalPageFile / 1024)) : Variant::null();
        case pFreeVirtualMemory:
            return Memory() ? Variant(quint64(Memory()->AvailPageFile / 1024)) : Variant::null();
        case pNumberOfProcesses:
            // The process list is read anew on each request; it is not cached like the other
            // facts.
            return Variant(quint32(m_processes.Reader().ListPids().size()));
        default:
            return Variant::null();
        }
    }

private:
    // Empty text becomes null, so an unknown fact reads as absent rather than as an empty string.
    static Variant Text(const QString &s) { return s.isEmpty() ? Variant::null() : Variant(s); }

    const TOsRelease &Release() const
    {
        // The empty release is stored before the read, so a failed read is cached too and is not
        // retried. The error is logged only at debug level.
        if (!m_release) {
            m_release.emplace();
            QString error;
            if (!TOsReleaseReader(m_root).ReadOsRelease(*m_release, &error))
                WriteLog(QStringLiteral("Win32_OperatingSystem"), error, logDebug);
        }
        return *m_release;
    }

    const TKernelVersion &Kernel() const
    {
        if (!m_kernel)
            m_kernel = RunningKernel();
        return *m_kernel;
    }

    const TMemoryStatus *Memory() const
    {
        // A separate flag is needed because m_memory stays empty after a failed read. Without the
        // flag every memory property would read the files again.
        if (!m_memoryRead) {
            m_memoryRead = true;
            TMemoryStatus status;
            QString error;
            if (TMemoryReader(m_root).Read(status, &error))
                m_memory = status;
            else
                WriteLog(QStringLiteral("Win32_OperatingSystem"), error, logDebug);
        }
        return m_memory ? &*m_memory : nullptr;
    }

    const QString m_root;
    TProcessTable &m_processes;
    const QDateTime m_now;
    mutable std::optional<TOsRelease> m_release;
    mutable std::optional<TKernelVersion> m_kernel;
    mutable std::optional<TMemoryStatus> m_memory;
    mutable bool m_memoryRead = false;
};

class OperatingSystemClass : public WqlClass
{
public:
    OperatingSystemClass(const QString &root, TProcessTable &processes, TLinuxClasses::TClock now)
        : m_root(root), m_processes(processes), m_now(std::move(now))
    {
    }

    QString name() const override { return QStringLiteral("Win32_OperatingSystem"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    // The requested property list is ignored; every property is answered lazily by value().
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        // The clock is called once per enumeration, so the time zone and local time come from the
        // same moment.
        const OperatingSystem os(m_root, m_processes, m_now());
        visit(os);
    }

private:
    const QString m_root;
    TProcessTable &m_processes;
    const TLinuxClasses::TClock m_now;
};

} // namespace

std::shared_ptr<const WqlClass> MakeOperatingSystemClass(const QString &root, TProcessTable &processes, TLinuxClasses::TClock now)
{
    return std::make_shared<OperatingSystemClass>(root, processes, std::move(now));
}
