// The program's WMI items over the disk classes, compared with what the system says.

#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/statvfs.h>

namespace {

// The mount points of local disk file systems as df lists them, one per device (the shortest).
QStringList LocalMountPoints()
{
    // Only device-backed local file system types are tested, so pseudo, overlay and network mounts
    // never get an item.
    static const QStringList types = {"ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs", "ntfs3", "f2fs"};
    // Keyed by device, so a device mounted at several places gives one entry: the one with the
    // shortest target.
    QMap<QString, QString> bySource;
    const QStringList lines = CommandOutput(QStringLiteral("df"), {QStringLiteral("--output=source,fstype,target")})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // mid(1) drops the header row that df prints before the data.
    for (const QString &line : lines.mid(1)) {
        const QString source = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        const QString type = line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
        const QString target = line.section(QLatin1Char(' '), 2, -1, QString::SectionSkipEmpty);
        // An item line cannot carry every character; such mounts are left out.
        if (!source.startsWith(QLatin1String("/dev/")) || !types.contains(type) || target.contains(QRegularExpression(QStringLiteral("[ ,\"'%]"))))
            continue;
        // Example: /dev/sda1 at /mnt/data and at /data keeps "/data", since 5 characters beat 9.
        if (!bySource.contains(source) || target.size() < bySource.value(source).size())
            bySource.insert(source, target);
    }
    QStringList out = bySource.values();
    // The root file system is always checked, even when df filtered it out, for instance by a type
    // missing from the list.
    if (!out.contains(QStringLiteral("/")))
        out << QStringLiteral("/");
    return out;
}

TEST(WmiDiskTest, LogicalDiskSizesMatchStatvfs)
{
    QTemporaryDir dir;
    const QStringList mounts = LocalMountPoints();
    QByteArray ini = "[items]\n";
    // One item per mount, named Disk0, Disk1 and so on. Each item selects the logical disk whose
    // Name is the mount point and shows size, free space and drive type, separated by single
    // spaces.
    for (int i = 0; i < mounts.size(); ++i)
        ini += QStringLiteral("WMI=text:Disk%1,query:Win32_LogicalDisk where Name = \"%2\",display:%Size% %FreeSpace% %DriveType%\n")
                   .arg(i).arg(mounts.at(i)).toUtf8();
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), ini);

    TProgramRun run(dir.path(), {QStringLiteral("-ini=t.ini")});
    // The block counts only once every Disk item has a value. On a timeout the generated ini and
    // the last block are printed.
    ASSERT_TRUE(run.WaitForBlock([&](const QStringList &b) {
        for (int i = 0; i < mounts.size(); ++i) {
            if (BlockValue(b, QStringLiteral("Disk%1").arg(i)).isEmpty())
                return false;
        }
        return true;
    }, 10000)) << ini.toStdString() << run.LastBlock().join('\n').toStdString();
    const QStringList block = run.LastBlock();
    for (int i = 0; i < mounts.size(); ++i) {
        SCOPED_TRACE(mounts.at(i).toStdString());
        const QStringList v = BlockValue(block, QStringLiteral("Disk%1").arg(i)).split(QLatin1Char(' '));
        ASSERT_EQ(v.size(), 3) << v.join(' ').toStdString();
        struct statvfs st{};
        ASSERT_EQ(::statvfs(QFile::encodeName(mounts.at(i)).constData(), &st), 0);
        // Size must equal f_blocks times f_frsize exactly. For example, 1000 blocks of 4096 bytes
        // is 4096000.
        EXPECT_EQ(v.at(0).toULongLong(), quint64(st.f_blocks) * st.f_frsize);
        // Other programs write while we look: free space moves a little.
        EXPECT_NEAR(v.at(1).toDouble(), double(st.f_bavail) * st.f_frsize, 256.0 * 1024 * 1024);
        // The Win32 DriveType values 3 (local disk) and 2 (removable) are both accepted.
        EXPECT_TRUE(v.at(2) == QLatin1String("3") || v.at(2) == QLatin1String("2")) << v.at(2).toStdString();
    }
    EXPECT_EQ(run.Stop(), 0);
}

} // namespace
