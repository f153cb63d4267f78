#include "ProviderTestHelpers.h"

#include "providers/LogicalDrives.h"
#include "providers/PhysicalDrives.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace {

QString DrivesRoot()
{
    return FixturePath(QStringLiteral("platform/drives-basic"));
}

TEST(LogicalDrives, RowsIncludeExcludeAndMax)
{
    struct Case
    {
        std::initializer_list<std::pair<const char *, Variant>> options;
        const char *drives;
    };
    const Case cases[] = {
        {{}, "/ /boot/efi /data /home /media/usb stick"},
        {{{"include", "/home /data /nope"}}, "/data /home"},
        {{{"exclude", "/ /boot/efi"}}, "/data /home /media/usb stick"},
        {{{"max", "2"}}, "/ /boot/efi"},
        {{{"drive-size", "1"}, {"include", "/home /gone"}}, "/home"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.drives);
        TConfigItem item = MakeItem(QStringLiteral("LOGICALDRIVES"), c.options);
        TDiskIoList io;
        CollectLogicalDrives(item, TDriveReader(DrivesRoot()), io, 5000);
        EXPECT_EQ(Column(item, 0).join(QLatin1Char(' ')), QLatin1String(c.drives));
    }
}

TEST(LogicalDrives, ValuesOfOneDrive)
{
    TConfigItem item = MakeItem(QStringLiteral("LOGICALDRIVES"), {{"include", "/data"}});
    TDiskIoList io;
    CollectLogicalDrives(item, TDriveReader(DrivesRoot()), io, 5000);
    ASSERT_EQ(item.RawData.Titles.size(), 19);
    EXPECT_EQ(item.RawData.Titles.at(1), QStringLiteral("file system"));
    ASSERT_EQ(item.RawData.RawValues.size(), 1);
    const TVarArray &r = item.RawData.RawValues.at(0);
    ASSERT_EQ(r.size(), 19);
    EXPECT_EQ(r.at(1).toString(), QStringLiteral("ext4"));
    EXPECT_EQ(r.at(2).toString(), QStringLiteral("scratch space"));
    const double total = r.at(4).toDouble(), used = r.at(5).toDouble(), free = r.at(7).toDouble();
    EXPECT_GT(total, 0);
    EXPECT_DOUBLE_EQ(used, total - free);
    EXPECT_DOUBLE_EQ(r.at(6).toDouble(), used * 100 / total);
    EXPECT_DOUBLE_EQ(r.at(8).toDouble(), free * 100 / total);
    EXPECT_LE(r.at(9).toDouble(), free);
    for (int i = 10; i < 19; ++i)
        EXPECT_EQ(r.at(i).toDouble(), 0.0) << "no rates on the first run: value " << i + 1;
}

// A root whose "/" is one ext4 file system on 8:1, with counters rewritten per sample.
class DiskRates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkpath(QStringLiteral("proc/self"));
        Write(QStringLiteral("proc/self/mountinfo"), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    }
    void Write(const QString &rel, const QByteArray &data)
    {
        QFile f(dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    // reads sectors msReading writes sectors msWriting inFlight msBusy
    void Counters(quint64 reads, quint64 sectorsRead, quint64 msReading, quint64 writes, quint64 sectorsWritten,
                  quint64 inFlight, quint64 msBusy)
    {
        Write(QStringLiteral("proc/diskstats"),
              QStringLiteral("   8 1 sda1 %1 0 %2 %3 %4 0 %5 100 %6 %7 0\n"
                             "   8 10 sda10 999999 0 999999 9 999999 0 999999 9 9 999999 0\n")
                  .arg(reads).arg(sectorsRead).arg(msReading).arg(writes).arg(sectorsWritten).arg(inFlight).arg(msBusy)
                  .toUtf8());
    }
    QStringList Rates(quint64 nowMs)
    {
        TConfigItem item = MakeItem(QStringLiteral("LOGICALDRIVES"));
        CollectLogicalDrives(item, TDriveReader(dir.path()), io, nowMs);
        EXPECT_EQ(item.RawData.RawValues.size(), 1);
        QStringList out;
        for (int i = 10; i < 19 && !item.RawData.RawValues.isEmpty(); ++i)
            out << item.RawData.RawValues.at(0).at(i).toString(QLocale::c());
        return out;
    }
    QTemporaryDir dir;
    TDiskIoList io;
};

TEST_F(DiskRates, RatesFromTheExactDeviceEveryTwoSeconds)
{
    Counters(100, 1000, 200, 10, 100, 3, 500);
    EXPECT_EQ(Rates(10000), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    // 1.5 seconds later the entry keeps its previous sample.
    Counters(140, 1400, 220, 30, 300, 1, 900);
    EXPECT_EQ(Rates(11500), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    // 4 seconds after the first sample: rates over 4 s, of sda1 and not of sda10.
    Counters(500, 5000, 1000, 50, 500, 2, 2500);
    EXPECT_EQ(Rates(14000), (QStringList{"512000", "100", "51200", "10", "0.002", "0.002", "2", "50", "50"}));
    // The busy-time counter is a 32-bit millisecond count: its wrap is a small step forward.
    io.Sample({}, 0);
    Counters(500, 5000, 1000, 50, 500, 0, 0xFFFFFFFFull - 499);
    Rates(20000);
    Counters(600, 5000, 1000, 50, 500, 0, 500);
    EXPECT_EQ(Rates(22000).mid(7), (QStringList{"50", "50"}));
    // A busy time that did not move is 0 percent, not an error.
    Counters(600, 5000, 1000, 50, 500, 0, 500);
    const QStringList idle = Rates(25000);
    EXPECT_EQ(idle.mid(7), (QStringList{"0", "100"}));
}

TEST(DiskCounters, Deltas)
{
    EXPECT_EQ(CounterDelta(10, 4), 6u);
    EXPECT_EQ(CounterDelta(5, 0xFFFFFFFEull), 7u) << "32-bit wrap";
    EXPECT_EQ(CounterDelta(5, 0x1FFFFFFFFull), 0u) << "a 64-bit counter that went back was reset";
}

TEST(PhysicalDrives, DisksWithPartitionsAndMounts)
{
    TConfigItem item = MakeItem(QStringLiteral("PHYSICALDRIVES"));
    CollectPhysicalDrives(item, TDriveReader(DrivesRoot()));
    EXPECT_EQ(item.RawData.Titles,
              (QStringList{"name", "bytespersector", "caption", "description", "deviceid", "index", "interface_type",
                           "logical_disks", "media_type", "model", "num_partitions", "partition_list", "serial_number",
                           "size", "status"}));
    ASSERT_EQ(item.RawData.RawValues.size(), 3);
    const TVarArray &sda = item.RawData.RawValues.at(0);
    ASSERT_EQ(sda.size(), 15);
    QStringList texts;
    for (const Variant &v : sda)
        texts << v.toString();
    EXPECT_EQ(texts, (QStringList{"/dev/sda", "512", "Samsung SSD 860", "Disk drive", "/dev/sda", "0", "IDE",
                                  "/boot/efi #1 : 537MB|/home #2 : 512GB|/data #3 : 102GB", "Fixed hard disk media", "Samsung SSD 860",
                                  "3", "1 : /boot/efi 537MB|2 : /home 512GB|3 : /data 102GB", "S3Z1NB0K123456",
                                  "1000204886016", "OK"}));
    EXPECT_EQ(sda.at(1).type(), VarType::UInt16);
    EXPECT_EQ(sda.at(13).type(), VarType::Int64);

    const TVarArray &usb = item.RawData.RawValues.at(1);
    EXPECT_EQ(usb.at(6).toString(), QStringLiteral("USB"));
    EXPECT_EQ(usb.at(7).toString(), QStringLiteral("/media/usb stick #0 : 16GB")) << "a file system on the whole disk";
    EXPECT_EQ(usb.at(8).toString(), QStringLiteral("Removable Media"));
    EXPECT_EQ(usb.at(11).toString(), QString());

    const TVarArray &nvme = item.RawData.RawValues.at(2);
    EXPECT_EQ(nvme.at(7).toString(), QString()) << "its partition is hidden by the mount over /data";
    EXPECT_EQ(nvme.at(11).toString(), QStringLiteral("1 :  512GB"));
    EXPECT_EQ(nvme.at(5).toInt(), 2);
}

} // namespace
