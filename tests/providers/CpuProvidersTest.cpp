#include "providers/CpuProviders.h"
#include "OneClassSet.h"
#include "providers/CoreUsage.h"
#include "providers/LinuxClassParts.h"
#include "providers/LinuxClasses.h"
#include "providers/ProcessTable.h"
#include "providers/SystemProviderSupport.h"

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

// The CPU item's state and the class set it reads its counters from, over one tree.
struct TCpuTree
{
    explicit TCpuTree(const QString &root) : processes(TProcessReader(root)), classes(root, processes), load(root) {}
    TProcessTable processes;
    TLinuxClasses classes;
    TCpuLoad load;
};

TConfigItem Cpu(TCpuTree &cpu)
{
    return CollectItem(QStringLiteral("CPU"), [&](TConfigItem &item) { cpu.load.Collect(item, cpu.classes); });
}

TConfigItem CpuUsage(TCoreUsage &usage, TItemOptions options = {})
{
    return CollectItem(QStringLiteral("CPUUSAGE"), [&](TConfigItem &item) { CollectCpuUsage(item, usage); }, options);
}

TConfigItem CpuCount(const QString &root, TCoreUsage &usage)
{
    return CollectItem(QStringLiteral("CPUCOUNT"), [&](TConfigItem &item) { CollectCpuCount(item, root, usage); });
}

TConfigItem CoreTemp(const QString &root, const QString &block = QStringLiteral("/orvane-test-no-such-block"))
{
    return CollectItem(QStringLiteral("CORETEMP"), [&](TConfigItem &item) { CollectCoreTemp(item, root, block); });
}

} // namespace

TEST(CpuItem, NoFigureBeforeAWindowNeverTheLoadSinceBoot)
{
    TFixtureCopy tree(QStringLiteral("cpu2"));
    TCpuTree load(tree.root());

    // Without a baseline the first sample only becomes one: no values (the no-result text),
    // not the average since the system started (15.3% for this fixture).
    const TConfigItem first = Cpu(load);
    EXPECT_TRUE(first.RawData.RawValues.isEmpty()) << RowTexts(first).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(first.RawData.LastError.isEmpty());

    tree.take(QStringLiteral("cpu2-later"), QStringLiteral("proc/stat"));
    const TConfigItem second = Cpu(load);
    EXPECT_EQ(second.RawData.Titles, CpuTitles);
    EXPECT_EQ(Value(second, "cpu").toDouble(), 50);
    EXPECT_EQ(Value(second, "kernel").toDouble(), 20);
    // No counters of system calls or exception dispatches on Linux: null, never a made-up 0.
    EXPECT_EQ(RowTexts(second).mid(2, 3), QStringList({"0", "3", "412"}));
    EXPECT_TRUE(Value(second, "systemcallspersec").isNull());
    EXPECT_TRUE(Value(second, "exceptiondispatchespersec").isNull());
    for (const char *name : {"cpu", "kernel", "queue", "processes", "threads"})
        EXPECT_EQ(Value(second, name).type(), VarType::Double) << name;
    EXPECT_TRUE(second.RawData.LastError.isEmpty());
}

TEST(CpuItem, TheFirstFigureCoversTheTimeSinceTheProgramStarted)
{
    TFixtureCopy tree(QStringLiteral("cpu2"));
    TCpuTree load(tree.root());
    TCoreUsage sampler(tree.root());
    // Program start: the baselines are this /proc/stat.
    load.load.Start(load.classes);
    sampler.Count();
    // Moments after the start there is no window worth measuring yet.
    EXPECT_TRUE(Cpu(load).RawData.RawValues.isEmpty());
    EXPECT_TRUE(CpuUsage(sampler).RawData.RawValues.isEmpty());

    tree.take(QStringLiteral("cpu2-later"), QStringLiteral("proc/stat"));
    const TConfigItem cpu = Cpu(load);
    EXPECT_EQ(Value(cpu, "cpu").toDouble(), 50);
    EXPECT_EQ(Value(cpu, "kernel").toDouble(), 20);
    const TConfigItem usage = CpuUsage(sampler);
    EXPECT_EQ(RowTexts(usage, 0), QStringList({"0", "70"}));
    EXPECT_EQ(RowTexts(usage, 1), QStringList({"1", "30"}));
    // Starting again while the baselines stand changes nothing.
    load.load.Start(load.classes);
    sampler.Count();
    EXPECT_EQ(Value(Cpu(load), "cpu").toDouble(), 50);
    EXPECT_EQ(RowTexts(CpuUsage(sampler), 0), QStringList({"0", "70"}));
}

TEST(CpuItem, EightProcessorsAndTheLoadWithoutTheOtherFacts)
{
    // The cpu8 tree has no loadavg: the counters it feeds stay 0, the load is still measured.
    TFixtureCopy tree(QStringLiteral("cpu8"));
    TCpuTree load(tree.root());
    Cpu(load);
    tree.take(QStringLiteral("cpu8-later"), QStringLiteral("proc/stat"));
    const TConfigItem item = Cpu(load);
    EXPECT_EQ(Value(item, "cpu").toDouble(), 35);
    EXPECT_EQ(Value(item, "kernel").toDouble(), 0);
    EXPECT_EQ(Value(item, "queue").toDouble(), 4);
    EXPECT_EQ(Value(item, "threads").toDouble(), 1500);
}

TEST(CpuItem, UnreadableStatIsAnErrorNotZeros)
{
    TCpuTree load(FixtureTree(QStringLiteral("arm")));
    const TConfigItem item = Cpu(load);
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_TRUE(item.RawData.LastError.contains(QStringLiteral("/proc/stat"))) << item.RawData.LastError.toStdString();
}

TEST(CpuItem, CountersComeFromTheirClassAndNoObjectIsNoZeros)
{
    TFixtureCopy tree(QStringLiteral("cpu2"));
    quint64 now = 10000;
    const TOneClassSet classes(MakeSystemPerformanceClass(tree.root(), [&now] { return now; }));
    TCpuLoad load(tree.root());
    // The program's start takes both baselines: the load's and, through a query of the
    // class, the context switches'.
    load.Start(classes);
    now = 12000;
    tree.take(QStringLiteral("cpu2-later"), QStringLiteral("proc/stat"));
    const TConfigItem item = CollectItem(QStringLiteral("CPU"), [&](TConfigItem &i) { load.Collect(i, classes); });
    EXPECT_EQ(item.RawData.Titles, CpuTitles);
    EXPECT_EQ(RowTexts(item), QStringList({"50", "20", "0", "3", "412", "", "1500", ""})) << "3000 switches in 2 s";
    EXPECT_EQ(Value(item, "contextswitchespersec").type(), VarType::Double);
    EXPECT_TRUE(item.RawData.LastError.isEmpty());

    // A class set without the class: the query's error, and no values rather than zeros.
    const TOneClassSet none;
    const TConfigItem lost = CollectItem(QStringLiteral("CPU"), [&](TConfigItem &i) { load.Collect(i, none); });
    EXPECT_TRUE(lost.RawData.RawValues.isEmpty());
    EXPECT_TRUE(lost.RawData.Titles.isEmpty());
    EXPECT_EQ(lost.RawData.LastError, QStringLiteral("Invalid class"));
}

TEST(CpuLoadBaseline, FiguresOnlyForMeasuredWindows)
{
    const quint64 window = 50; // two processors
    double cpu = -1, kernel = -1;
    {
        TCpuLoadBaseline b;
        EXPECT_FALSE(b.Sample(Times(100, 100, 800), window, cpu, kernel)) << "the first sample is the baseline";
        ASSERT_TRUE(b.Sample(Times(200, 150, 1150), window, cpu, kernel));
        EXPECT_EQ(cpu, 30);
        EXPECT_EQ(kernel, 10);
        // User time stepped back: the sample is skipped (the last figures stand) and the
        // baseline stays.
        cpu = kernel = -1;
        ASSERT_TRUE(b.Sample(Times(190, 150, 1150), window, cpu, kernel));
        EXPECT_EQ(cpu, 30);
        EXPECT_EQ(kernel, 10);
        // No time, or too little to measure (another CPU item moments ago): the last figures
        // stand and the baseline stays.
        ASSERT_TRUE(b.Sample(Times(200, 150, 1150), window, cpu, kernel));
        EXPECT_EQ(cpu, 30);
        ASSERT_TRUE(b.Sample(Times(210, 150, 1150), window, cpu, kernel));
        EXPECT_EQ(cpu, 30);
        EXPECT_EQ(kernel, 10);
        ASSERT_TRUE(b.Sample(Times(300, 150, 1250), window, cpu, kernel));
        EXPECT_EQ(cpu, 50) << "100 busy of 200 since the last full window";
        EXPECT_EQ(kernel, 0);
    }
    {
        // Started at program start: a short first window gives nothing, not a 0.
        TCpuLoadBaseline b;
        b.Start(Times(0, 0, 0));
        EXPECT_FALSE(b.Sample(Times(10, 0, 10), window, cpu, kernel));
        EXPECT_FALSE(b.Sample(Times(5, 0, 10), window, cpu, kernel)) << "stepped back, nothing measured yet";
        b.Start(Times(40, 10, 10)); // a baseline stands: ignored
        ASSERT_TRUE(b.Sample(Times(50, 25, 25), window, cpu, kernel));
        EXPECT_EQ(cpu, 75);
        EXPECT_EQ(kernel, 25);
        b.Reset();
        EXPECT_FALSE(b.Sample(Times(60, 25, 25), window, cpu, kernel));
    }
}

TEST(CpuItem, LiveLoadStaysWithinBounds)
{
    TFreshProviders fresh;
    StartSystemProviders();
    // Processor time passes with the clock, busy or not: 400 ms hold the 250 ms window.
    QThread::msleep(400);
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
        TCoreUsage sampler(tree.root());
        const TConfigItem start = CpuUsage(sampler);
        ASSERT_TRUE(start.RawData.RawValues.isEmpty()); // started: no figures yet, not eight zeros
        tree.take(QStringLiteral("cpu8-later"), QStringLiteral("proc/stat"));
        TConfigItem item = c.maxrows ? CpuUsage(sampler, {{"filter", c.filter}, {"maxrows", c.maxrows}})
                                     : CpuUsage(sampler, {{"filter", c.filter}});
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
    TCoreUsage sampler(tree.root());
    EXPECT_TRUE(CpuUsage(sampler).RawData.RawValues.isEmpty());
    EXPECT_EQ(Value(CpuCount(tree.root(), sampler), "core_count").toInt(), 0);

    tree.take(QStringLiteral("cpu2"), QStringLiteral("proc/stat"));
    EXPECT_TRUE(CpuUsage(sampler).RawData.RawValues.isEmpty()) << "started, nothing measured yet";
    EXPECT_EQ(Value(CpuCount(tree.root(), sampler), "core_count").toInt(), 2);
    tree.take(QStringLiteral("cpu2-later"), QStringLiteral("proc/stat"));
    const TConfigItem item = CpuUsage(sampler);
    EXPECT_EQ(RowTexts(item, 0), QStringList({"0", "70"}));
    EXPECT_EQ(RowTexts(item, 1), QStringList({"1", "30"}));

    // A second item moments later (5 ticks on cpu0, none on cpu1) repeats the last figures
    // instead of showing 100 and 0.
    tree.Write(QStringLiteral("proc/stat"),
               "cpu  1305 20 600 8400 600 60 60 0 150 0\ncpu0 855 10 300 4100 300 30 30 0 150 0\n"
               "cpu1 450 10 300 4300 300 30 30 0 0 0\n");
    const TConfigItem again = CpuUsage(sampler);
    EXPECT_EQ(RowTexts(again, 0), QStringList({"0", "70"}));
    EXPECT_EQ(RowTexts(again, 1), QStringList({"1", "30"}));

    // A processor that goes offline shows 0 and keeps its place.
    tree.Write(QStringLiteral("proc/stat"), "cpu  1 0 0 1 0 0 0 0 0 0\ncpu1 460 10 300 4400 300 30 30 0 0 0\n");
    const TConfigItem offline = CpuUsage(sampler);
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
        TCoreUsage sampler(FixtureTree(QStringLiteral("cpu8")));
        const TConfigItem item = CpuCount(FixtureTree(QStringLiteral("cpu8")), sampler);
        EXPECT_EQ(item.RawData.Titles, QStringList({"processor_count", "core_count"}));
        EXPECT_EQ(RowTexts(item), QStringList({"8", "8"}));
    }
    TFreshProviders fresh;
    const TConfigItem item = RunItem(QStringLiteral("CPUCOUNT"));
    EXPECT_EQ(Value(item, "processor_count").toInt(), int(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(Value(item, "core_count").toInt(), int(::sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(CoreTempItem, BlockFirstThenHardwareMonitorsThenNothing)
{
    const QStringList titles = {"temp", "scale", "core_count", "cpu_count", "cpu_name"};
    {
        const TConfigItem item = CoreTemp(FixtureTree(QStringLiteral("cpu8")));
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
        EXPECT_EQ(RowTexts(CoreTemp(FixtureTree(QStringLiteral("cpu8")), name)), QStringList({"104", "F", "2", "1", "Test CPU"}));

        // Cut short by its publisher: an error, no values, and no crash.
        ASSERT_EQ(::ftruncate(fd, 2000), 0);
        const TConfigItem cut = CoreTemp(FixtureTree(QStringLiteral("cpu8")), name);
        EXPECT_TRUE(cut.RawData.RawValues.isEmpty());
        EXPECT_FALSE(cut.RawData.LastError.isEmpty());
        ::close(fd);
        ::shm_unlink(name.toLatin1().constData());
    }
    const TConfigItem item = CoreTemp(FixtureTree(QStringLiteral("arm")));
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_TRUE(item.RawData.LastError.isEmpty());
}
