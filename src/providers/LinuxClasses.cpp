#include "providers/LinuxClasses.h"

#include "core/Logging.h"
#include "platform/CpuStat.h"
#include "providers/DiskClasses.h"
#include "providers/CimDateTime.h"
#include "providers/LinuxClassParts.h"
#include "providers/ProcessTable.h"

TLinuxClasses::TLinuxClasses(const QString &root, TProcessTable &processes, TClock now)
{
    if (!now)
        now = [] { return QDateTime::currentDateTime(); };
    m_classes << MakeOperatingSystemClass(root, processes, now) << MakeProcessClass(processes);
    const TDiskClasses disks(root);
    m_classes << disks.classes();
    m_associations << disks.associations();
}

TLinuxClasses::~TLinuxClasses() = default;

const WqlClass *TLinuxClasses::findClass(const QString &name) const
{
    for (const auto &c : m_classes) {
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    }
    return nullptr;
}

QList<WqlAssociation> TLinuxClasses::associations() const
{
    return m_associations;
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
    if (!TCpuStatReader(root).Read(stat, &error)) {
        WriteLog(QStringLiteral("ReadBootTime"), error, logDebug);
        return {};
    }
    if (stat.BootTime == 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(qint64(stat.BootTime), Qt::UTC);
}
