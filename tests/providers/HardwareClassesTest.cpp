/*
 * Tests the WQL classes built over a Linux /proc and /sys tree. Each Make*Class function takes a
 * root folder; OneClass wraps the result so RunWqlText can find it by name; and Cells turns a
 * result column into text, with "<null>" for null values. Most tests read a prepared tree from
 * FixtureTree, and the ones that change files work on a TFixtureCopy or build a small tree of
 * their own in a temporary folder. Tests cover Win32_ComputerSystem, Win32_Processor (including
 * the load kept between queries and queries from two threads at once), Win32_BIOS, Win32_BaseBoard
 * and MSAcpi_ThermalZoneTemperature, plus a check of LinuxClasses against the running machine.
 */
#include "platform/CpuInfo.h"
#include "platform/CpuTopology.h"
#include "platform/FixtureTrees.h"
#include "platform/Identity.h"
#include "platform/OsRelease.h"
#include "platform/ThermalZones.h"
#include "providers/LinuxClassParts.h"
#include "providers/LinuxClasses.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSysInfo>
#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A class set of one class, as a query sees it.
class OneClass : public WqlClassSet
{
public:
    explicit OneClass(std::shared_ptr<const WqlClass> c) : m_class(std::move(c)) {}
    // The name match ignores case, and any other name gives nullptr, so a query against another
    // class finds nothing.
    const WqlClass *findClass(const QString &name) const override
    {
        return m_class->name().compare(name, Qt::CaseInsensitive) == 0 ? m_class.get() : nullptr;
    }
    QList<WqlAssociation> associations() const override { return {}; }
    QString className() const { return m_class->name(); }

private:
    std::shared_ptr<const WqlClass> m_class;
};

// The cells of column `name` of a result, as text ("<null>" for a null value).
QStringList Cells(const WqlResult &r, const QString &name)
{
    // If two columns share the name, the loop keeps the last match.
    int col = -1;
    for (int i = 0; i < r.columns.size(); ++i) {
        if (r.columns.at(i).name == name)
            col = i;
    }
    if (col < 0)
        return {QStringLiteral("<no column %1>").arg(name)};
    QStringList out;
    for (const TVarArray &row : r.rows)
        out << (row.at(col).isNull() ? QStringLiteral("<null>") : row.at(col).toString());
    return out;
}

// Each property of one query over one tree, against the cells expected.
struct PropertyCase
{
    const char *property;
    QStringList cells;
};

// One select * query serves all the cases. If the query fails, the ASSERT returns from this
// helper, and no property is checked.
void ExpectProperties(const WqlClassSet &classes, const QString &cls, const QList<PropertyCase> &cases)
{
    const WqlResult r = RunWqlText(classes, QStringLiteral("select * from ") + cls);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    for (const PropertyCase &c : cases)
        EXPECT_EQ(Cells(r, QString::fromLatin1(c.property)), c.cells) << cls.toStdString() << "." << c.property;
}

// This must match the text Cells writes for a null value, or null checks would never agree.
const QString kNull = QStringLiteral("<null>");

TEST(ComputerSystemClass, FactsOfTheTree)
{
    // The user-name function is given directly, so UserName does not depend on who runs the test.
    // The host names come from this machine, and SystemType from the running kernel, not from the
    // tree.
    const OneClass classes(MakeComputerSystemClass(FixtureTree("hw-server"), [] { return QStringLiteral("alice"); }));
    const THostNames names = HostNamesFrom(QSysInfo::machineHostName(), QString());
    const QString machine = RunningKernel().Machine;
    ExpectProperties(classes, "Win32_ComputerSystem", {
        {"Name", {names.NetBios}},
        {"Caption", {names.NetBios}},
        {"DNSHostName", {names.DnsHost}},
        {"Manufacturer", {"Dell Inc."}},
        {"Model", {"PowerEdge R740"}},
        {"SystemFamily", {"PowerEdge"}},
        {"SystemSKUNumber", {"SKU=NotProvided;ModelName=PowerEdge R740"}},
        {"NumberOfProcessors", {"2"}},
        {"NumberOfLogicalProcessors", {"8"}},
        {"TotalPhysicalMemory", {QString::number(16384000ULL * 1024)}},
        {"UserName", {"alice"}},
        {"SystemType", {machine == "x86_64" ? "x64-based PC" : machine == "aarch64" ? "ARM64-based PC" : kNull}},
        {"PrimaryOwnerName", {kNull}},
        {"Workgroup", {kNull}},
    });
}

TEST(ComputerSystemClass, MissingFactsAreNull)
{
    QTemporaryDir empty;
    // An empty folder has no DMI, cpu or meminfo files, and the user function returns an empty
    // string; every listed fact comes out null.
    const OneClass classes(MakeComputerSystemClass(empty.path(), [] { return QString(); }));
    ExpectProperties(classes, "Win32_ComputerSystem", {
        {"Manufacturer", {kNull}},
        {"Model", {kNull}},
        {"NumberOfProcessors", {kNull}},
        {"NumberOfLogicalProcessors", {kNull}},
        {"TotalPhysicalMemory", {kNull}},
        {"UserName", {kNull}},
    });

    // DMI files that hold only blanks or that cannot be read give null too; the rest stays.
    TFixtureCopy tree("hw-server");
    tree.Write("sys/class/dmi/id/sys_vendor", " \n");
    tree.remove("sys/class/dmi/id/product_name");
    tree.Write("proc/meminfo", "garbage\n");
    // Passing an empty function instead of a user-name function also gives a null UserName.
    const OneClass odd(MakeComputerSystemClass(tree.root(), {}));
    ExpectProperties(odd, "Win32_ComputerSystem", {
        {"Manufacturer", {kNull}},
        {"Model", {kNull}},
        {"SystemFamily", {"PowerEdge"}},
        {"TotalPhysicalMemory", {kNull}},
        {"UserName", {kNull}},
    });
}

TEST(HardwareClasses, TheRunningSystem)
{
    // Reads the topology of the machine the test runs on, so the expectations below follow that
    // machine rather than a fixture.
    TCpuTopology topology;
    ASSERT_TRUE(TCpuTopologyReader().Read(topology));
    const WqlResult r = RunWqlText(LinuxClasses(), QStringLiteral(
        "select NumberOfLogicalProcessors, UserName from Win32_ComputerSystem"));
    ASSERT_TRUE(r.error.isEmpty());
    EXPECT_EQ(Cells(r, "NumberOfLogicalProcessors"), QStringList{QString::number(topology.Online.size())});
    const QString user = SessionUserName();
    EXPECT_EQ(Cells(r, "UserName"), QStringList{user.isEmpty() ? kNull : user});

    // One processor object per package, their logical processors adding up to the machine's.
    const WqlResult cpus = RunWqlText(LinuxClasses(), QStringLiteral("select NumberOfLogicalProcessors, Name from Win32_Processor"));
    // Win32_Processor has exactly one row per physical package.
    ASSERT_EQ(cpus.rows.size(), topology.Packages);
    int logical = 0;
    for (const QString &n : Cells(cpus, "NumberOfLogicalProcessors"))
        logical += n.toInt();
    EXPECT_EQ(logical, topology.Online.size());
    EXPECT_EQ(Cells(cpus, "Name").value(0), ReadCpuTypeName());
}

} // namespace

namespace {

TEST(ProcessorClass, OneObjectPerPackage)
{
    // Each package in the tree has two cores and four threads. Caption and Architecture depend on
    // the running kernel, not the tree, so the expected values branch on it.
    const OneClass classes(MakeProcessorClass(FixtureTree("hw-server")));
    const QString machine = RunningKernel().Machine;
    // Package 1 of the tree has no cpufreq and no cache folders.
    ExpectProperties(classes, "Win32_Processor", {
        {"DeviceID", {"CPU0", "CPU1"}},
        {"Name", {"Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz", "Intel(R) Xeon(R) Gold 6140 CPU @ 2.30GHz"}},
        {"Manufacturer", {"GenuineIntel", "GenuineIntel"}},
        {"NumberOfCores", {"2", "2"}},
        {"NumberOfLogicalProcessors", {"4", "4"}},
        {"CurrentClockSpeed", {"2100", kNull}},
        {"MaxClockSpeed", {"3700", kNull}},
        // Two L2 caches of 1024 KiB, each shared by two threads; one L3 for all four.
        {"L2CacheSize", {"2048", kNull}},
        {"L3CacheSize", {"22528", kNull}},
        {"LoadPercentage", {"0", "0"}},
        {"ProcessorType", {"3", "3"}},
        {"Caption", machine == "x86_64" ? QStringList{"Intel64 Family 6 Model 85 Stepping 4", "Intel64 Family 6 Model 85 Stepping 4"}
                                        : QStringList{kNull, kNull}},
        {"Architecture", machine == "x86_64" ? QStringList{"9", "9"} : machine == "aarch64" ? QStringList{"12", "12"} : QStringList{kNull, kNull}},
    });
}

// /proc/stat of the hw-server tree with each processor at `busy` and `idle` ticks.
QByteArray StatOf(const QList<std::pair<quint64, quint64>> &perCpu)
{
    // Each processor line puts busy ticks in the user field and idle ticks in the idle field, and
    // the aggregate cpu line holds their sums. Eight processors at (1000, 1000) give "cpu  8000 0
    // 0 8000".
    quint64 busy = 0, idle = 0;
    QByteArray lines;
    for (int c = 0; c < perCpu.size(); ++c) {
        lines += QByteArray("cpu") + QByteArray::number(c) + ' ' + QByteArray::number(perCpu[c].first) + " 0 0 "
               + QByteArray::number(perCpu[c].second) + " 0 0 0 0 0 0\n";
        busy += perCpu[c].first;
        idle += perCpu[c].second;
    }
    return "cpu  " + QByteArray::number(busy) + " 0 0 " + QByteArray::number(idle) + " 0 0 0 0 0 0\n" + lines + "btime 1700000000\n";
}

TEST(ProcessorClass, LoadOfEachPackageSinceThePreviousQuery)
{
    TFixtureCopy tree("hw-server");
    const OneClass classes(MakeProcessorClass(tree.root()));
    const QString query = QStringLiteral("select LoadPercentage from Win32_Processor");
    const auto loads = [&] { return Cells(RunWqlText(classes, query), "LoadPercentage"); };
    // The first four processors get one pair and the last four the other; the expected loads treat
    // the first four as package 0.
    const auto cpus = [](quint64 busy0, quint64 idle0, quint64 busy1, quint64 idle1) {
        QList<std::pair<quint64, quint64>> v;
        for (int c = 0; c < 8; ++c)
            v.append(c < 4 ? std::pair{busy0, idle0} : std::pair{busy1, idle1});
        return v;
    };
    // Step two: package 0 went from 1000/1000 to 1075/1025 on each processor, which is 75 busy out
    // of 100 ticks, or 75%. Package 1 gained only idle ticks, which is 0%. Step three adds a
    // single tick per field, and its figures stay as they were. Step four is still measured from
    // step two: package 0 gained 25 busy and 75 idle, which is 25%, and package 1 gained 50 and
    // 50, which is 50%. Counters that fall give 0 and a new baseline, from which step six measures
    // 50 / 100.
    struct Step
    {
        const char *what;
        QList<std::pair<quint64, quint64>> stat;
        QStringList loads;
    } steps[] = {
        {"first query", cpus(1000, 1000, 1000, 1000), {"0", "0"}},
        {"package 0 busy three quarters", cpus(1075, 1025, 1000, 1100), {"75", "0"}},
        {"moments later: the figures stand", cpus(1076, 1026, 1001, 1101), {"75", "0"}},
        {"the window that went on", cpus(1100, 1100, 1050, 1150), {"25", "50"}},
        {"counters that stepped back", cpus(10, 10, 1050, 1150), {"0", "50"}},
        {"from there", cpus(60, 60, 1150, 1250), {"50", "50"}},
    };
    for (const Step &s : steps) {
        tree.Write("proc/stat", StatOf(s.stat));
        EXPECT_EQ(loads(), s.loads) << s.what;
    }

    // Another instance keeps a baseline of its own.
    const OneClass other(MakeProcessorClass(tree.root()));
    EXPECT_EQ(Cells(RunWqlText(other, query), "LoadPercentage"), (QStringList{"0", "0"}));

    // A processor gone offline: the package is measured on the others.
    QList<std::pair<quint64, quint64>> gone = cpus(160, 60, 1200, 1300);
    QByteArray stat = StatOf(gone);
    stat.replace("cpu7 1200 0 0 1300 0 0 0 0 0 0\n", "");
    tree.Write("proc/stat", stat);
    EXPECT_EQ(loads(), (QStringList{"100", "50"}));
}

TEST(ProcessorClass, OddTreesGiveNullsOrNoObjects)
{
    QTemporaryDir empty;
    const OneClass none(MakeProcessorClass(empty.path()));
    // A tree without topology gives no rows and no error.
    const WqlResult r = RunWqlText(none, QStringLiteral("select * from Win32_Processor"));
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_TRUE(r.rows.isEmpty());

    // Topology without cpuinfo or stat: the objects stay, with null names and a load of 0.
    TFixtureCopy tree("hw-server");
    tree.remove("proc/cpuinfo");
    // Unreadable stat gives a load of 0 rather than null, and the unparsable clock of cpu0 leads
    // to the fallback noted below.
    tree.Write("proc/stat", "garbage\n");
    tree.Write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "fast\n");
    const OneClass odd(MakeProcessorClass(tree.root()));
    ExpectProperties(odd, "Win32_Processor", {
        {"DeviceID", {"CPU0", "CPU1"}},
        {"Name", {kNull, kNull}},
        {"Caption", {kNull, kNull}},
        {"LoadPercentage", {"0", "0"}},
        // The package's next processor with a clock stands in.
        {"CurrentClockSpeed", {"1000", kNull}},
    });
}

} // namespace

namespace {

// The collector and the main thread query one class set at once: the kept baselines are
// shared under their locks, each query's facts are its own.
TEST(HardwareClassThreads, QueriesFromTwoThreadsAtOnce)
{
    // The fixture tree never changes, so every query in both threads must see two packages at load
    // 0. Failures are counted in an atomic because both threads update the count.
    const OneClass classes(MakeProcessorClass(FixtureTree("hw-server")));
    std::atomic<int> bad{0};
    const auto run = [&] {
        for (int i = 0; i < 200; ++i) {
            const WqlResult r = RunWqlText(classes, QStringLiteral("select DeviceID, LoadPercentage, Name from Win32_Processor"));
            if (!r.error.isEmpty() || r.rows.size() != 2 || Cells(r, "LoadPercentage") != QStringList{"0", "0"})
                ++bad;
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace

namespace {

TEST(FirmwareClasses, FactsOfTheTree)
{
    const QString root = FixtureTree("hw-server");
    const OneClass bios(MakeBiosClass(root));
    // ReleaseDate becomes yyyymmddHHMMSS.ffffff+000 from the tree's date, and Name repeats
    // SMBIOSBIOSVersion.
    ExpectProperties(bios, "Win32_BIOS", {
        {"Manufacturer", {"Dell Inc."}},
        {"SMBIOSBIOSVersion", {"2.12.2"}},
        {"Name", {"2.12.2"}},
        {"ReleaseDate", {"20210709000000.000000+000"}},
        {"SystemBiosMajorVersion", {"2"}},
        {"SystemBiosMinorVersion", {"12"}},
        // Absent from the tree, as a file readable by root only is to others.
        {"SerialNumber", {kNull}},
        {"EmbeddedControllerMajorVersion", {kNull}},
        {"Version", {kNull}},
    });
    const OneClass board(MakeBaseBoardClass(root));
    ExpectProperties(board, "Win32_BaseBoard", {
        {"Manufacturer", {"Dell Inc."}},
        {"Product", {"0WGD1"}},
        {"Version", {"A09"}},
        {"SerialNumber", {kNull}},
    });
}

TEST(FirmwareClasses, OddFieldsAreNull)
{
    // Only an mm/dd/yyyy date with a valid month and day and a four-digit year is accepted, with
    // or without a trailing line end. ISO order, 13/40, a two-digit year and a blank all give
    // null. A minor version of 300 and a major version of v2 give null too, while an embedded
    // controller release of 1.7 gives a minor version of 7.
    struct Case
    {
        const char *file;
        QByteArray content;
        const char *cls;
        const char *property;
        QStringList cells;
    } cases[] = {
        {"bios_date", "2021-07-09\n", "Win32_BIOS", "ReleaseDate", {kNull}},
        {"bios_date", "13/40/2021\n", "Win32_BIOS", "ReleaseDate", {kNull}},
        {"bios_date", "07/09/21\n", "Win32_BIOS", "ReleaseDate", {kNull}},
        {"bios_date", "\n", "Win32_BIOS", "ReleaseDate", {kNull}},
        {"bios_date", "12/31/1999", "Win32_BIOS", "ReleaseDate", {"19991231000000.000000+000"}},
        {"bios_release", "2.300\n", "Win32_BIOS", "SystemBiosMinorVersion", {kNull}},
        {"bios_release", "v2\n", "Win32_BIOS", "SystemBiosMajorVersion", {kNull}},
        {"ec_firmware_release", "1.7\n", "Win32_BIOS", "EmbeddedControllerMinorVersion", {"7"}},
        {"bios_vendor", "\xff\xfe garbage\n", "Win32_BIOS", "Manufacturer", {QString::fromUtf8("\xff\xfe garbage")}},
        {"board_name", "   \n", "Win32_BaseBoard", "Product", {kNull}},
        {"board_serial", "ABC123 \n", "Win32_BaseBoard", "SerialNumber", {"ABC123"}},
    };
    for (const Case &c : cases) {
        // The tree's DMI folder alone, with the one file changed.
        QTemporaryDir tree;
        const QString dmi = QStringLiteral("/sys/class/dmi/id");
        QDir(tree.path()).mkpath(dmi.mid(1));
        // Copies only the files of the fixture's DMI folder, so the other classes' files are
        // absent and only the one file under test differs from the fixture.
        std::filesystem::copy((FixtureTree("hw-server") + dmi).toStdString(), (tree.path() + dmi).toStdString());
        WriteFileBytes(tree.path() + dmi + QLatin1Char('/') + c.file, c.content);
        // c.cls is a plain char pointer, so comparing through string_view compares the text rather
        // than the pointers.
        const OneClass classes(std::string_view(c.cls) == "Win32_BIOS" ? MakeBiosClass(tree.path()) : MakeBaseBoardClass(tree.path()));
        const WqlResult r = RunWqlText(classes, QStringLiteral("select %1 from %2").arg(c.property, c.cls));
        EXPECT_EQ(Cells(r, c.property), c.cells) << c.file << ": " << c.content.constData();
    }
}

TEST(FirmwareClasses, NoTableNoObjects)
{
    // An empty table folder: one object of nulls. No folder: no object at all.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("sys/class/dmi/id"));
    QTemporaryDir none;
    struct Case
    {
        QString root;
        qsizetype rows;
    } cases[] = {{dir.path(), 1}, {none.path(), 0}, {FixtureTree("arm"), 0}};
    for (const Case &c : cases) {
        for (const auto &make : {MakeBiosClass, MakeBaseBoardClass}) {
            const OneClass classes(make(c.root));
            const WqlResult r = RunWqlText(classes, QStringLiteral("select * from ") + classes.className());
            EXPECT_TRUE(r.error.isEmpty());
            EXPECT_EQ(r.rows.size(), c.rows) << c.root.toStdString();
            for (const TVarArray &row : r.rows) {
                for (const Variant &v : row)
                    EXPECT_TRUE(v.isNull());
            }
        }
    }
}

} // namespace

namespace {

TEST(ThermalZoneClass, ZonesOfTheTree)
{
    // The third zone has no readable figures, so its cells are all null rather than the zone being
    // dropped.
    const OneClass classes(MakeThermalZoneClass(FixtureTree("hw-server")));
    // 27.8 °C is 3009.5 tenths of a kelvin, -5 °C 2681.5: both round up. The cooling device
    // beside the zones is no zone.
    ExpectProperties(classes, "MSAcpi_ThermalZoneTemperature", {
        {"InstanceName", {"acpitz_0", "x86_pkg_temp_1", "iwlwifi_1_2"}},
        {"CurrentTemperature", {"3010", "2682", kNull}},
        {"CriticalTripPoint", {"3782", kNull, kNull}},
        {"PassiveTripPoint", {"3682", "2732", kNull}},
        {"Active", {"True", "False", kNull}},
    });
}

TEST(ThermalZoneClass, TenthsOfKelvinFromMillidegrees)
{
    // The result is (milli + 273150) / 100, rounded half up. 0 gives 2731.5, which becomes 2732.
    // 429496456399 gives 4294967295.49, which becomes 4294967295, the largest uint32. One more
    // millidegree rounds past uint32, so the result is null. Below -273150, the largest qint64 and
    // a missing reading are also null.
    struct Case
    {
        std::optional<qint64> milli;
        const char *tenths;
    } cases[] = {
        {0, "2732"},            // 273.15 K
        {-5000, "2682"},
        {-273150, "0"},
        {-273151, nullptr},     // below absolute zero: no reading
        {99999, "3731"},        // 3731.49
        {100000, "3732"},       // 3731.5 rounds up
        {429496456399, "4294967295"},
        {429496456400, nullptr}, // past uint32
        {std::numeric_limits<qint64>::max(), nullptr},
        {std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        const Variant v = TenthsOfKelvin(c.milli);
        if (!c.tenths) {
            // value_or(-1) only labels the failure message; the missing reading prints as -1.
            EXPECT_TRUE(v.isNull()) << c.milli.value_or(-1);
        } else {
            EXPECT_EQ(v.type(), VarType::UInt32);
            EXPECT_EQ(v.toString(), QString::fromLatin1(c.tenths)) << *c.milli;
        }
    }
}

TEST(ThermalZoneClass, OddZoneFiles)
{
    // 45000 with blanks around it is trimmed: (45000 + 273150) / 100 = 3181.5, which becomes 3182.
    // A decimal figure, a blank and a reading below absolute zero give null, and mode on gives a
    // null Active. An empty type falls back to the folder name, and in this tree a trip point
    // whose temperature is not a number, or whose type is no longer critical, leaves
    // CriticalTripPoint null.
    struct Case
    {
        const char *file;
        QByteArray content;
        const char *property;
        const char *cell;
    } cases[] = {
        {"temp", " 45000 \n", "CurrentTemperature", "3182"},
        {"temp", "45.5\n", "CurrentTemperature", nullptr},
        {"temp", "\n", "CurrentTemperature", nullptr},
        {"temp", "-999999\n", "CurrentTemperature", nullptr},
        {"mode", "on\n", "Active", nullptr},
        {"type", "", "InstanceName", "thermal_zone0"},
        {"trip_point_0_temp", "hot\n", "CriticalTripPoint", nullptr},
        {"trip_point_0_type", "hot\n", "CriticalTripPoint", nullptr},
    };
    for (const Case &c : cases) {
        QTemporaryDir tree;
        const QString zone = tree.path() + QStringLiteral("/sys/class/thermal/thermal_zone0");
        QDir().mkpath(zone);
        // The copy holds only thermal_zone0, so each result has exactly one row.
        std::filesystem::copy((FixtureTree("hw-server") + "/sys/class/thermal/thermal_zone0").toStdString(), zone.toStdString());
        WriteFileBytes(zone + QLatin1Char('/') + c.file, c.content);
        const OneClass classes(MakeThermalZoneClass(tree.path()));
        const WqlResult r = RunWqlText(classes, QStringLiteral("select %1 from MSAcpi_ThermalZoneTemperature").arg(c.property));
        EXPECT_EQ(Cells(r, c.property), QStringList{c.cell ? QString::fromLatin1(c.cell) : kNull}) << c.file << ": " << c.content.constData();
    }

    // No thermal folder, or zones numbered out of order with other entries beside them.
    QTemporaryDir none;
    EXPECT_TRUE(ListThermalZones(none.path()).isEmpty());
    QTemporaryDir some;
    for (const char *d : {"thermal_zone10", "thermal_zone2", "thermal_zoneX", "cooling_device0", "thermal_zone"})
        QDir().mkpath(some.path() + QStringLiteral("/sys/class/thermal/") + d);
    // Zones come back sorted by their number, so 2 comes before 10. Names without a number after
    // thermal_zone, and entries such as cooling_device0, are skipped.
    EXPECT_EQ(ListThermalZones(some.path()), (QList<int>{2, 10}));
}

} // namespace
