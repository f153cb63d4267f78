/*
 * Tests the WQL classes built over a Linux tree: Win32_OperatingSystem from fixture files and the
 * running kernel, Win32_Process from a process table read over the same root, and class-name
 * matching. Queries run as text through RunWqlText, and Cells picks one column by name to compare
 * as text. OsFixture pins the current time through a clock function so LocalDateTime is
 * predictable. ProcFixture sets a 4096-byte page for statm figures, and one test builds its own
 * tree to vary the boot time.
 */
#include "FakeProcTree.h"
#include "platform/OsRelease.h"
#include "providers/CimDateTime.h"
#include "providers/LinuxClasses.h"
#include "providers/ProcessTable.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QString Cpu2Root()
{
    return FixturePath(QStringLiteral("platform/cpu2"));
}

// The cells of column `name` of a result, as text ("<null>" for a null value).
QStringList Cells(const WqlResult &r, const QString &name)
{
    int col = -1;
    for (int i = 0; i < r.columns.size(); ++i) {
        if (r.columns.at(i).name == name)
            col = i;
    }
    QStringList out;
    if (col < 0)
        return {QStringLiteral("<no column %1>").arg(name)};
    for (const TVarArray &row : r.rows)
        out << (row.at(col).isNull() ? QStringLiteral("<null>") : row.at(col).toString());
    return out;
}

struct OsFixture
{
    // processes and now are declared before classes, so both are set when classes is built. The
    // lambda captures this and returns now as it stands when called.
    TProcessTable processes{TProcessReader(Cpu2Root())};
    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 120)).toLocalTime();
    TLinuxClasses classes{Cpu2Root(), processes, [this] { return now; }};
};

TEST(OperatingSystemClass, FactsOfTheTree)
{
    OsFixture f;
    const WqlResult r = RunWqlText(f.classes, QStringLiteral("select * from Win32_OperatingSystem"));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.rows.size(), 1);

    const TKernelVersion kernel = RunningKernel();
    // The fixture's boot time is 1700000000 seconds UTC, shown in local time and built with the
    // same call as the LocalDateTime expectation.
    const QString boot = CimDateTimeText(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC).toLocalTime(), 0);
    EXPECT_EQ(Cells(r, "Caption"), QStringList{"Debian GNU/Linux 12 (bookworm)"});
    EXPECT_EQ(Cells(r, "Version"), QStringList{kernel.Release});
    EXPECT_EQ(Cells(r, "OSArchitecture"), QStringList{ArchitectureText(kernel.Machine)});
    EXPECT_EQ(Cells(r, "LastBootUpTime"), QStringList{boot});
    EXPECT_EQ(Cells(r, "LocalDateTime"), QStringList{CimDateTimeText(f.now, 0)});
    // meminfo: MemTotal 16777216 kB, MemAvailable 6291456 kB.
    EXPECT_EQ(Cells(r, "TotalVisibleMemorySize"), QStringList{"16777216"});
    EXPECT_EQ(Cells(r, "FreePhysicalMemory"), QStringList{"6291456"});
    // The tree holds the processes 1, 42 and 1000.
    EXPECT_EQ(Cells(r, "NumberOfProcesses"), QStringList{"3"});
    EXPECT_NE(Cells(r, "CSName"), QStringList{"<null>"});
    // Properties with no Linux source are present as columns but hold null.
    for (const char *none : {"WindowsDirectory", "SystemDirectory", "SerialNumber", "RegisteredUser", "CSDVersion"})
        EXPECT_EQ(Cells(r, none), QStringList{"<null>"}) << none;

    // The types the class declares travel with the columns.
    for (const WqlColumn &c : r.columns) {
        if (c.name == "LastBootUpTime" || c.name == "InstallDate" || c.name == "LocalDateTime") {
            EXPECT_EQ(c.cimType, CimType::DateTime) << c.name.toStdString();
        } else if (c.name == "NumberOfProcesses") {
            EXPECT_EQ(c.cimType, CimType::UInt32);
        }
    }
}

// An empty directory has no proc files, so figures read from them are null rather than an error.
// NumberOfProcesses counts zero, and LocalDateTime still comes from the clock as a 25-character
// CIM text.
TEST(OperatingSystemClass, AnEmptyTreeGivesNullsNotErrors)
{
    QTemporaryDir dir;
    TProcessTable processes{TProcessReader(dir.path())};
    const TLinuxClasses classes(dir.path(), processes);
    const WqlResult r = RunWqlText(classes, QStringLiteral(
        "select LastBootUpTime, TotalVisibleMemorySize, FreePhysicalMemory, NumberOfProcesses, LocalDateTime from Win32_OperatingSystem"));
    ASSERT_TRUE(r.error.isEmpty());
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(Cells(r, "LastBootUpTime"), QStringList{"<null>"});
    EXPECT_EQ(Cells(r, "TotalVisibleMemorySize"), QStringList{"<null>"});
    EXPECT_EQ(Cells(r, "FreePhysicalMemory"), QStringList{"<null>"});
    EXPECT_EQ(Cells(r, "NumberOfProcesses"), QStringList{"0"});
    EXPECT_EQ(Cells(r, "LocalDateTime").value(0).size(), 25);
}

TEST(LinuxClassSet, NamesIgnoreCaseAndUnknownClassesAreInvalid)
{
    OsFixture f;
    // Keywords, class name and column differ in case from the declaration, yet the result column
    // keeps the declared name Caption.
    const WqlResult r = RunWqlText(f.classes, QStringLiteral("SELECT caption FROM win32_operatingsystem WHERE caption LIKE '%bookworm%'"));
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(Cells(r, "Caption"), QStringList{"Debian GNU/Linux 12 (bookworm)"});
    EXPECT_EQ(RunWqlText(f.classes, QStringLiteral("select * from Win32_NoSuchThing")).error, QString::fromLatin1(kWqlInvalidClass));
}

struct ProcFixture
{
    // The fixture's statm files count pages of 4 KiB.
    TProcessTable processes{TProcessReader(FixturePath(QStringLiteral("platform/proc-basic")), 4096)};
    TLinuxClasses classes{FixturePath(QStringLiteral("platform/proc-basic")), processes};
};

TEST(ProcessClass, OneObjectPerProcessWithTheReadersFacts)
{
    // The proc-basic tree holds processes 1, 2, 42, 77, 100 and 300, where 2 is a kernel thread.
    ProcFixture f;
    const WqlResult r = RunWqlText(f.classes, QStringLiteral(
        "select ProcessId, ParentProcessId, ThreadCount, PageFaults, WorkingSetSize, UserModeTime, Handle from Win32_Process"));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // 77 ended before its stat could be read: no object.
    EXPECT_EQ(Cells(r, "ProcessId"), (QStringList{"1", "2", "42", "100", "300"}));
    EXPECT_EQ(Cells(r, "Handle"), (QStringList{"1", "2", "42", "100", "300"}));
    EXPECT_EQ(Cells(r, "ParentProcessId"), (QStringList{"0", "0", "1", "1", "1"}));
    EXPECT_EQ(Cells(r, "ThreadCount"), (QStringList{"1", "1", "3", "40", "2"}));
    // Minor plus major faults.
    EXPECT_EQ(Cells(r, "PageFaults"), (QStringList{"9300", "0", "1520", "1000000", "10"}));
    // The kernel thread has no memory of its own.
    EXPECT_EQ(Cells(r, "WorkingSetSize").value(1), QStringLiteral("<null>"));
    // 512 resident pages of 4096 bytes give 2097152 bytes.
    EXPECT_EQ(Cells(r, "WorkingSetSize").value(2), QString::number(512 * 4096));
    const quint64 hz = quint64(::sysconf(_SC_CLK_TCK));
    // 150 clock ticks become 100-nanosecond units as ticks × 10000000 / hz; at hz 100 that is
    // 15000000.
    EXPECT_EQ(Cells(r, "UserModeTime").value(0), QString::number(150 * 10'000'000ULL / hz));
}

TEST(ProcessClass, ConditionsOnNamesAndParents)
{
    ProcFixture f;
    // The cases cover equality, like with %, and with not, and is null, which matches only the
    // kernel thread's missing WorkingSetSize.
    struct Case
    {
        const char *query;
        QStringList pids;
    } cases[] = {
        {"select ProcessId from Win32_Process where ParentProcessId = 1", {"42", "100", "300"}},
        {"select ProcessId from Win32_Process where Name like '%work%'", {"300"}},
        {"select ProcessId from Win32_Process where ThreadCount > 2 and not ProcessId = 100", {"42"}},
        {"select ProcessId from Win32_Process where WorkingSetSize is null", {"2"}},
    };
    for (const Case &c : cases) {
        const WqlResult r = RunWqlText(f.classes, QString::fromLatin1(c.query));
        EXPECT_TRUE(r.error.isEmpty()) << c.query;
        EXPECT_EQ(Cells(r, "ProcessId"), c.pids) << c.query;
    }
}

TEST(ProcessClass, CreationDateFromTheStartTicksAfterBoot)
{
    TFakeProcTree tree;
    const quint64 hz = quint64(::sysconf(_SC_CLK_TCK));
    // start counts ticks after boot: hz*90 + hz/2 is 90.5 s. With btime 1700000000 the creation
    // date is 1700000000 s plus 90500 ms, shown in local time.
    tree.put({.pid = 10, .name = QStringLiteral("early"), .start = hz * 90 + hz / 2});
    TProcessTable processes{TProcessReader(tree.root())};
    const TLinuxClasses classes(tree.root(), processes);
    const QString query = QStringLiteral("select CreationDate from Win32_Process");

    // No boot time known: no creation date rather than one counted from 1970.
    WriteFileBytes(tree.root() + QStringLiteral("/proc/stat"), "cpu  1 0 1 1 0 0 0 0 0 0\n");
    EXPECT_EQ(Cells(RunWqlText(classes, query), "CreationDate"), QStringList{"<null>"});

    WriteFileBytes(tree.root() + QStringLiteral("/proc/stat"), "cpu  1 0 1 1 0 0 0 0 0 0\nbtime 1700000000\n");
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(1700000000LL * 1000 + 90500, Qt::UTC).toLocalTime();
    EXPECT_EQ(Cells(RunWqlText(classes, query), "CreationDate"), QStringList{CimDateTimeText(started, 0)});
}

// Checks against the live system: the caption must match os-release's pretty name, and the test
// process must find itself by pid, named after the test binary.
TEST(LinuxClassSet, TheRunningSystem)
{
    TOsRelease release;
    TOsReleaseReader().ReadOsRelease(release);
    const WqlResult os = RunWqlText(LinuxClasses(), QStringLiteral("select Caption, Version from Win32_OperatingSystem"));
    EXPECT_EQ(Cells(os, "Caption"), QStringList{release.PrettyName()});
    EXPECT_EQ(Cells(os, "Version"), QStringList{RunningKernel().Release});

    const WqlResult self = RunWqlText(LinuxClasses(),
        QStringLiteral("select Name, ParentProcessId from Win32_Process where ProcessId = %1").arg(::getpid()));
    EXPECT_EQ(Cells(self, "Name"), QStringList{QStringLiteral("test_providers")});
    EXPECT_EQ(Cells(self, "ParentProcessId"), QStringList{QString::number(::getppid())});
}

} // namespace
