/*
 * Reads drives and disks from procfs, sysfs and /dev under a root directory, so the same code
 * serves the live system ("/") or another root's files. ReadLogicalDrives reduces the mount table
 * to one entry per local block device. ReadSpace, ReadLabel and ReadDiskStats add sizes, labels
 * and I/O counters for such entries. ReadPhysicalDisks walks sys/block for disks and their
 * partitions, and StackedDevices follows holders links to the devices built on top of one. Every
 * path goes through path(), and m_root, set once in the constructor, is the only state the methods
 * share.
 */
#include "platform/Drives.h"

#include "core/Logging.h"
#include "core/SystemError.h"
#include "platform/linux/PseudoFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// File systems that are not local disks: network shares, optical media, compressed images
// and memory.
bool IsExcludedFsType(const QString &type)
{
    static const QSet<QString> excluded = {
        QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("ncpfs"), QStringLiteral("afs"), QStringLiteral("ceph"),
        QStringLiteral("glusterfs"), QStringLiteral("9p"), QStringLiteral("davfs"), QStringLiteral("fuse.sshfs"),
        QStringLiteral("iso9660"), QStringLiteral("squashfs"), QStringLiteral("tmpfs"), QStringLiteral("ramfs"),
        QStringLiteral("devtmpfs"),
    };
    // Matched against the whole type string, so a subtype such as "fuse.sshfs" needs its own
    // entry.
    return excluded.contains(type);
}

// Devices whose file systems live in memory or on optical media.
bool IsExcludedSource(const QString &source)
{
    // A prefix match, so "/dev/sr0" and "/dev/ram1" are excluded.
    static const char *prefixes[] = {"/dev/zram", "/dev/ram", "/dev/sr", "/dev/scd"};
    for (const char *p : prefixes)
        if (source.startsWith(QLatin1String(p)))
            return true;
    return false;
}

QString FirstLine(const QString &path)
{
    return ReadFirstLine(path).value_or(QString());
}

bool ParseDev(const QString &text, quint32 &major, quint32 &minor)
{
    // "8:1" gives major 8 and minor 1. Anything other than two numeric parts returns false, and a
    // part that is not a number sets its output to 0.
    const QStringList p = text.split(QLatin1Char(':'));
    bool ok1 = false, ok2 = false;
    if (p.size() != 2)
        return false;
    major = p.at(0).toUInt(&ok1);
    minor = p.at(1).toUInt(&ok2);
    return ok1 && ok2;
}

// The names in /dev/disk/by-label escape unsafe bytes as \xHH.
QString UnescapeUdev(const QString &name)
{
    QByteArray in = name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // The escape needs four bytes starting at the backslash, so "My\x20Disk" becomes "My
        // Disk". A "\x" without two hex digits after it is copied as it stands.
        if (in.at(i) == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
            bool ok = false;
            const int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                // Bytes are collected first and decoded from UTF-8 only at the end, so escaped
                // bytes of a multi-byte character decode together.
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

QString LinkText(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    char buf[4096];
    // One byte of the buffer is held back. A failed call, for example on a path that is not a
    // link, gives an empty string.
    const ssize_t n = ::readlink(p.constData(), buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

// How the disk is attached, in the words of the disk-drive class: USB, IEEE 1394, IDE for
// (S)ATA, SCSI for SCSI, SAS, NVMe and virtio disks, which that class also reports as SCSI.
QString TransportOf(const QString &devicePath)
{
    // The tests run in order, so a path holding both "/usb" and "/host" reports USB.
    if (devicePath.contains(QLatin1String("/usb")))
        return QStringLiteral("USB");
    if (devicePath.contains(QLatin1String("/fw")) || devicePath.contains(QLatin1String("firewire")))
        return QStringLiteral("1394");
    if (devicePath.contains(QLatin1String("/ata")))
        return QStringLiteral("IDE");
    // "/host" matches SCSI host adapters in the path, so any disk under one that the earlier tests
    // did not catch counts as SCSI.
    if (devicePath.contains(QLatin1String("/nvme")) || devicePath.contains(QLatin1String("/virtio")) ||
        devicePath.contains(QLatin1String("/host")))
        return QStringLiteral("SCSI");
    return QString();
}

} // namespace

TDriveReader::TDriveReader(const QString &root)
    : m_root(root.isEmpty() ? QStringLiteral("/") : root)
{
}

QString TDriveReader::path(const QString &rel) const
{
    // Relative paths get a leading slash, so "proc/diskstats" and "/proc/diskstats" resolve to the
    // same file under the root.
    return RootedPath(m_root, rel.startsWith(QLatin1Char('/')) ? rel : QLatin1Char('/') + rel);
}

QList<TLogicalDrive> TDriveReader::ReadLogicalDrives() const
{
    QByteArray text;
    // Reads up to 16 MiB. A failed read is logged and gives an empty list.
    if (!ReadPseudoFile(path(QStringLiteral("proc/self/mountinfo")), text, nullptr, 16 << 20)) {
        WriteLog(QStringLiteral("TDriveReader.ReadLogicalDrives"), QStringLiteral("cannot read the mount table"), logError);
        return {};
    }
    // A mount over an earlier one at the same place hides it: keep the last per mount point.
    QList<TMountEntry> visible;
    // Maps each mount point to its slot in visible, so an overmount replaces the entry in place
    // and the order of first appearance is kept.
    QHash<QString, qsizetype> byPoint;
    for (const TMountEntry &e : ParseMountInfo(text)) {
        const auto it = byPoint.constFind(e.MountPoint);
        if (it != byPoint.constEnd()) {
            visible[*it] = e;
        } else {
            byPoint.insert(e.MountPoint, visible.size());
            visible.append(e);
        }
    }

    QList<TLogicalDrive> drives;
    QHash<quint64, qsizetype> byDevice;
    QHash<quint64, bool> wholeFs;
    // e is a copy because Major and Minor may be rewritten below.
    for (TMountEntry e : std::as_const(visible)) {
        // File systems such as btrfs report an anonymous device (major 0) in the mount table;
        // the block device they sit on is the mount source.
        if (e.Major == 0 && e.Source.startsWith(QLatin1String("/dev/"))) {
            struct stat st;
            const QByteArray source = QFile::encodeName(path(e.Source));
            // The source is looked up under the root too. Only a block device supplies numbers;
            // otherwise Major stays 0 and the entry is dropped below unless it is "/".
            if (::stat(source.constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
                e.Major = major(st.st_rdev);
                e.Minor = minor(st.st_rdev);
            }
        }
        const bool isRoot = e.MountPoint == QLatin1String("/");
        // "/" is kept whatever its source or type. Other mounts need a /dev source, a type and
        // source not excluded, and a nonzero major.
        if (!isRoot && (!e.Source.startsWith(QLatin1String("/dev/")) || IsExcludedFsType(e.FsType) ||
                        IsExcludedSource(e.Source) || e.Major == 0))
            continue;
        const TLogicalDrive d{e.MountPoint, e.FsType, e.Source, e.Major, e.Minor};
        // Major goes in the high 32 bits and minor in the low, so 8:1 gives 0x800000001.
        const quint64 dev = (quint64(e.Major) << 32) | e.Minor;
        // Root is the path inside the file system that is mounted, and "/" means the whole file
        // system rather than a subdirectory or subvolume.
        const bool whole = e.Root == QLatin1String("/");
        const auto it = byDevice.constFind(dev);
        if (it == byDevice.constEnd()) {
            byDevice.insert(dev, drives.size());
            wholeFs.insert(dev, whole);
            drives.append(d);
            continue;
        }
        // A device mounted twice (bind mounts, subvolumes) is shown once: "/" first, then the
        // mount of the whole file system, then the shortest mount point.
        TLogicalDrive &kept = drives[*it];
        // Once "/" is kept for a device, later mounts of it are ignored.
        if (kept.MountPoint == QLatin1String("/"))
            continue;
        // If /data and then /mnt/x both mount the whole file system, /data stays because it is
        // shorter. A kept subdirectory mount /srv/sub is replaced by a later whole mount /a/b/c,
        // whatever the length.
        const bool better = isRoot || (whole && !wholeFs.value(dev)) ||
                            (whole == wholeFs.value(dev) && d.MountPoint.size() < kept.MountPoint.size());
        if (better) {
            kept = d;
            wholeFs[dev] = whole;
        }
    }
    // Sorted by mount point text so the order does not depend on the mount table.
    std::sort(drives.begin(), drives.end(), [](const TLogicalDrive &a, const TLogicalDrive &b) { return a.MountPoint < b.MountPoint; });
    return drives;
}

std::optional<TDriveSpace> TDriveReader::ReadSpace(const QString &mountPoint) const
{
    struct statvfs st{};
    const QByteArray p = QFile::encodeName(path(mountPoint));
    if (::statvfs(p.constData(), &st) != 0) {
        WriteLog(QStringLiteral("GetDiskSize"), QStringLiteral("%1: %2").arg(mountPoint, SystemErrorMessage()), logDebug);
        return std::nullopt;
    }
    // The block counts are in units of f_frsize; f_bsize is used when f_frsize is zero.
    const quint64 unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    TDriveSpace s;
    s.Total = quint64(st.f_blocks) * unit;
    s.Free = quint64(st.f_bfree) * unit;
    // Available is what an unprivileged user may use, which can be less than Free by the reserved
    // blocks.
    s.Available = quint64(st.f_bavail) * unit;
    s.FsId = quint64(st.f_fsid);
    return s;
}

QString TDriveReader::ReadLabel(const TLogicalDrive &drive) const
{
    // Only on the live system is the folder the mount of that device; under another root the
    // label comes from udev's links alone.
    const bool live = m_root == QLatin1String("/");
    const QByteArray p = QFile::encodeName(path(drive.MountPoint));
    const int fd = live ? ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        // One extra zeroed byte keeps the buffer terminated even if the label fills FSLABEL_MAX.
        char label[FSLABEL_MAX + 1] = {0};
        const int rc = ::ioctl(fd, FS_IOC_GETFSLABEL, label);
        ::close(fd);
        // If the ioctl fails or the label is empty, the label is taken from the udev links
        // instead.
        if (rc == 0 && label[0])
            return QString::fromUtf8(label);
    }
    // udev's links name the device by its label.
    const QDir byLabel(path(QStringLiteral("dev/disk/by-label")));
    QString device;
    // The kernel name of the device, such as "sda1", is looked up in diskstats by major and minor,
    // and the last match wins. If none matches, the last part of the mount source is used.
    for (const TDiskCounters &c : ReadDiskStats())
        if (c.Major == drive.Major && c.Minor == drive.Minor)
            device = c.Name;
    if (device.isEmpty())
        device = QFileInfo(drive.Source).fileName();
    // QDir::System also lists symlinks whose targets do not resolve, as links under another root
    // may not. Each link target's file name is compared with the device name.
    for (const QString &entry : byLabel.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (QFileInfo(LinkText(byLabel.filePath(entry))).fileName() == device)
            return UnescapeUdev(entry);
    }
    return QString();
}

QList<TDiskCounters> TDriveReader::ReadDiskStats() const
{
    QByteArray text;
    if (!ReadPseudoFile(path(QStringLiteral("proc/diskstats")), text, nullptr, 16 << 20)) {
        WriteLog(QStringLiteral("TDriveReader.ReadDiskStats"), QStringLiteral("cannot read the disk counters"), logError);
        return {};
    }
    return ParseDiskStats(text);
}

QList<QPair<quint32, quint32>> TDriveReader::StackedDevices(const QString &disk, const QString &partition) const
{
    QList<QPair<quint32, quint32>> out;
    // A partition's holders sit under its disk's directory, for example "sda/sda2".
    QStringList pending{partition.isEmpty() ? disk : disk + QLatin1Char('/') + partition};
    QSet<QString> seen;
    // seen stops cycles and the 64-name cap bounds the walk. Names are visited breadth-first.
    while (!pending.isEmpty() && seen.size() < 64) {
        const QString name = pending.takeFirst();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QDir holders(path(QStringLiteral("sys/block/%1/holders").arg(name)));
        for (const QString &h : holders.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            quint32 major = 0, minor = 0;
            // Each holder's numbers come from its own dev file under sys/block. A holder whose
            // file does not parse adds no pair, but it is still queued.
            if (ParseDev(FirstLine(path(QStringLiteral("sys/block/%1/dev").arg(h))), major, minor))
                out.append({major, minor});
            pending.append(h);
        }
    }
    return out;
}

QList<TPhysicalDisk> TDriveReader::ReadPhysicalDisks() const
{
    QList<TPhysicalDisk> disks;
    const QDir block(path(QStringLiteral("sys/block")));
    QStringList names = block.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Shorter names come first, then names sort alphabetically, so "sdb" precedes "sdaa" and
        // "nvme0n1" precedes "nvme10n1".
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString &name : std::as_const(names)) {
        const QString dir = block.filePath(name);
        const QFileInfo device(dir + QStringLiteral("/device"));
        // Entries without a device link are skipped. isSymLink also keeps a broken link, which
        // exists() would report as missing.
        if (!device.exists() && !device.isSymLink())
            continue;
        TPhysicalDisk d;
        d.Name = name;
        ParseDev(FirstLine(dir + QStringLiteral("/dev")), d.Major, d.Minor);
        // sysfs gives the size in 512-byte sectors whatever the logical block size, so 1953525168
        // gives 1000204886016 bytes.
        d.SizeBytes = FirstLine(dir + QStringLiteral("/size")).toULongLong() * 512;
        d.LogicalBlockSize = FirstLine(dir + QStringLiteral("/queue/logical_block_size")).toULongLong();
        d.Removable = FirstLine(dir + QStringLiteral("/removable")) == QLatin1String("1");
        d.Model = FirstLine(dir + QStringLiteral("/device/model"));
        d.Vendor = FirstLine(dir + QStringLiteral("/device/vendor"));
        d.State = FirstLine(dir + QStringLiteral("/device/state"));
        // The device's own serial file is tried first, then the one in the disk directory.
        for (const char *s : {"/device/serial", "/serial"}) {
            d.Serial = FirstLine(dir + QLatin1String(s));
            if (!d.Serial.isEmpty())
                break;
        }
        // Joins the disk directory's link target, the device link target and the device's resolved
        // path, so TransportOf sees the bus path whichever way it appears.
        d.Transport = TransportOf(LinkText(dir) + QLatin1Char(' ') + LinkText(dir + QStringLiteral("/device")) +
                                  QLatin1Char(' ') + QFileInfo(dir + QStringLiteral("/device")).canonicalFilePath());
        const QDir parts(dir);
        for (const QString &p : parts.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString pdir = parts.filePath(p);
            bool ok = false;
            // Only subdirectories with a numeric partition file count; others, such as queue or
            // holders, are skipped.
            const int number = FirstLine(pdir + QStringLiteral("/partition")).toInt(&ok);
            if (!ok)
                continue;
            TPartitionInfo part;
            part.Name = p;
            part.Number = number;
            part.SizeBytes = FirstLine(pdir + QStringLiteral("/size")).toULongLong() * 512;
            ParseDev(FirstLine(pdir + QStringLiteral("/dev")), part.Major, part.Minor);
            d.Partitions.append(part);
        }
        // Sorted by number, so partition 10 follows 9 rather than 1 as it would by name.
        std::sort(d.Partitions.begin(), d.Partitions.end(),
                  [](const TPartitionInfo &a, const TPartitionInfo &b) { return a.Number < b.Number; });
        disks.append(d);
    }
    return disks;
}
