// The drive providers on the running machine, compared with df and /sys/block.

#include "ProviderTestHelpers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Each LOGICALDRIVES row is checked against df in bytes. Column 4 must equal df's size, column 9
// must lie within 256 MiB of its available space, and column 1 must equal its file system type.
TEST(DriveLive, SizesAgreeWithDf)
{
    TConfigItem item = MakeItem(QStringLiteral("LOGICALDRIVES"));
    item.Proc(&item);
    const QStringList drives = Column(item, 0);
    ASSERT_TRUE(drives.contains(QStringLiteral("/"))) << drives.join(QLatin1Char(' ')).toStdString();
    for (const TVarArray &row : item.RawData.RawValues) {
        const QString mount = row.at(0).toString();
        SCOPED_TRACE(mount.toStdString());
        const QStringList df = CommandOutput(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=size,avail,fstype"), mount})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The output must be a header line plus one data line; anything else means df did not
        // report exactly this mount.
        ASSERT_EQ(df.size(), 2);
        const QStringList f = df.at(1).simplified().split(QLatin1Char(' '));
        EXPECT_EQ(quint64(row.at(4).toDouble()), f.at(0).toULongLong());
        // Other programs write while we look.
        EXPECT_NEAR(row.at(9).toDouble(), f.at(1).toDouble(), 256.0 * 1024 * 1024);
        EXPECT_EQ(row.at(1).toString(), f.at(2));
    }
}

// The expected disks are the /sys/block entries that have a device entry. Both lists are sorted,
// so the provider's order is not compared. Column 13 must then equal lsblk's size of that disk in
// bytes.
TEST(DriveLive, DisksAgreeWithSysBlock)
{
    QStringList expected;
    const QDir block(QStringLiteral("/sys/block"));
    for (const QString &name : block.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo::exists(block.filePath(name + QStringLiteral("/device"))))
            expected << QStringLiteral("/dev/") + name;
    TConfigItem item = MakeItem(QStringLiteral("PHYSICALDRIVES"));
    item.Proc(&item);
    QStringList got = Column(item, 0);
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    for (const TVarArray &row : item.RawData.RawValues) {
        const QString size = CommandOutput(QStringLiteral("lsblk"), {QStringLiteral("-dbno"), QStringLiteral("SIZE"), row.at(0).toString()});
        EXPECT_EQ(row.at(13).toInt64(), size.trimmed().toLongLong()) << row.at(0).toString().toStdString();
    }
}

} // namespace
