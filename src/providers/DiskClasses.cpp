/*
 * Presents the host's drives as three WQL classes: Win32_LogicalDisk, Win32_DiskDrive and
 * Win32_DiskPartition. A logical-disk performance class joins them, along with two associations:
 * disks to their partitions, and partitions to the logical disks on them. Each enumeration builds
 * one DiskFacts over the tree root, which reads drives, disks, the device-to-disk map and the host
 * name lazily, each at most once. The objects handed to the visitor refer into those facts and
 * lists, so they are valid only during the visit. Property values are computed on request, and
 * empty text is given as null.
 */
#include "providers/DiskClasses.h"

#include "core/Ticks.h"
#include "platform/Drives.h"
#include "platform/Identity.h"

#include <QHash>
#include <QSysInfo>

#include <algorithm>
#include <optional>

namespace {

using TDevice = QPair<quint32, quint32>; // major, minor

// Packs a device number into one hash key, with the major number in the high 32 bits and the minor
// in the low ones. Example: 8:17 gives 0x0000000800000011.
quint64 DeviceKey(quint32 major, quint32 minor)
{
    return (quint64(major) << 32) | minor;
}

// Empty text becomes null, so a query shows no value rather than an empty string.
Variant Text(const QString &s)
{
    return s.isEmpty() ? Variant::null() : Variant(s);
}

// What the objects of one enumeration share; each fact is read when first needed. An
// enumeration runs on one thread, so the facts need no lock.
class DiskFacts
{
public:
    explicit DiskFacts(const QString &root) : m_reader(root) {}

    const TDriveReader &Reader() const { return m_reader; }

    // The mutable caches let const readers fill each list on the first call. Later calls return
    // the same list for the rest of the enumeration.
    const QList<TLogicalDrive> &Drives() const
    {
        if (!m_drives)
            m_drives = m_reader.ReadLogicalDrives();
        return *m_drives;
    }

    const QList<TPhysicalDisk> &Disks() const
    {
        if (!m_disks)
            m_disks = m_reader.ReadPhysicalDisks();
        return *m_disks;
    }

    // The partitions the partition class lists for disk `index`: those of its partition
    // table, or, for a disk without one that holds a mounted file system or a stacked device,
    // one of number 0 (and no name) that spans the disk.
    QList<TPartitionInfo> PartitionsOf(qsizetype index) const
    {
        const TPhysicalDisk &disk = Disks().at(index);
        if (!disk.Partitions.isEmpty())
            return disk.Partitions;
        // A disk without a partition table counts as used when some device is stacked on it or a
        // mounted drive carries its device number.
        bool used = !m_reader.StackedDevices(disk.Name).isEmpty();
        for (const TLogicalDrive &d : Drives())
            used = used || (d.Major == disk.Major && d.Minor == disk.Minor);
        if (!used)
            return {};
        TPartitionInfo whole;
        // Number 0 marks the entry for the whole disk. It carries the disk's own size and device
        // number, so size, block count and associations work as for a real partition.
        whole.Number = 0;
        whole.SizeBytes = disk.SizeBytes;
        whole.Major = disk.Major;
        whole.Minor = disk.Minor;
        return {whole};
    }

    // The devices a partition carries: itself and everything stacked on it.
    QList<TDevice> DevicesOn(const TPhysicalDisk &disk, const TPartitionInfo &partition) const
    {
        QList<TDevice> out{{partition.Major, partition.Minor}};
        out += m_reader.StackedDevices(disk.Name, partition.Name);
        return out;
    }

    // The index of the disk a device lives on (the disk itself, one of its partitions or a
    // device stacked on them); -1 for a device on no disk.
    qsizetype DiskOf(quint32 major, quint32 minor) const
    {
        // Built once per enumeration. It maps each disk's own device, the devices stacked on the
        // disk, and each partition with its stacked devices to that disk's index.
        if (!m_diskOf) {
            m_diskOf.emplace();
            for (qsizetype i = 0; i < Disks().size(); ++i) {
                const TPhysicalDisk &disk = Disks().at(i);
                QList<TDevice> devices{{disk.Major, disk.Minor}};
                devices += m_reader.StackedDevices(disk.Name);
                for (const TPartitionInfo &p : disk.Partitions)
                    devices += DevicesOn(disk, p);
                for (const TDevice &d : std::as_const(devices)) {
                    // The first disk to claim a device keeps it, so a device stacked over two
                    // disks maps to the lower index.
                    if (!m_diskOf->contains(DeviceKey(d.first, d.second)))
                        m_diskOf->insert(DeviceKey(d.first, d.second), i);
                }
            }
        }
        // Example: when sda is disk 0 and its first partition is 8:1, DiskOf(8, 1) is 0. A device
        // found on no disk gives -1.
        return m_diskOf->value(DeviceKey(major, minor), -1);
    }

    const QString &SystemName() const
    {
        // The NetBios form of the machine's host name, worked out once per enumeration.
        if (!m_systemName)
            m_systemName = HostNamesFrom(QSysInfo::machineHostName(), QString()).NetBios;
        return *m_systemName;
    }

private:
    const TDriveReader m_reader;
    mutable std::optional<QList<TLogicalDrive>> m_drives;
    mutable std::optional<QList<TPhysicalDisk>> m_disks;
    mutable std::optional<QHash<quint64, qsizetype>> m_diskOf;
    mutable std::optional<QString> m_systemName;
};

// A class whose objects are built over the facts of one enumeration.
template<typename Derived>
class DiskClassBase : public WqlClass
{
public:
    explicit DiskClassBase(const QString &root) : m_root(root) {}

    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        // A fresh DiskFacts for each enumeration, so each query sees the drives as they are now.
        // It lives on this call's stack only.
        const DiskFacts facts(m_root);
        // Static dispatch: each derived class supplies its own visitObjects without a virtual
        // call.
        static_cast<const Derived *>(this)->visitObjects(facts, visit);
    }

private:
    const QString m_root;
};

// ---- Win32_LogicalDisk: one object per mounted local file system -------------------------

enum LogicalDiskProp {
    // These enumerators are the positions of LogicalDiskProperties in order, and value() switches
    // on them. A new property needs both at the same position.
    ldCaption, ldCompressed, ldDescription, ldDeviceID, ldDriveType, ldFileSystem, ldFreeSpace, ldMediaType,
    ldName, ldProviderName, ldSize, ldSystemName, ldVolumeName, ldVolumeSerialNumber,
};

const QList<WqlProperty> &LogicalDiskProperties()
{
    using namespace CimType;
    // Built once on first use and returned by reference.
    static const QList<WqlProperty> props = {
        {QStringLiteral("Caption"), String},
        {QStringLiteral("Compressed"), Boolean},
        {QStringLiteral("Description"), String},
        {QStringLiteral("DeviceID"), String},
        {QStringLiteral("DriveType"), UInt32},
        {QStringLiteral("FileSystem"), String},
        {QStringLiteral("FreeSpace"), UInt64},
        {QStringLiteral("MediaType"), UInt32},
        {QStringLiteral("Name"), String},
        {QStringLiteral("ProviderName"), String},
        {QStringLiteral("Size"), UInt64},
        {QStringLiteral("SystemName"), String},
        {QStringLiteral("VolumeName"), String},
        {QStringLiteral("VolumeSerialNumber"), String},
    };
    return props;
}

// The class's codes for a drive and its media.
constexpr quint32 kDriveRemovable = 2, kDriveFixed = 3;
constexpr quint32 kMediaRemovable = 11, kMediaFixed = 12;

class LogicalDisk : public WqlObject
{
public:
    // Holds references into the enumeration's facts and drive list, so it must not outlive the
    // visit.
    LogicalDisk(const DiskFacts &facts, const TLogicalDrive &drive) : m_facts(facts), m_drive(drive) {}

    const TLogicalDrive &Drive() const { return m_drive; }

    Variant value(int property) const override
    {
        switch (property) {
        // Caption, DeviceID and Name all give the mount point.
        case ldCaption:
        case ldDeviceID:
        case ldName:
            return Variant(m_drive.MountPoint);
        case ldDescription:
            return Variant(Removable() ? QStringLiteral("Removable Disk") : QStringLiteral("Local Fixed Disk"));
        case ldDriveType:
            return Variant(Removable() ? kDriveRemovable : kDriveFixed);
        case ldMediaType:
            return Variant(Removable() ? kMediaRemovable : kMediaFixed);
        case ldFileSystem:
            return Text(m_drive.FsType);
        case ldSize:
            // Size, free space, label and serial are all null when the mount point's space cannot
            // be read.
            return Space() ? Variant(quint64(Space()->Total)) : Variant::null();
        case ldFreeSpace:
            return Space() ? Variant(quint64(Space()->Available)) : Variant::null();
        case ldVolumeName:
            return Space() ? Variant(m_facts.Reader().ReadLabel(m_drive)) : Variant::null();
        case ldVolumeSerialNumber:
            // The serial is the file-system id written in upper-case hexadecimal.
            return Space() ? Variant(QString::number(Space()->FsId, 16).toUpper()) : Variant::null();
        case ldSystemName:
            return Text(m_facts.SystemName());
        default:
            return Variant::null();
        }
    }

private:
    bool Removable() const
    {
        // A drive on no known disk counts as fixed.
        const qsizetype disk = m_facts.DiskOf(m_drive.Major, m_drive.Minor);
        return disk >= 0 && m_facts.Disks().at(disk).Removable;
    }

    const TDriveSpace *Space() const
    {
        // Read once per object. m_spaceRead keeps a failed read from being retried for every
        // property asked.
        if (!m_spaceRead) {
            m_spaceRead = true;
            m_space = m_facts.Reader().ReadSpace(m_drive.MountPoint);
        }
        return m_space ? &*m_space : nullptr;
    }

    const DiskFacts &m_facts;
    const TLogicalDrive &m_drive;
    mutable bool m_spaceRead = false;
    mutable std::optional<TDriveSpace> m_space;
};

class LogicalDiskClass : public DiskClassBase<LogicalDiskClass>
{
public:
    using DiskClassBase::DiskClassBase;
    QString name() const override { return QStringLiteral("Win32_LogicalDisk"); }
    QList<WqlProperty> properties() const override { return LogicalDiskProperties(); }

    void visitObjects(const DiskFacts &facts, const WqlVisit &visit) const
    {
        // Stops as soon as the visitor returns false.
        for (const TLogicalDrive &d : facts.Drives()) {
            if (!visit(LogicalDisk(facts, d)))
                break;
        }
    }
};

// ---- Win32_DiskDrive: one object per disk of /sys/block ---------------------------------

enum DiskDriveProp {
    // Positions in DiskDriveProperties, in the same order.
    ddBytesPerSector, ddCaption, ddDescription, ddDeviceID, ddIndex, ddInterfaceType, ddManufacturer,
    ddMediaLoaded, ddMediaType, ddModel, ddName, ddPartitions, ddSerialNumber, ddSize, ddStatus, ddSystemName,
    ddTotalSectors,
};

const QList<WqlProperty> &DiskDriveProperties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("BytesPerSector"), UInt32},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("Description"), String},
        {QStringLiteral("DeviceID"), String},
        {QStringLiteral("Index"), UInt32},
        {QStringLiteral("InterfaceType"), String},
        {QStringLiteral("Manufacturer"), String},
        {QStringLiteral("MediaLoaded"), Boolean},
        {QStringLiteral("MediaType"), String},
        {QStringLiteral("Model"), String},
        {QStringLiteral("Name"), String},
        {QStringLiteral("Partitions"), UInt32},
        {QStringLiteral("SerialNumber"), String},
        {QStringLiteral("Size"), UInt64},
        {QStringLiteral("Status"), String},
        {QStringLiteral("SystemName"), String},
        {QStringLiteral("TotalSectors"), UInt64},
    };
    return props;
}

QString DiskStatus(const QString &state)
{
    // SCSI devices report "running"; others report nothing while their driver serves them.
    if (state.isEmpty() || state == QLatin1String("running") || state == QLatin1String("live"))
        return QStringLiteral("OK");
    // Any other state is passed through as the status text.
    return state;
}

class DiskDrive : public WqlObject
{
public:
    DiskDrive(const DiskFacts &facts, qsizetype index) : m_facts(facts), m_index(index) {}

    const TPhysicalDisk &Disk() const { return m_facts.Disks().at(m_index); }

    Variant value(int property) const override
    {
        const TPhysicalDisk &d = Disk();
        switch (property) {
        case ddBytesPerSector:
            // The block size is capped at 32 bits; 0, when nothing is known, gives null.
            return d.LogicalBlockSize ? Variant(quint32(std::min<quint64>(d.LogicalBlockSize, 0xFFFFFFFFu))) : Variant::null();
        case ddCaption:
            // Falls back to the kernel's device name when the model is empty.
            return Variant(d.Model.isEmpty() ? d.Name : d.Model);
        case ddDescription:
            return Variant(QStringLiteral("Disk drive"));
        case ddDeviceID:
        case ddName:
            return Variant(QStringLiteral("/dev/") + d.Name);
        case ddIndex:
            // The disk's position in this enumeration's list, the same number partitions give as
            // DiskIndex and in their names.
            return Variant(quint32(m_index));
        case ddInterfaceType:
            return Text(d.Transport);
        case ddManufacturer:
            return Text(d.Vendor);
        case ddMediaLoaded:
            // True when the disk reports a size above zero.
            return Variant(d.SizeBytes > 0);
        case ddMediaType:
            return Variant(d.Removable ? QStringLiteral("Removable Media") : QStringLiteral("Fixed hard disk media"));
        case ddModel:
            return Text(d.Model);
        case ddPartitions:
            // The count includes the whole-disk entry, so a used disk with no table reports 1 and
            // an unused one reports 0.
            return Variant(quint32(m_facts.PartitionsOf(m_index).size()));
        case ddSerialNumber:
            return Text(d.Serial);
        case ddSize:
            return Variant(quint64(d.SizeBytes));
        case ddStatus:
            return Variant(DiskStatus(d.State));
        case ddSystemName:
            return Text(m_facts.SystemName());
        case ddTotalSectors:
            // Example: 500107862016 bytes with 512-byte blocks gives 976773168 sectors.
            return d.LogicalBlockSize ? Variant(quint64(d.SizeBytes / d.LogicalBlockSize)) : Variant::null();
        default:
            return Variant::null();
        }
    }

private:
    const DiskFacts &m_facts;
    const qsizetype m_index;
};

class DiskDriveClass : public DiskClassBase<DiskDriveClass>
{
public:
    using DiskClassBase::DiskClassBase;
    QString name() const override { return QStringLiteral("Win32_DiskDrive"); }
    QList<WqlProperty> properties() const override { return DiskDriveProperties(); }

    void visitObjects(const DiskFacts &facts, const WqlVisit &visit) const
    {
        for (qsizetype i = 0; i < facts.Disks().size(); ++i) {
            // Objects get an index rather than a reference and read their disk through the facts.
            if (!visit(DiskDrive(facts, i)))
                break;
        }
    }
};

// ---- Win32_DiskPartition: the partitions of each disk -----------------------------------

enum PartitionProp {
    dpBlockSize, dpCaption, dpDeviceID, dpDiskIndex, dpIndex, dpName, dpNumberOfBlocks, dpSize, dpSystemName,
};

const QList<WqlProperty> &PartitionProperties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("BlockSize"), UInt64},
        {QStringLiteral("Caption"), String},
        {QStringLiteral("DeviceID"), String},
        {QStringLiteral("DiskIndex"), UInt32},
        {QStringLiteral("Index"), UInt32},
        {QStringLiteral("Name"), String},
        {QStringLiteral("NumberOfBlocks"), UInt64},
        {QStringLiteral("Size"), UInt64},
        {QStringLiteral("SystemName"), String},
    };
    return props;
}

class Partition : public WqlObject
{
public:
    // The partition is held by value because PartitionsOf returns a list that lives only as long
    // as the visiting loop.
    Partition(const DiskFacts &facts, qsizetype disk, const TPartitionInfo &partition)
        : m_facts(facts), m_disk(disk), m_partition(partition)
    {
    }

    const TPhysicalDisk &Disk() const { return m_facts.Disks().at(m_disk); }

    // The devices on the partition, itself included.
    const QList<TDevice> &Devices() const
    {
        // The device list is read only when an association asks for it, then kept for the object's
        // life.
        if (!m_devices)
            m_devices = m_facts.DevicesOn(Disk(), m_partition);
        return *m_devices;
    }

    Variant value(int property) const override
    {
        const quint64 blockSize = Disk().LogicalBlockSize;
        switch (property) {
        case dpBlockSize:
            return blockSize ? Variant(blockSize) : Variant::null();
        case dpCaption:
        case dpDeviceID:
        case dpName:
            // Example: partition number 3 of disk 1 reads "Disk #1, Partition #3", and the
            // whole-disk entry of disk 2 reads "Disk #2, Partition #0".
            return Variant(QStringLiteral("Disk #%1, Partition #%2").arg(m_disk).arg(m_partition.Number));
        case dpDiskIndex:
            return Variant(quint32(m_disk));
        case dpIndex:
            return Variant(quint32(m_partition.Number));
        case dpNumberOfBlocks:
            // Uses the disk's logical block size and is null when that size is 0.
            return blockSize ? Variant(quint64(m_partition.SizeBytes / blockSize)) : Variant::null();
        case dpSize:
            return Variant(quint64(m_partition.SizeBytes));
        case dpSystemName:
            return Text(m_facts.SystemName());
        default:
            return Variant::null();
        }
    }

private:
    const DiskFacts &m_facts;
    const qsizetype m_disk;
    const TPartitionInfo m_partition;
    mutable std::optional<QList<TDevice>> m_devices;
};

class PartitionClass : public DiskClassBase<PartitionClass>
{
public:
    using DiskClassBase::DiskClassBase;
    QString name() const override { return QStringLiteral("Win32_DiskPartition"); }
    QList<WqlProperty> properties() const override { return PartitionProperties(); }

    void visitObjects(const DiskFacts &facts, const WqlVisit &visit) const
    {
        for (qsizetype i = 0; i < facts.Disks().size(); ++i) {
            // return rather than break: a false from the visitor ends both loops.
            for (const TPartitionInfo &p : facts.PartitionsOf(i)) {
                if (!visit(Partition(facts, i, p)))
                    return;
            }
        }
    }
};

// A disk holds its partitions.
bool DiskHoldsPartition(const WqlObject &a, const WqlObject &b)
{
    // dynamic_cast picks out the expected kinds of object. Any other pair, or the pair in reverse
    // order, is not associated.
    const auto *disk = dynamic_cast<const DiskDrive *>(&a);
    const auto *partition = dynamic_cast<const Partition *>(&b);
    // Disks are matched by name, which needs no shared facts between the two objects.
    return disk && partition && disk->Disk().Name == partition->Disk().Name;
}

// A logical disk is on a partition when its device is the partition or a device stacked on it.
bool PartitionCarriesLogicalDisk(const WqlObject &a, const WqlObject &b)
{
    const auto *partition = dynamic_cast<const Partition *>(&a);
    const auto *logical = dynamic_cast<const LogicalDisk *>(&b);
    // The logical disk's device number must be the partition's own or one of the devices stacked
    // on it.
    return partition && logical && partition->Devices().contains(TDevice(logical->Drive().Major, logical->Drive().Minor));
}

} // namespace

TDiskClasses::TDiskClasses(const QString &root, TTicks ticks)
{
    // Without a tick source, the system's 64-bit tick count is used. Only the performance class
    // receives the ticks.
    if (!ticks)
        ticks = [] { return TickCount64(); };
    // The order here is the order in which findClass searches.
    m_classes << std::make_shared<LogicalDiskClass>(root) << std::make_shared<DiskDriveClass>(root)
              << std::make_shared<PartitionClass>(root) << MakeLogicalDiskPerfClass(root, std::move(ticks));
}

const WqlClass *TDiskClasses::findClass(const QString &name) const
{
    for (const auto &c : m_classes) {
        // Names match regardless of case; an unknown name gives null.
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    }
    return nullptr;
}

QList<WqlAssociation> TDiskClasses::associations() const
{
    // Each association lists its name, the class of its first object, the class of its second, and
    // the test applied to such a pair.
    return {
        {QStringLiteral("Win32_DiskDriveToDiskPartition"), QStringLiteral("Win32_DiskDrive"),
         QStringLiteral("Win32_DiskPartition"), DiskHoldsPartition},
        {QStringLiteral("Win32_LogicalDiskToPartition"), QStringLiteral("Win32_DiskPartition"),
         QStringLiteral("Win32_LogicalDisk"), PartitionCarriesLogicalDisk},
    };
}
