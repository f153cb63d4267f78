/*
 * Tests the drive readers against the drives-basic fixture tree: mountinfo parsing, the choice of
 * logical drives, labels and free space, per-device I/O counters, and the physical disks with
 * their partitions and stacked devices. Each test builds its own TDriveReader on the tree, so no
 * state passes from one test to the next. The last test points a reader at a root that does not
 * exist.
 */
#include "platform/Drives.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString DrivesRoot()
{
    return FixturePath(QStringLiteral("platform/drives-basic"));
}

TEST(MountInfo, ParsesEscapesAndOptionalFields)
{
    // The octal escapes \040 and \134 become a space and a backslash, and the optional fields
    // between the mount options and the lone dash are skipped. The garbage line and the line whose
    // device number is x:y are dropped, which leaves two entries.
    const QList<TMountEntry> m = ParseMountInfo(
        "33 21 8:16 / /media/usb\\040stick rw,nosuid shared:7 master:2 - exfat /dev/sdb rw\n"
        "garbage line\n"
        "34 21 x:y / /bad rw - ext4 /dev/sdc rw\n"
        "35 21 254:3 /sub\\134dir /srv rw - btrfs /dev/mapper/a\\040b rw\n");
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m.at(0).MountPoint, QStringLiteral("/media/usb stick"));
    EXPECT_EQ(m.at(0).FsType, QStringLiteral("exfat"));
    EXPECT_EQ(m.at(0).Source, QStringLiteral("/dev/sdb"));
    EXPECT_EQ(m.at(0).Major, 8u);
    EXPECT_EQ(m.at(0).Minor, 16u);
    EXPECT_EQ(m.at(1).Root, QStringLiteral("/sub\\dir"));
    EXPECT_EQ(m.at(1).Source, QStringLiteral("/dev/mapper/a b"));
}

TEST(DriveReader, LocalBlockFileSystemsEachOnce)
{
    const TDriveReader reader(DrivesRoot());
    QStringList got;
    // Each drive is folded into one mountpoint=type@major:minor string, so a single comparison
    // checks the whole list and its order.
    for (const TLogicalDrive &d : reader.ReadLogicalDrives())
        got << d.MountPoint + QLatin1Char('=') + d.FsType + QLatin1Char('@') + QString::number(d.Major) +
                   QLatin1Char(':') + QString::number(d.Minor);
    // The overlay root stays; the bind mount of /home is dropped for /home itself; the mount
    // stacked over /data hides the one below; memory, optical, image and network file
    // systems are left out.
    EXPECT_EQ(got, (QStringList{"/=overlay@0:50", "/boot/efi=vfat@8:1", "/data=ext4@8:3", "/home=ext4@254:0",
                                "/media/usb stick=exfat@8:16"}));
}

TEST(DriveReader, LabelsSpaceAndCounters)
{
    const TDriveReader reader(DrivesRoot());
    const QList<TLogicalDrive> drives = reader.ReadLogicalDrives();
    // The indexes follow the order checked above: 1 is /boot/efi, 2 is /data and 3 is /home.
    // /boot/efi has no label, so it gives an empty string.
    ASSERT_EQ(drives.size(), 5);
    EXPECT_EQ(reader.ReadLabel(drives.at(2)), QStringLiteral("scratch space"));
    EXPECT_EQ(reader.ReadLabel(drives.at(3)), QStringLiteral("home"));
    EXPECT_EQ(reader.ReadLabel(drives.at(1)), QString());

    const std::optional<TDriveSpace> s = reader.ReadSpace(QStringLiteral("/home"));
    ASSERT_TRUE(s);
    EXPECT_GT(s->Total, 0u);
    // Only the ordering Available ≤ Free ≤ Total is checked, not the sizes themselves.
    EXPECT_LE(s->Available, s->Free);
    EXPECT_LE(s->Free, s->Total);
    EXPECT_FALSE(reader.ReadSpace(QStringLiteral("/not/there")));

    const QList<TDiskCounters> c = reader.ReadDiskStats();
    ASSERT_EQ(c.size(), 10);
    EXPECT_EQ(c.at(2).Name, QStringLiteral("sda2"));
    EXPECT_EQ(c.at(2).Reads, 900u);
    EXPECT_EQ(c.at(2).SectorsRead, 70000u);
    EXPECT_EQ(c.at(2).MsReading, 450u);
    EXPECT_EQ(c.at(2).Writes, 2000u);
    EXPECT_EQ(c.at(2).SectorsWritten, 160000u);
    EXPECT_EQ(c.at(2).InFlight, 2u);
    EXPECT_EQ(c.at(2).MsBusy, 1100u);
}

TEST(DriveReader, DisksPartitionsAndStacks)
{
    const TDriveReader reader(DrivesRoot());
    const QList<TPhysicalDisk> disks = reader.ReadPhysicalDisks();
    QStringList names;
    for (const TPhysicalDisk &d : disks)
        names << d.Name;
    EXPECT_EQ(names, (QStringList{"sda", "sdb", "nvme0n1"})) << "loop and device-mapper have no device";
    const TPhysicalDisk &sda = disks.at(0);
    EXPECT_EQ(sda.Model, QStringLiteral("Samsung SSD 860"));
    EXPECT_EQ(sda.Serial, QStringLiteral("S3Z1NB0K123456"));
    EXPECT_EQ(sda.Transport, QStringLiteral("IDE"));
    // The size is expected as a sector count times 512.
    EXPECT_EQ(sda.SizeBytes, 1953525168ull * 512);
    EXPECT_EQ(sda.LogicalBlockSize, 512u);
    ASSERT_EQ(sda.Partitions.size(), 3);
    EXPECT_EQ(sda.Partitions.at(1).Name, QStringLiteral("sda2"));
    EXPECT_EQ(sda.Partitions.at(1).Minor, 2u);
    EXPECT_EQ(disks.at(1).Transport, QStringLiteral("USB"));
    EXPECT_TRUE(disks.at(1).Removable);
    EXPECT_TRUE(disks.at(1).Partitions.isEmpty());
    EXPECT_EQ(disks.at(2).Transport, QStringLiteral("SCSI"));
    EXPECT_EQ(disks.at(2).LogicalBlockSize, 4096u);

    // Partition sda2 carries device 254:0, the same major:minor as the /home drive in the list
    // above; sda1 carries nothing.
    EXPECT_EQ(reader.StackedDevices(QStringLiteral("sda"), QStringLiteral("sda2")),
              (QList<QPair<quint32, quint32>>{{254, 0}}));
    EXPECT_TRUE(reader.StackedDevices(QStringLiteral("sda"), QStringLiteral("sda1")).isEmpty());
}

TEST(DriveReader, MissingTreeGivesNothing)
{
    // A root that does not exist gives empty lists rather than an error.
    const TDriveReader reader(QStringLiteral("/nonexistent-orvane-root"));
    EXPECT_TRUE(reader.ReadLogicalDrives().isEmpty());
    EXPECT_TRUE(reader.ReadDiskStats().isEmpty());
    EXPECT_TRUE(reader.ReadPhysicalDisks().isEmpty());
}

} // namespace
