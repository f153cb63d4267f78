#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// One line of /proc/self/mountinfo.
struct TMountEntry
{
    quint32 Major = 0;
    quint32 Minor = 0;
    QString Root;       // the part of the file system that is mounted ("/" for all of it)
    QString MountPoint; // unescaped
    QString FsType;
    QString Source;     // unescaped, e.g. "/dev/sda1"
};
QList<TMountEntry> ParseMountInfo(const QByteArray &text);

// A mounted local block-device file system: what Linux offers in place of a drive letter.
struct TLogicalDrive
{
    QString MountPoint;
    QString FsType;
    QString Source;
    quint32 Major = 0;
    quint32 Minor = 0;
};

struct TDriveSpace
{
    quint64 Total = 0;
    quint64 Free = 0;      // free blocks, the root's reserve included
    quint64 Available = 0; // free to unprivileged users
    quint64 FsId = 0;      // the file-system id of statvfs
};

// The counters of one line of /proc/diskstats.
struct TDiskCounters
{
    quint32 Major = 0;
    quint32 Minor = 0;
    QString Name;
    quint64 Reads = 0;
    quint64 SectorsRead = 0; // 512-byte units
    quint64 MsReading = 0;
    quint64 Writes = 0;
    quint64 SectorsWritten = 0;
    quint64 MsWriting = 0;
    quint64 InFlight = 0;
    quint64 MsBusy = 0; // time the device had I/O in flight
};
QList<TDiskCounters> ParseDiskStats(const QByteArray &text);

struct TPartitionInfo
{
    QString Name;
    int Number = 0;
    quint64 SizeBytes = 0;
    quint32 Major = 0;
    quint32 Minor = 0;
};

// A disk of /sys/block that has a device behind it (not loop, RAM, zram or device-mapper).
struct TPhysicalDisk
{
    QString Name;
    quint32 Major = 0;
    quint32 Minor = 0;
    quint64 LogicalBlockSize = 0;
    QString Model;
    QString Vendor;
    QString Serial;
    QString Transport; // "USB", "IDE", "SCSI", "1394" or empty
    QString State;     // the device's state when it reports one ("running", "offline"...)
    bool Removable = false;
    quint64 SizeBytes = 0;
    QList<TPartitionInfo> Partitions; // by partition number
};

// Reads mounts, sizes, counters and disks under a root ("/" on a live system).
class TDriveReader
{
public:
    explicit TDriveReader(const QString &root = QStringLiteral("/"));

    const QString &Root() const { return m_root; }

    // Local block-device file systems, each device once, "/" always, ordered by mount point.
    QList<TLogicalDrive> ReadLogicalDrives() const;
    std::optional<TDriveSpace> ReadSpace(const QString &mountPoint) const;
    // The file-system label: FS_IOC_GETFSLABEL on the mount, else /dev/disk/by-label.
    QString ReadLabel(const TLogicalDrive &drive) const;
    QList<TDiskCounters> ReadDiskStats() const;
    QList<TPhysicalDisk> ReadPhysicalDisks() const;
    // Devices stacked on a disk or one of its partitions (LVM, crypt, md), followed up to
    // the top, as major:minor pairs.
    QList<QPair<quint32, quint32>> StackedDevices(const QString &disk, const QString &partition = QString()) const;

private:
    QString path(const QString &rel) const;
    QString m_root;
};
