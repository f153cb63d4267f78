/*
 * Checks the WQL disk classes built over a directory used as the file system root: logical disks
 * from that root's mountinfo and statvfs of the mounted paths, physical disks and partitions, the
 * associations between them, and raw logical-disk counters. Each test builds a TDiskClasses on the
 * root, runs WQL text through RunWqlText and compares the rows after Rows has turned them into
 * text. The counter test also passes a clock, so its timestamps are fixed. Some tests build a
 * minimal root in a QTemporaryDir, writing only proc/self/mountinfo and the sys/block or proc
 * files they need.
 */
#include "providers/DiskClasses.h"
#include "providers/LinuxClasses.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/statvfs.h>

namespace {

// Every test that uses DrivesRoot reads the same shared fixture tree, so the rows and counts
// expected below depend on its contents.
QString DrivesRoot()
{
    return FixturePath(QStringLiteral("platform/drives-basic"));
}

// The rows of a result as "v1|v2|..." texts ("<null>" for a null value).
QStringList Rows(const WqlResult &r)
{
    QStringList out;
    for (const TVarArray &row : r.rows) {
        QStringList cells;
        // The C locale keeps numbers free of group separators, so expected texts such as
        // 1000204886016 do not depend on the machine's locale.
        for (const Variant &v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString(QLocale::c()));
        // Cells are joined even when empty, so an empty last VolumeName still leaves a final '|',
        // as in "/|3|12|Local Fixed Disk|overlay|".
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// One WQL query with its expected rows, in the order the class returns them.
struct QueryCase
{
    const char *query;
    QStringList rows;
};

// Each case is traced by its query text, so a failure names it. The error must be empty, and the
// rows must match in count and order.
void ExpectRows(const WqlClassSet &classes, std::initializer_list<QueryCase> cases)
{
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.query);
        const WqlResult r = RunWqlText(classes, QString::fromLatin1(c.query));
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(Rows(r), c.rows);
    }
}

// The five mounts of the fixture give five rows. DriveType 3 with MediaType 12 marks a fixed disk,
// and 2 with 11 a removable one. The last query shows that Name compares without regard to case,
// and that properties the class declares but does not fill come back null.
TEST(LogicalDiskClass, OneObjectPerLocalFileSystem)
{
    const TDiskClasses classes(DrivesRoot());
    ExpectRows(classes, {
        {"select DeviceID, DriveType, MediaType, Description, FileSystem, VolumeName from Win32_LogicalDisk",
         {"/|3|12|Local Fixed Disk|overlay|", "/boot/efi|3|12|Local Fixed Disk|vfat|",
          "/data|3|12|Local Fixed Disk|ext4|scratch space",
          // On dm-0, which is stacked on sda2 of a fixed disk.
          "/home|3|12|Local Fixed Disk|ext4|home",
          "/media/usb stick|2|11|Removable Disk|exfat|"}},
        {"select Name from Win32_LogicalDisk where DriveType = 2", {"/media/usb stick"}},
        {"select Caption from Win32_LogicalDisk where VolumeName like '%space'", {"/data"}},
        {"select Name, ProviderName, Compressed from Win32_LogicalDisk where Name = '/HOME'", {"/home|<null>|<null>"}},
    });
}

// Size and FreeSpace must come from statvfs of the mount point joined to the root, so the test
// calls statvfs on the same path. VolumeSerialNumber must be f_fsid in upper-case hexadecimal.
TEST(LogicalDiskClass, SizesAreThoseOfStatvfs)
{
    const TDiskClasses classes(DrivesRoot());
    const WqlResult r = RunWqlText(classes, QStringLiteral("select Name, Size, FreeSpace, VolumeSerialNumber from Win32_LogicalDisk"));
    ASSERT_EQ(r.rows.size(), 5);
    for (const TVarArray &row : r.rows) {
        SCOPED_TRACE(row.at(0).toString().toStdString());
        struct statvfs st{};
        // The path for '/media/usb stick' contains a space; encodeName converts the whole path to
        // the local 8-bit form that statvfs takes.
        ASSERT_EQ(::statvfs(QFile::encodeName(DrivesRoot() + row.at(0).toString()).constData(), &st), 0);
        EXPECT_EQ(row.at(1).toUInt64(), quint64(st.f_blocks) * st.f_frsize);
        // Available to the user, not the free blocks with the root's reserve; others write meanwhile.
        EXPECT_NEAR(double(row.at(2).toUInt64()), double(st.f_bavail) * st.f_frsize, 64.0 * 1024 * 1024);
        EXPECT_EQ(row.at(3).toString(), QString::number(quint64(st.f_fsid), 16).toUpper());
    }
}

// /gone is listed in mountinfo but has no directory under the temporary root, so statvfs fails.
// FileSystem still comes from mountinfo, while the sizes and VolumeName are null. The root '/' is
// the temporary directory itself, which exists, so the null-size filter drops it.
TEST(LogicalDiskClass, AMountThatCannotBeReadHasNullSizes)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("proc/self"));
    // Each line follows the /proc/self/mountinfo layout: mount id, parent id, major:minor, root,
    // mount point, options, '-', file system type, source and super options.
    WriteFileBytes(dir.filePath(QStringLiteral("proc/self/mountinfo")),
                   "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /gone rw - ext4 /dev/sda2 rw\n");
    const TDiskClasses classes(dir.path());
    ExpectRows(classes, {
        {"select Name, Size, FreeSpace, VolumeName, FileSystem from Win32_LogicalDisk where Size is null",
         {"/gone|<null>|<null>|<null>|ext4"}},
    });
}

// Size equals TotalSectors times BytesPerSector. For example, 1953525168 × 512 = 1000204886016 for
// sda, and 125026902 × 4096 = 512110190592 for the NVMe disk. Partition sizes follow the same
// rule: 1048576 blocks of 512 bytes give 536870912. DiskIndex ties each partition to the Index of
// its disk.
TEST(DiskDriveClass, DisksAndTheirPartitions)
{
    const TDiskClasses classes(DrivesRoot());
    ExpectRows(classes, {
        {"select DeviceID, Index, Caption, Manufacturer, InterfaceType, MediaType, Partitions, SerialNumber, Size, "
         "BytesPerSector, TotalSectors, Status from Win32_DiskDrive",
         {"/dev/sda|0|Samsung SSD 860|ATA|IDE|Fixed hard disk media|3|S3Z1NB0K123456|1000204886016|512|1953525168|OK",
          // No partition table: the file system on the whole disk makes one partition.
          "/dev/sdb|1|Flash Disk|Generic|USB|Removable Media|1|<null>|16005464064|512|31260672|OK",
          "/dev/nvme0n1|2|WDC PC SN730 512GB|<null>|SCSI|Fixed hard disk media|1|ABC123NVME|512110190592|4096|125026902|OK"}},
        {"select DeviceID, DiskIndex, Index, Size, BlockSize, NumberOfBlocks from Win32_DiskPartition",
         {"Disk #0, Partition #1|0|1|536870912|512|1048576", "Disk #0, Partition #2|0|2|512000000000|512|1000000000",
          "Disk #0, Partition #3|0|3|102400000000|512|200000000", "Disk #1, Partition #0|1|0|16005464064|512|31260672",
          "Disk #2, Partition #1|2|1|512000000000|4096|125000000"}},
        {"select Name from Win32_DiskPartition where DiskIndex = 1", {"Disk #1, Partition #0"}},
        {"select Name from Win32_DiskDrive where MediaType like 'removable%'", {"/dev/sdb"}},
    });
}

// A disk is found from its sys/block entry alone. With only a dev and a size file, and no
// partition table, file system or sector-size data, it reports 0 partitions and null sector
// figures, and Win32_DiskPartition stays empty.
TEST(DiskDriveClass, AnEmptyDiskWithoutPartitionTableHasNoPartition)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("sys/block/sdc/device"));
    QDir(dir.path()).mkpath(QStringLiteral("proc/self"));
    WriteFileBytes(dir.filePath(QStringLiteral("proc/self/mountinfo")), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    WriteFileBytes(dir.filePath(QStringLiteral("sys/block/sdc/dev")), "8:32\n");
    WriteFileBytes(dir.filePath(QStringLiteral("sys/block/sdc/size")), "2048\n");
    const TDiskClasses classes(dir.path());
    ExpectRows(classes, {
        {"select Name, Partitions, BytesPerSector, TotalSectors, Model from Win32_DiskDrive", {"/dev/sdc|0|<null>|<null>|<null>"}},
        {"select Name from Win32_DiskPartition", {}},
    });
}

// Each case builds an ASSOCIATORS OF query by appending the closing brace and AssocClass to an
// object path. Keys match without regard to case and accept single or double quotes. Results are
// read by column name, because the associated class decides which columns appear.
TEST(DiskAssociations, DisksPartitionsAndLogicalDisks)
{
    const TDiskClasses classes(DrivesRoot());
    const char *partitions = "} WHERE AssocClass = Win32_DiskDriveToDiskPartition";
    const char *logical = "} WHERE AssocClass = Win32_LogicalDiskToPartition";
    struct Case
    {
        QString query;
        QString column;
        QStringList names;
    } cases[] = {
        {QStringLiteral("ASSOCIATORS OF {Win32_DiskDrive.DeviceID=\"/dev/sda\"") + partitions, "Name",
         {"Disk #0, Partition #1", "Disk #0, Partition #2", "Disk #0, Partition #3"}},
        {QStringLiteral("associators of {Win32_DiskDrive.DeviceID='/DEV/NVME0N1'") + partitions, "Name", {"Disk #2, Partition #1"}},
        // From the partition back to its disk.
        {QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"Disk #2, Partition #1\"") + partitions, "DeviceID", {"/dev/nvme0n1"}},
        {QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"Disk #0, Partition #1\"") + logical, "Name", {"/boot/efi"}},
        // /home is mounted from dm-0, which is stacked on the second partition.
        {QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"Disk #0, Partition #2\"") + logical, "Name", {"/home"}},
        {QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"Disk #1, Partition #0\"") + logical, "Name", {"/media/usb stick"}},
        // Its file system is hidden by another mounted over /data.
        {QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"Disk #2, Partition #1\"") + logical, "Name", {}},
        {QStringLiteral("ASSOCIATORS OF {Win32_LogicalDisk.DeviceID=\"/data\"") + logical, "Name", {"Disk #0, Partition #3"}},
        // The overlay root is on no partition; a key that names no object gives nothing.
        {QStringLiteral("ASSOCIATORS OF {Win32_LogicalDisk.DeviceID=\"/\"") + logical, "Name", {}},
        {QStringLiteral("ASSOCIATORS OF {Win32_DiskDrive.DeviceID=\"/dev/sdz\"") + partitions, "Name", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const WqlResult r = RunWqlText(classes, c.query);
        EXPECT_EQ(r.error, QString());
        QStringList names;
        for (const TVarArray &row : r.rows) {
            // Only the column named by the case is kept, so extra columns in the result do not
            // affect the comparison.
            for (int i = 0; i < r.columns.size(); ++i) {
                if (r.columns.at(i).name == c.column)
                    names << row.at(i).toString();
            }
        }
        EXPECT_EQ(names, c.names);
    }
}

// Both associations must also be registered in the full set that LinuxClasses returns; the
// registered names are printed on failure.
TEST(DiskAssociations, KnownToTheRunningSystem)
{
    QStringList names;
    for (const WqlAssociation &a : LinuxClasses().associations())
        names << a.name;
    EXPECT_TRUE(names.contains(QStringLiteral("Win32_DiskDriveToDiskPartition"))) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Win32_LogicalDiskToPartition"))) << names.join(' ').toStdString();
}

// The temporary root has an overlay at '/' and two ext4 mounts on 8:1 and 8:2. Traced for /a: 1000
// sectors read × 512 = 512000 bytes from 100 reads, and 100 written sectors give 51200.
// AvgDiskSecPerRead is the 200 ms spent reading over a base of 100 reads, and PercentIdleTime is
// 4000 − 500 busy = 3500. For /b, 4000 − 4294967280 wraps to 4016. In _Total, busy is 500 +
// 4294967280 modulo 2^32 = 484, and idle is 3500 + 4016 = 7516.
TEST(LogicalDiskCounters, RawCountersOfTheMountedDevices)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    for (const char *d : {"proc/self", "a", "b"})
        root.mkpath(QString::fromLatin1(d));
    WriteFileBytes(dir.filePath(QStringLiteral("proc/self/mountinfo")),
                   "1 0 0:50 / / rw - overlay overlay rw\n"
                   "2 1 8:1 / /a rw - ext4 /dev/sda1 rw\n"
                   "3 1 8:2 / /b rw - ext4 /dev/sda2 rw\n");
    // reads merged sectors ms writes merged sectors ms in-flight busy weighted
    WriteFileBytes(dir.filePath(QStringLiteral("proc/diskstats")),
                   "   8 0 sda 9 9 9 9 9 9 9 9 9 9 9\n"
                   "   8 1 sda1 100 0 1000 200 10 0 100 50 3 500 700\n"
                   "   8 2 sda2 1 0 8 4 2 0 16 6 0 4294967280 10\n");
    // The clock fixes Timestamp_PerfTime at 4000 for every row; the same value is each device's
    // time base.
    const TDiskClasses classes(dir.path(), [] { return quint64(4000); });
    ExpectRows(classes, {
        {"select Name, Timestamp_PerfTime, Frequency_PerfTime, DiskReadBytesPerSec, DiskReadsPerSec, "
         "DiskWriteBytesPerSec, DiskWritesPerSec, AvgDiskSecPerRead, AvgDiskSecPerRead_Base, AvgDiskSecPerWrite, "
         "AvgDiskSecPerWrite_Base, CurrentDiskQueueLength, PercentDiskTime, PercentDiskTime_Base, PercentIdleTime, "
         "PercentIdleTime_Base from Win32_PerfRawData_PerfDisk_LogicalDisk",
         {// The kernel keeps no counters for an overlay.
          "/|4000|1000|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
          "/a|4000|1000|512000|100|51200|10|200|100|50|10|3|500|4000|3500|4000",
          // A busy time close to the 32-bit wrap: idle time is the rest of the base, modulo 2^32.
          "/b|4000|1000|4096|1|8192|2|4|1|6|2|0|4294967280|4000|4016|4000",
          // The sums; busy and idle time against a base of the time of both devices.
          "_Total|4000|1000|516096|101|59392|12|204|101|56|12|3|484|8000|7516|8000"}},
        {"select Name from Win32_PerfRawData_PerfDisk_LogicalDisk where PercentDiskTime_Base is null", {"/"}},
    });
    // PercentFreeSpace is given in megabytes and equals FreeMegabytes; its base is the total size
    // shifted right by 20 bits.
    const WqlResult r = RunWqlText(classes, QStringLiteral(
        "select FreeMegabytes, PercentFreeSpace, PercentFreeSpace_Base from Win32_PerfRawData_PerfDisk_LogicalDisk where Name = '/a'"));
    ASSERT_EQ(r.rows.size(), 1);
    struct statvfs st{};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.filePath(QStringLiteral("a"))).constData(), &st), 0);
    EXPECT_EQ(r.rows.at(0).at(2).toUInt64(), quint64(st.f_blocks) * st.f_frsize >> 20);
    EXPECT_NEAR(double(r.rows.at(0).at(0).toUInt64()), double(st.f_bavail) * st.f_frsize / 1048576.0, 64.0);
    EXPECT_EQ(r.rows.at(0).at(0).toUInt64(), r.rows.at(0).at(1).toUInt64());
}

// The running machine's own class set must report its root as a fixed disk.
TEST(LogicalDiskClass, PartOfTheRunningSystemsClasses)
{
    ExpectRows(LinuxClasses(), {{"select Name, DriveType from Win32_LogicalDisk where Name = '/'", {"/|3"}}});
}

} // namespace
