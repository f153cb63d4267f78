#include "providers/DiskClasses.h"
#include "providers/LinuxClasses.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/statvfs.h>

namespace {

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
        for (const Variant &v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString(QLocale::c()));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

struct QueryCase
{
    const char *query;
    QStringList rows;
};

void ExpectRows(const WqlClassSet &classes, std::initializer_list<QueryCase> cases)
{
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.query);
        const WqlResult r = RunWqlText(classes, QString::fromLatin1(c.query));
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(Rows(r), c.rows);
    }
}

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

TEST(LogicalDiskClass, SizesAreThoseOfStatvfs)
{
    const TDiskClasses classes(DrivesRoot());
    const WqlResult r = RunWqlText(classes, QStringLiteral("select Name, Size, FreeSpace, VolumeSerialNumber from Win32_LogicalDisk"));
    ASSERT_EQ(r.rows.size(), 5);
    for (const TVarArray &row : r.rows) {
        SCOPED_TRACE(row.at(0).toString().toStdString());
        struct statvfs st{};
        ASSERT_EQ(::statvfs(QFile::encodeName(DrivesRoot() + row.at(0).toString()).constData(), &st), 0);
        EXPECT_EQ(row.at(1).toUInt64(), quint64(st.f_blocks) * st.f_frsize);
        // Available to the user, not the free blocks with the root's reserve; others write meanwhile.
        EXPECT_NEAR(double(row.at(2).toUInt64()), double(st.f_bavail) * st.f_frsize, 64.0 * 1024 * 1024);
        EXPECT_EQ(row.at(3).toString(), QString::number(quint64(st.f_fsid), 16).toUpper());
    }
}

TEST(LogicalDiskClass, AMountThatCannotBeReadHasNullSizes)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("proc/self"));
    WriteFileBytes(dir.filePath(QStringLiteral("proc/self/mountinfo")),
                   "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /gone rw - ext4 /dev/sda2 rw\n");
    const TDiskClasses classes(dir.path());
    ExpectRows(classes, {
        {"select Name, Size, FreeSpace, VolumeName, FileSystem from Win32_LogicalDisk where Size is null",
         {"/gone|<null>|<null>|<null>|ext4"}},
    });
}

TEST(LogicalDiskClass, PartOfTheRunningSystemsClasses)
{
    ExpectRows(LinuxClasses(), {{"select Name, DriveType from Win32_LogicalDisk where Name = '/'", {"/|3"}}});
}

} // namespace
