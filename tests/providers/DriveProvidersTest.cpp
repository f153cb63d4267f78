/*
 * Tests the LOGICALDRIVES and PHYSICALDRIVES collectors, which fill a TConfigItem's RawData titles
 * and rows. CollectLogicalDrives reads through a TDriveReader over a root directory. It keeps
 * earlier counter samples in a TDiskIoList, which the caller passes in again on each call along
 * with the current time in milliseconds, so rates appear only from a later sample.
 * CollectPhysicalDrives takes either the drive fixture through TDriveReader or TableDisks, whose
 * fixed WQL tables are joined by associations. TimePercent and CounterDelta, which compute the
 * time percentages and the counter steps, are tested directly.
 */
#include "ProviderTestHelpers.h"

#include "providers/LogicalDrives.h"
#include "providers/PhysicalDrives.h"
#include "providers/WqlEngine.h"
#include "engine/EngineTestSupport.h"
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

// Options narrow the list. include keeps only listed mount points that exist, in mount order
// rather than option order; exclude drops the listed ones; and max keeps the first ones.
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
        // Only the names are checked, so the fresh io list and the time passed in play no part.
        CollectLogicalDrives(item, TDriveReader(DrivesRoot()), io, 5000);
        EXPECT_EQ(Column(item, 0).join(QLatin1Char(' ')), QLatin1String(c.drives));
    }
}

// For one drive, the 19 values hold the file system in column 1 and the volume name in 2. Total,
// used and free bytes sit in 4, 5 and 7, with their percentages in 6 and 8, and column 9 holds a
// space no larger than free. Columns 10 to 18 are rates and stay 0 on a first call.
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
    // Used is total minus free, and both percentages divide by total, so they sum to 100.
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
    // Only mountinfo is written here; each test writes proc/diskstats through Counters before
    // every sample.
    void SetUp() override
    {
        QDir(dir.path()).mkpath(QStringLiteral("proc/self"));
        Write(QStringLiteral("proc/self/mountinfo"), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    }
    // Truncating makes each sample replace the previous counters instead of adding to them.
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
        // Milliseconds spent writing stay at 100, and the merged counts and weighted time stay at
        // 0. The sda10 line carries huge values, so matching devices by name prefix would pick it
        // up for sda1 and corrupt every rate.
        Write(QStringLiteral("proc/diskstats"),
              QStringLiteral("   8 1 sda1 %1 0 %2 %3 %4 0 %5 100 %6 %7 0\n"
                             "   8 10 sda10 999999 0 999999 9 999999 0 999999 9 9 999999 0\n")
                  .arg(reads).arg(sectorsRead).arg(msReading).arg(writes).arg(sectorsWritten).arg(inFlight).arg(msBusy)
                  .toUtf8());
    }
    // Collects with the fixture's persistent io list at nowMs and returns columns 10 to 18 of the
    // single row as C-locale text. If no row comes back, the list is empty after the size check
    // fails.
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
    // The io list lives as long as the fixture, so each Rates call sees the samples stored by the
    // earlier ones.
    QTemporaryDir dir;
    TDiskIoList io;
};

// Traced at 14000, which is 4 s after the stored sample: 4000 more sectors × 512 / 4 = 512000
// bytes per second, and 400 more reads / 4 = 100 per second. The 400 written sectors give 51200
// bytes per second, and 2000 ms busy out of 4000 ms is 50 percent busy and 50 idle.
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
    Counters(500, 5000, 1000, 50, 500, 0, 0xFFFFFFFFull - 499);
    // This sample is taken only to store a busy count 500 below the 32-bit limit.
    Rates(20000);
    Counters(600, 5000, 1000, 50, 500, 0, 500);
    // From 0xFFFFFFFF − 499 to 500 is 1000 ms across the wrap, half of the 2000 ms interval, so
    // busy is 50 percent.
    EXPECT_EQ(Rates(22000).mid(7), (QStringList{"50", "50"}));
    // A busy time that did not move is 0 percent, not an error.
    Counters(600, 5000, 1000, 50, 500, 0, 500);
    // Three seconds with no change in busy time give 0 busy and 100 idle.
    const QStringList idle = Rates(25000);
    EXPECT_EQ(idle.mid(7), (QStringList{"0", "100"}));
}

// Two runs 3 s apart read the same fixture counters, so busy is 0 everywhere. Idle is 100 for
// every drive with counters but 0 for the overlay, whose base stays zero. The overlay coming first
// must not stop the drives after it from getting rates.
TEST(LogicalDrives, ADriveWithoutCountersLeavesTheOthersTheirRates)
{
    // The overlay at "/" comes first and has no counters: its time base never moves.
    TDiskIoList io;
    for (quint64 now : {5000, 8000}) {
        TConfigItem item = MakeItem(QStringLiteral("LOGICALDRIVES"));
        CollectLogicalDrives(item, TDriveReader(DrivesRoot()), io, now);
        EXPECT_EQ(Column(item, 0).join(QLatin1Char(' ')), QStringLiteral("/ /boot/efi /data /home /media/usb stick"));
        if (now == 8000) {
            EXPECT_EQ(Column(item, 17), (QStringList{"0", "0", "0", "0", "0"}));
            EXPECT_EQ(Column(item, 18), (QStringList{"0", "100", "100", "100", "100"}));
            EXPECT_EQ(Column(item, 16), (QStringList{"0", "0", "0", "2", "0"})) << "dm-0 has two requests in flight";
        }
    }
}

// TimePercent(counter, base) gives counter × 100 / base, rounded half to even. It returns 0 for a
// base of 0, 100 for a counter a little over its base, and 0 for a counter that stepped back. For
// example, 15 / 1000 is 1.5 percent, which rounds to 2, and 25 / 1000 is 2.5 percent, which also
// rounds to 2.
TEST(DiskCounters, TimePercent)
{
    struct Case
    {
        quint64 counter, base;
        double percent;
    } cases[] = {
        {0, 0, 0},            // a base that did not move
        {7, 0, 0},
        {1000, 2000, 50},
        {2001, 2000, 100},    // a little more than its base
        {0xFFFFFFF0, 2000, 0}, // a 32-bit counter that stepped back
        {5, 1000, 0},         // half to even
        {15, 1000, 2},
        {25, 1000, 2},
        {3000000000ull, 4000000000ull, 75},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimePercent(c.counter, c.base), c.percent) << c.counter << " / " << c.base;
}

// CounterDelta(current, previous): 10 after 4 is 6. 5 after 0xFFFFFFFE counts 2 up to 2^32 and 5
// more, giving 7. A current value below a previous value above 32 bits counts as a reset and gives
// 0.
TEST(DiskCounters, Deltas)
{
    EXPECT_EQ(CounterDelta(10, 4), 6u);
    EXPECT_EQ(CounterDelta(5, 0xFFFFFFFEull), 7u) << "32-bit wrap";
    EXPECT_EQ(CounterDelta(5, 0x1FFFFFFFFull), 0u) << "a 64-bit counter that went back was reset";
}

// The three fixture disks give rows of 15 values that match the titles. Sizes in the lists use
// decimal units, so partition 1 of 536870912 bytes reads 537MB. logical_disks writes each mounted
// file system with its partition number as 'mount #n : size', and partition_list writes each
// partition as 'n : mount size'; both are joined by '|'.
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
    // The sector size is kept as UInt16 and the size as Int64, so the types are checked as well as
    // the texts.
    EXPECT_EQ(sda.at(1).type(), VarType::UInt16);
    EXPECT_EQ(sda.at(13).type(), VarType::Int64);

    const TVarArray &usb = item.RawData.RawValues.at(1);
    EXPECT_EQ(usb.at(6).toString(), QStringLiteral("USB"));
    EXPECT_EQ(usb.at(7).toString(), QStringLiteral("/media/usb stick #0 : 16GB")) << "a file system on the whole disk";
    EXPECT_EQ(usb.at(8).toString(), QStringLiteral("Removable Media"));
    // The whole-disk file system stands in one partition of number 0.
    EXPECT_EQ(usb.at(11).toString(), QStringLiteral("0 : /media/usb stick 16GB"));
    EXPECT_EQ(usb.at(10).toString(), QStringLiteral("1"));

    const TVarArray &nvme = item.RawData.RawValues.at(2);
    EXPECT_EQ(nvme.at(7).toString(), QString()) << "its partition is hidden by the mount over /data";
    // A partition without a visible mount keeps its place with an empty mount name, hence the two
    // spaces.
    EXPECT_EQ(nvme.at(11).toString(), QStringLiteral("1 :  512GB"));
    EXPECT_EQ(nvme.at(5).toInt(), 2);
}

// Disk classes over fixed tables, with the associations linking the rows by a property.
class TableClass : public WqlClass
{
public:
    // A WqlClass over fixed rows; the values in each row follow the order of the property names.
    TableClass(QString name, QStringList props, TDataArray rows) : m_name(std::move(name)), m_props(std::move(props)), m_rows(std::move(rows)) {}
    QString name() const override { return m_name; }
    // Index, Size, BytesPerSector and Partitions are typed UInt32; every other property is a
    // String.
    QList<WqlProperty> properties() const override
    {
        QList<WqlProperty> out;
        for (const QString &p : m_props)
            out << WqlProperty{p, p == "Index" || p == "Size" || p == "BytesPerSector" || p == "Partitions" ? CimType::UInt32 : CimType::String};
        return out;
    }
    // The requested property list is ignored: each row is visited whole, in table order, until
    // visit returns false.
    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        for (const TVarArray &row : m_rows) {
            const Object o(row);
            if (!visit(o))
                break;
        }
    }

private:
    // Object holds a reference to its row, so it must not outlive the enumerate call that built
    // it.
    class Object : public WqlObject
    {
    public:
        explicit Object(const TVarArray &row) : m_row(row) {}
        Variant value(int property) const override { return m_row.at(property); }

    private:
        const TVarArray &m_row;
    };
    QString m_name;
    QStringList m_props;
    TDataArray m_rows;
};

class TableDisks : public WqlClassSet
{
public:
    // Drive 0 has two partitions of 600 and 400 bytes. Both logical disks, C: and D:, point at
    // partition 0, and partition 1 has none.
    TableDisks()
    {
        const Variant null = Variant::null();
        const QString drive0 = QStringLiteral("\\\\.\\PHYSICALDRIVE0");
        m_classes << std::make_shared<TableClass>(
            "Win32_DiskDrive",
            QStringList{"Name", "DeviceID", "BytesPerSector", "Index", "Partitions", "Size", "Caption", "Description",
                        "InterfaceType", "MediaType", "Model", "SerialNumber", "Status"},
            TDataArray{
                {drive0, drive0, Variant(quint32(512)), Variant(quint32(0)), Variant(quint32(2)), Variant(quint32(1000)),
                 "Disk 0", "Disk drive", null, "Fixed hard disk media", "M0", null, "OK"},
                // A sector size beyond 16 bits, a size that is not a number, no name: not reported.
                {"big", "big", Variant(quint32(70000)), Variant(quint32(1)), Variant(quint32(0)), Variant(quint32(1)),
                 "", "", "", "", "", "", ""},
                {"nosize", "nosize", Variant(quint32(512)), Variant(quint32(2)), Variant(quint32(0)), null, "", "", "", "", "", "", ""},
                {null, "anon", Variant(quint32(512)), Variant(quint32(3)), Variant(quint32(0)), Variant(quint32(1)), "", "", "", "", "", "", ""},
                {"Disk 4", "Disk 4", Variant(quint32(4096)), Variant(quint32(4)), Variant(quint32(0)), Variant(quint32(9)),
                 "", "", "", "", "", "", ""},
            });
        m_classes << std::make_shared<TableClass>(
            "Win32_DiskPartition", QStringList{"Name", "DeviceID", "Index", "Size", "Disk"},
            TDataArray{{"Disk #0, Partition #0", "Disk #0, Partition #0", Variant(quint32(0)), Variant(quint32(600)), drive0},
                       {"Disk #0, Partition #1", "Disk #0, Partition #1", Variant(quint32(1)), Variant(quint32(400)), drive0}});
        m_classes << std::make_shared<TableClass>("Win32_LogicalDisk", QStringList{"Name", "DeviceID", "Partition"},
                                                  TDataArray{{"C:", "C:", "Disk #0, Partition #0"}, {"D:", "D:", "Disk #0, Partition #0"}});
    }
    // Class lookup ignores case.
    const WqlClass *findClass(const QString &name) const override
    {
        for (const auto &c : m_classes)
            if (c->name().compare(name, Qt::CaseInsensitive) == 0)
                return c.get();
        return nullptr;
    }
    // The associations join rows by property position. A drive's DeviceID (index 1) matches a
    // partition's Disk (index 4), and a partition's Name (index 0) matches a logical disk's
    // Partition (index 2). Reordering a property list breaks these joins.
    QList<WqlAssociation> associations() const override
    {
        return {{"Win32_DiskDriveToDiskPartition", "Win32_DiskDrive", "Win32_DiskPartition",
                 [](const WqlObject &d, const WqlObject &p) { return d.value(1).toString() == p.value(4).toString(); }},
                {"Win32_LogicalDiskToPartition", "Win32_DiskPartition", "Win32_LogicalDisk",
                 [](const WqlObject &p, const WqlObject &l) { return p.value(0).toString() == l.value(2).toString(); }}};
    }

private:
    QList<std::shared_ptr<const WqlClass>> m_classes;
};

// Of the five table rows, two become drive rows, and the log must name each rejected row with the
// property at fault. Drive 0 has both logical disks on partition 0, so logical_disks lists C: and
// D: each as '#0 : 600B'. partition_list shows one mount for partition 0 and an empty one for
// partition 1.
TEST(PhysicalDrives, ReadThroughTheClassesAndTheirAssociations)
{
    TLogCapture log;
    TConfigItem item = MakeItem(QStringLiteral("PHYSICALDRIVES"));
    CollectPhysicalDrives(item, TableDisks());
    ASSERT_EQ(item.RawData.RawValues.size(), 2);
    QStringList texts;
    for (const Variant &v : item.RawData.RawValues.at(0))
        texts << v.toString();
    // The key keeps its backslashes on the way through the association query; null texts read "<empty>".
    EXPECT_EQ(texts, (QStringList{"\\\\.\\PHYSICALDRIVE0", "512", "Disk 0", "Disk drive", "\\\\.\\PHYSICALDRIVE0", "0",
                                  "<empty>", "C: #0 : 600B|D: #0 : 600B", "Fixed hard disk media", "M0", "2",
                                  "0 : D: 600B|1 :  400B", "<empty>", "1000", "OK"}));
    // Disk 4 has no partitions, so its partition_list is empty.
    EXPECT_EQ(Column(item, 0).value(1), QStringLiteral("Disk 4"));
    EXPECT_EQ(Column(item, 11).value(1), QString());
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("[PhysicalDrives.GetDiskDrives] big: BytesPerSector"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[PhysicalDrives.GetDiskDrives] nosize: Size"))) << text.toStdString();
}

} // namespace
