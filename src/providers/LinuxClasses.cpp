/*
 * Builds the list of WQL classes once, each bound to the same root, and answers lookups from it.
 * The operating system and process classes share the given process table, and the operating system
 * class also uses the clock. LinuxClasses() keeps one instance over "/", made on its first call.
 */
#include "providers/LinuxClasses.h"

#include "core/Logging.h"
#include "core/Ticks.h"
#include "platform/CpuStat.h"
#include "platform/Identity.h"
#include "providers/CimDateTime.h"
#include "providers/LinuxClassParts.h"
#include "providers/NetworkClasses.h"
#include "providers/ProcessTable.h"

TLinuxClasses::TLinuxClasses(const QString &root, TProcessTable &processes, TClock now)
{
    // Without a clock, the operating system class reads the live local time.
    if (!now)
        now = [] { return QDateTime::currentDateTime(); };
    m_classes << MakeOperatingSystemClass(root, processes, now) << MakeProcessClass(processes);
    m_classes << MakeComputerSystemClass(root, &SessionUserName) << MakeProcessorClass(root);
    m_classes << MakeBiosClass(root) << MakeBaseBoardClass(root) << MakeThermalZoneClass(root);
    m_classes << MakeNetworkAdapterClass(root) << MakeNetworkAdapterConfigurationClass(root)
              << MakeNetworkInterfacePerfClass(root);
    m_classes << MakeSystemPerformanceClass(root, TickCount64) << MakeMemoryPerformanceClass(root);
}

TLinuxClasses::~TLinuxClasses() = default;

const WqlClass *TLinuxClasses::findClass(const QString &name) const
{
    for (const auto &c : m_classes) {
        // Matching ignores case and the first match in the order added wins, so "win32_bios" finds
        // Win32_BIOS.
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    }
    return nullptr;
}

QStringList TLinuxClasses::classNames() const
{
    QStringList names;
    for (const auto &c : m_classes)
        names << c->name();
    return names;
}

QList<WqlAssociation> TLinuxClasses::associations() const
{
    return {};
}

const TLinuxClasses &LinuxClasses()
{
    static const TLinuxClasses classes(QStringLiteral("/"), ProcessTable());
    return classes;
}

Variant CimLocalDateTime(const QDateTime &utc)
{
    if (!utc.isValid())
        return Variant::null();
    return Variant(CimDateTimeText(utc.toLocalTime(), 0));
}

QDateTime ReadBootTime(const QString &root)
{
    TCpuStat stat;
    QString error;
    // A failed read is only logged at debug level and gives an invalid time, as does a boot time
    // of 0.
    if (!TCpuStatReader(root).Read(stat, &error)) {
        WriteLog(QStringLiteral("ReadBootTime"), error, logDebug);
        return {};
    }
    if (stat.BootTime == 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(qint64(stat.BootTime), Qt::UTC);
}
