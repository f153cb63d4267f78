#include "providers/CpuProviders.h"
#include "providers/CoreUsage.h"
#include "providers/SysitemsProviderSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const QStringList CpuTitles = {"cpu", "kernel", "queue", "processes", "threads", "systemcallspersec",
                               "contextswitchespersec", "exceptiondispatchespersec"};

TCpuTimes Times(quint64 user, quint64 system, quint64 idle)
{
    TCpuTimes t;
    t.User = user;
    t.System = system;
    t.Idle = idle;
    return t;
}

} // namespace

TEST(CpuItem, FirstSampleIsTheLoadSinceBootSecondTheLoadBetween)
{
    TFixtureCopy tree(QStringLiteral("cpu2"));
    TSourcesGuard sources(tree.root());

    TConfigItem first = RunItem(QStringLiteral("CPU"));
    EXPECT_EQ(first.RawData.Titles, CpuTitles);
    // cpu line: user 1000, nice 20, system 500, idle 8000, iowait 500, irq 10, softirq 10:
    // busy 1540 of 10040, kernel 520 of 10040.
    EXPECT_NEAR(Value(first, "cpu").toDouble(), 1540 * 100.0 / 10040, 1e-9);
    EXPECT_NEAR(Value(first, "kernel").toDouble(), 520 * 100.0 / 10040, 1e-9);
    // No window for the context-switch rate yet, and no counters of system calls or exception
    // dispatches on Linux: those are null, never a made-up 0.
    EXPECT_EQ(RowTexts(first).mid(2), QStringList({"1", "3", "412", "", "", ""}));
    for (const char *name : {"systemcallspersec", "contextswitchespersec", "exceptiondispatchespersec"})
        EXPECT_TRUE(Value(first, name).isNull()) << name;
    for (const char *name : {"cpu", "kernel", "queue", "processes", "threads"})
        EXPECT_EQ(Value(first, name).type(), VarType::Double) << name;

    tree.take(QStringLiteral("cpu2-later"), QStringLiteral("proc/stat"));
    const TConfigItem second = RunItem(QStringLiteral("CPU"));
    EXPECT_EQ(Value(second, "cpu").toDouble(), 50);
    EXPECT_EQ(Value(second, "kernel").toDouble(), 20);
    EXPECT_EQ(Value(second, "queue").toDouble(), 0);
    EXPECT_TRUE(Value(second, "systemcallspersec").isNull());
    EXPECT_TRUE(Value(second, "exceptiondispatchespersec").isNull());
    EXPECT_TRUE(second.RawData.LastError.isEmpty());
}

TEST(CpuItem, EightProcessorsAndTheLoadWithoutTheOtherFacts)
{
    // The cpu8 tree has no loadavg: the counters it feeds stay 0, the load is still measured.
    TFixtureCopy tree(QStringLiteral("cpu8"));
    TSourcesGuard sources(tree.root());
    RunItem(QStringLiteral("CPU"));
    tree.take(QStringLiteral("cpu8-later"), QStringLiteral("proc/stat"));
    const TConfigItem item = RunItem(QStringLiteral("CPU"));
    EXPECT_EQ(Value(item, "cpu").toDouble(), 35);
    EXPECT_EQ(Value(item, "kernel").toDouble(), 0);
    EXPECT_EQ(Value(item, "queue").toDouble(), 4);
    EXPECT_EQ(Value(item, "threads").toDouble(), 1500);
}

TEST(CpuItem, UnreadableStatIsAnErrorNotZeros)
{
    TSourcesGuard sources(SysFixture(QStringLiteral("arm")));
    const TConfigItem item = RunItem(QStringLiteral("CPU"));
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_TRUE(item.RawData.LastError.contains(QStringLiteral("/proc/stat"))) << item.RawData.LastError.toStdString();
}

TEST(CpuLoadBaseline, BackwardsCountersKeepTheBaseline)
{
    TCpuLoadBaseline b;
    double cpu = -1, kernel = -1;
    const quint64 window = 50; // two processors
    b.Sample(Times(100, 100, 800), window, cpu, kernel); // against the all-zero baseline
    EXPECT_EQ(cpu, 20);
    EXPECT_EQ(kernel, 10);
    b.Sample(Times(90, 100, 800), window, cpu, kernel); // user time stepped back
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(kernel, 0);
    // Measured against the first sample, not the rejected one.
    b.Sample(Times(200, 150, 1150), window, cpu, kernel);
    EXPECT_EQ(cpu, 30);
    EXPECT_EQ(kernel, 10);
    // No time, or too little to measure (another CPU item moments ago): the last figures stand
    // and the baseline stays.
    b.Sample(Times(200, 150, 1150), window, cpu, kernel);
    EXPECT_EQ(cpu, 30);
    b.Sample(Times(210, 150, 1150), window, cpu, kernel);
    EXPECT_EQ(cpu, 30);
    EXPECT_EQ(kernel, 10);
    b.Sample(Times(300, 150, 1250), window, cpu, kernel);
    EXPECT_EQ(cpu, 50) << "100 busy of 200 since the last full window";
    EXPECT_EQ(kernel, 0);
}

TEST(CpuItem, LiveLoadStaysWithinBounds)
{
    TSourcesGuard sources(QStringLiteral("/"));
    RunItem(QStringLiteral("CPU"));
    QThread::msleep(50);
    const TConfigItem item = RunItem(QStringLiteral("CPU"));
    ASSERT_EQ(item.RawData.RawValues.size(), 1);
    const double cpu = Value(item, "cpu").toDouble();
    EXPECT_GE(cpu, 0);
    EXPECT_LE(cpu, 100);
    EXPECT_GE(Value(item, "processes").toDouble(), 1);
    EXPECT_GE(Value(item, "threads").toDouble(), Value(item, "processes").toDouble());
    EXPECT_GT(Value(item, "contextswitchespersec").toDouble(), 0);
}

TEST(CpuUsageItem, FilterAndMaxrows)
{
    struct Case
    {
        const char *filter;
        const char *maxrows;
        QStringList rows; // "cpu usage"
    } cases[] = {
        {"", nullptr, {"0 0", "1 10", "2 20", "3 30", "4 40", "5 50", "6 60", "7 70"}},
        {"0 2", nullptr, {"0 0", "2 20"}},
        // "1 " also occurs inside "11 ": processor 1 is shown.
        {"11", nullptr, {"1 10"}},
        {"", "2", {"0 0", "1 10"}},
        {"", "0", {"0 0"}},
        {"7 3 5", "2", {"3 30", "5 50"}},
        {"  ", nullptr, {"0 0", "1 10", "2 20", "3 30", "4 40", "5 50", "6 60", "7 70"}},
    };
    for (const Case &c : cases) {
        TFixtureCopy tree(QStringLiteral("cpu8"));
        TSourcesGuard sources(tree.root());
        const TConfigItem start = RunItem(QStringLiteral("CPUUSAGE"));
        ASSERT_EQ(start.RawData.RawValues.size(), 8); // started: everything 0 so far
        tree.take(QStringLiteral("cpu8-later"), QStringLiteral("proc/stat"));
        TConfigItem item = c.maxrows ? RunItem(QStringLiteral("CPUUSAGE"), {{"filter", c.filter}, {"maxrows", c.maxrows}})
                                     : RunItem(QStringLiteral("CPUUSAGE"), {{"filter", c.filter}});
        EXPECT_EQ(item.RawData.Titles, QStringList({"cpu", "usage"}));
        QStringList rows;
        for (int r = 0; r < item.RawData.RawValues.size(); ++r)
            rows << RowTexts(item, r).join(QLatin1Char(' '));
        EXPECT_EQ(rows, c.rows) << "filter '" << c.filter << "' maxrows " << (c.maxrows ? c.maxrows : "-");
    }
}

TEST(CpuUsageItem, SamplerRetriesAFailedStartAndKeepsItsCounters)
{
    TFixtureCopy tree(QStringLiteral("cpu2"));
    tree.remove(QStringLiteral("proc/stat"));
    TSourcesGuard sources(tree.root());
    EXPECT_TRUE(RunItem(QStringLiteral("CPUUSAGE")).RawData.RawValues.isEmpty());
    EXPECT_EQ(Value(RunItem(QStringLiteral("CPUCOUNT")), "core_count").toInt(), 0);

    tree.take(QStringLiteral("cpu2"), QStringLiteral("proc/stat"));
    EXPECT_EQ(RunItem(QStringLiteral("CPUUSAGE")).RawData.RawValues.size(), 2);
    tree.take(QStringLiteral("cpu2-later"), QStringLiteral("proc/stat"));
    const TConfigItem item = RunItem(QStringLiteral("CPUUSAGE"));
    EXPECT_EQ(RowTexts(item, 0), QStringList({"0", "70"}));
    EXPECT_EQ(RowTexts(item, 1), QStringList({"1", "30"}));

    // A second item moments later (5 ticks on cpu0, none on cpu1) repeats the last figures
    // instead of showing 100 and 0.
    tree.Write(QStringLiteral("proc/stat"),
               "cpu  1305 20 600 8400 600 60 60 0 150 0\ncpu0 855 10 300 4100 300 30 30 0 150 0\n"
               "cpu1 450 10 300 4300 300 30 30 0 0 0\n");
    const TConfigItem again = RunItem(QStringLiteral("CPUUSAGE"));
    EXPECT_EQ(RowTexts(again, 0), QStringList({"0", "70"}));
    EXPECT_EQ(RowTexts(again, 1), QStringList({"1", "30"}));

    // A processor that goes offline shows 0 and keeps its place.
    tree.Write(QStringLiteral("proc/stat"), "cpu  1 0 0 1 0 0 0 0 0 0\ncpu1 460 10 300 4400 300 30 30 0 0 0\n");
    const TConfigItem offline = RunItem(QStringLiteral("CPUUSAGE"));
    EXPECT_EQ(RowTexts(offline, 0), QStringList({"0", "0"}));
    EXPECT_EQ(RowTexts(offline, 1), QStringList({"1", "9"}));
}

TEST(CpuUsageItem, BusyPercentBetweenSamples)
{
    struct Case
    {
        TCpuTimes a, b;
        double busy;
    } cases[] = {
        {Times(0, 0, 0), Times(50, 25, 25), 75},
        {Times(10, 10, 10), Times(10, 10, 10), 0},   // no time passed
        {Times(100, 0, 100), Times(90, 0, 300), 0},  // user stepped back: not negative
        {Times(0, 0, 100), Times(100, 0, 50), 100},  // idle stepped back: not above 100
    };
    for (const Case &c : cases)
        EXPECT_EQ(BusyPercent(c.a, c.b), c.busy);
}

TEST(CpuCountItem, ProcessorsAndSamplerCounters)
{
    {
        TSourcesGuard sources(SysFixture(QStringLiteral("cpu8")));
        const TConfigItem item = RunItem(QStringLiteral("CPUCOUNT"));
        EXPECT_EQ(item.RawData.Titles, QStringList({"processor_count", "core_count"}));
        EXPECT_EQ(RowTexts(item), QStringList({"8", "8"}));
    }
    TSourcesGuard live(QStringLiteral("/"));
    const TConfigItem item = RunItem(QStringLiteral("CPUCOUNT"));
    EXPECT_EQ(Value(item, "processor_count").toInt(), int(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(Value(item, "core_count").toInt(), int(::sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(CoreTempItem, BlockFirstThenHardwareMonitorsThenNothing)
{
    const QStringList titles = {"temp", "scale", "core_count", "cpu_count", "cpu_name"};
    {
        TSourcesGuard sources(SysFixture(QStringLiteral("cpu8")));
        const TConfigItem item = RunItem(QStringLiteral("CORETEMP"));
        EXPECT_EQ(item.RawData.Titles, titles);
        EXPECT_EQ(RowTexts(item), QStringList({"62", "C", "2", "2", "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz"}));
    }
    {
        // A published block wins over the monitors.
        QByteArray block(2686, '\0');
        block[1536] = 2;           // cores per package
        block[1540] = 1;           // packages
        const float temps[] = {104.7f, 99.0f};
        std::memcpy(block.data() + 1544, temps, sizeof temps);
        std::memcpy(block.data() + 2584, "Test CPU", 8);
        block[2684] = 1;           // Fahrenheit
        const QString name = QStringLiteral("/orvane-test-%1-item").arg(::getpid());
        const int fd = ::shm_open(name.toLatin1().constData(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, block.constData(), size_t(block.size())), block.size());
        TSourcesGuard sources(SysFixture(QStringLiteral("cpu8")), name);
        EXPECT_EQ(RowTexts(RunItem(QStringLiteral("CORETEMP"))), QStringList({"104", "F", "2", "1", "Test CPU"}));

        // Cut short by its publisher: an error, no values, and no crash.
        ASSERT_EQ(::ftruncate(fd, 2000), 0);
        const TConfigItem cut = RunItem(QStringLiteral("CORETEMP"));
        EXPECT_TRUE(cut.RawData.RawValues.isEmpty());
        EXPECT_FALSE(cut.RawData.LastError.isEmpty());
        ::close(fd);
        ::shm_unlink(name.toLatin1().constData());
    }
    TSourcesGuard none(SysFixture(QStringLiteral("arm")));
    const TConfigItem item = RunItem(QStringLiteral("CORETEMP"));
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_TRUE(item.RawData.LastError.isEmpty());
}
