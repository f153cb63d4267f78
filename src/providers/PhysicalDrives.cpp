#include "providers/PhysicalDrives.h"

#include "core/Logging.h"
#include "core/OptionStore.h"
#include "engine/Placeholders.h"

#include <exception>
#include <mutex>

namespace {

// The list is rebuilt on every run; the lock keeps two runs from interleaving.
std::mutex &PhysicalDriveLock()
{
    static std::mutex lock;
    return lock;
}

// The mount points on a device or on anything stacked on it (LVM, crypt).
QStringList MountsOn(const TDriveReader &reader, const QList<TLogicalDrive> &drives, quint32 major, quint32 minor,
                     const QString &disk, const QString &partition)
{
    QList<QPair<quint32, quint32>> devices{{major, minor}};
    devices += reader.StackedDevices(disk, partition);
    QStringList out;
    for (const TLogicalDrive &d : drives)
        if (devices.contains(QPair<quint32, quint32>(d.Major, d.Minor)))
            out << d.MountPoint;
    return out;
}

QString DiskStatus(const QString &state)
{
    // SCSI devices report "running"; others report nothing while their driver serves them.
    if (state.isEmpty() || state == QLatin1String("running") || state == QLatin1String("live"))
        return QStringLiteral("OK");
    return state;
}

} // namespace

void CollectPhysicalDrives(TConfigItem &item, const TDriveReader &reader)
{
    const QString method = QStringLiteral("PhysicalDrives.GetPhysicalDrives");
    WriteLog(method, QString(), logDebug);
    std::lock_guard<std::mutex> guard(PhysicalDriveLock());
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles,
                   {"name", "bytespersector", "caption", "description", "deviceid", "index", "interface_type",
                    "logical_disks", "media_type", "model", "num_partitions", "partition_list", "serial_number",
                    "size", "status"});
    const QList<TLogicalDrive> drives = reader.ReadLogicalDrives();
    QList<TPhysicalDriveItem> list;
    int index = 0;
    for (const TPhysicalDisk &d : reader.ReadPhysicalDisks()) {
        if (d.LogicalBlockSize > 0xFFFF || d.Partitions.size() > 0xFFFF) {
            WriteLog(QStringLiteral("PhysicalDrives.GetDiskDrives"),
                     QStringLiteral("%1: a sector size or partition count out of range").arg(d.Name), logError);
            continue;
        }
        TPhysicalDriveItem r;
        r.Name = QStringLiteral("/dev/") + d.Name;
        r.BytesPerSector = quint16(d.LogicalBlockSize);
        const QString model = d.Model;
        r.Caption = model.isEmpty() ? d.Name : model;
        r.Description = QStringLiteral("Disk drive");
        r.DeviceID = r.Name;
        r.Index = quint16(index++);
        r.InterfaceType = d.Transport;
        r.MediaType = d.Removable ? QStringLiteral("Removable Media") : QStringLiteral("Fixed hard disk media");
        r.Model = model;
        r.Partitions = quint16(d.Partitions.size());
        r.SerialNumber = d.Serial;
        r.Size = qint64(std::min<quint64>(d.SizeBytes, quint64(std::numeric_limits<qint64>::max())));
        r.Status = DiskStatus(d.State);

        QString logical, partitions;
        // A file system on the whole disk, without a partition table.
        for (const QString &m : MountsOn(reader, drives, d.Major, d.Minor, d.Name, QString()))
            logical += ReplaceValuesOf(QStringLiteral("%1 #%2 : %3[1.0B]B"),
                                            {Variant(m), Variant(qint32(0)), Variant(d.SizeBytes)}) + QLatin1Char('|');
        for (const TPartitionInfo &p : d.Partitions) {
            QString last;
            for (const QString &m : MountsOn(reader, drives, p.Major, p.Minor, d.Name, p.Name)) {
                logical += ReplaceValuesOf(QStringLiteral("%1 #%2 : %3[1.0B]B"),
                                                {Variant(m), Variant(qint32(p.Number)), Variant(p.SizeBytes)}) +
                           QLatin1Char('|');
                last = m;
            }
            partitions += ReplaceValuesOf(QStringLiteral("%1 : %2 %3[1.0B]B"),
                                               {Variant(qint32(p.Number)), Variant(last), Variant(p.SizeBytes)}) +
                          QLatin1Char('|');
        }
        if (logical.endsWith(QLatin1Char('|')))
            logical.chop(1);
        if (partitions.endsWith(QLatin1Char('|')))
            partitions.chop(1);
        r.LogicalDisks = logical;
        r.PartitionList = partitions;
        list.append(r);
    }
    for (const TPhysicalDriveItem &r : std::as_const(list)) {
        SetDataArray(item.RawData.RawValues,
                     {Variant(r.Name), Variant(r.BytesPerSector), Variant(r.Caption), Variant(r.Description),
                      Variant(r.DeviceID), Variant(r.Index), Variant(r.InterfaceType), Variant(r.LogicalDisks),
                      Variant(r.MediaType), Variant(r.Model), Variant(r.Partitions), Variant(r.PartitionList),
                      Variant(r.SerialNumber), Variant(r.Size), Variant(r.Status)},
                     true);
    }
}

void GetPhysicalDrives(PConfigItem pItem)
{
    if (pItem)
        CollectPhysicalDrives(*pItem, TDriveReader());
}
