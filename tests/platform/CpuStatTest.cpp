#include "platform/CpuStat.h"
#include "platform/CpuTopology.h"
#include "platform/FixtureTrees.h"
#include "platform/SystemPerformance.h"

#include <gtest/gtest.h>

TEST(CpuStatReader, ReadsTotalsPerProcessorLinesAndCounters)
{
    TCpuStat s;
    QString error;
    ASSERT_TRUE(TCpuStatReader(FixtureTree("cpu2")).Read(s, &error)) << error.toStdString();
    EXPECT_EQ(s.Total.User, 1000u);
    EXPECT_EQ(s.Total.Guest, 50u);
    EXPECT_EQ(s.Total.IdleAll(), 8500u);
    // system + irq + softirq + steal + idle + iowait
    EXPECT_EQ(s.Total.KernelAll(), 500u + 10 + 10 + 0 + 8500);
    // Guest time is inside user time already.
    EXPECT_EQ(s.Total.Total(), s.Total.KernelAll() + 1020u);
    ASSERT_EQ(s.Cpus.size(), 2);
    EXPECT_EQ(s.Cpus[1].Cpu, 1);
    EXPECT_EQ(s.Cpus[1].Times.User, 400u);
    EXPECT_EQ(s.ContextSwitches, 100000u);
    EXPECT_EQ(s.ProcsRunning, 3u);
    EXPECT_EQ(s.BootTime, 1700000000u);

    ASSERT_TRUE(TCpuStatReader(FixtureTree("cpu8")).Read(s));
    ASSERT_EQ(s.Cpus.size(), 8);
    EXPECT_EQ(s.Cpus[7].Cpu, 7);
}

TEST(CpuStatReader, RejectsMissingFileAndTextWithoutTotals)
{
    TCpuStat s;
    QString error;
    EXPECT_FALSE(TCpuStatReader(FixtureTree("arm")).Read(s, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/proc/stat"))) << error.toStdString();

    const QByteArray noTotal = "cpu0 1 2 3 4\nctxt 5\n";
    EXPECT_FALSE(ParseCpuStat(noTotal.constData(), noTotal.size(), s));
    // Short lines (old kernels with four fields) leave the missing fields at 0.
    const QByteArray old = "cpu  1 2 3 4\ncpu0 1 2 3 4\n";
    ASSERT_TRUE(ParseCpuStat(old.constData(), old.size(), s));
    EXPECT_EQ(s.Total.Idle, 4u);
    EXPECT_EQ(s.Total.IoWait, 0u);
    EXPECT_FALSE(s.HasContextSwitches);
}

TEST(SystemPerformance, QueueProcessesThreadsAndContextSwitchRate)
{
    const QString root = FixtureTree("cpu2");
    TCpuStat a, b;
    ASSERT_TRUE(TCpuStatReader(root).Read(a));
    ASSERT_TRUE(TCpuStatReader(FixtureTree("cpu2-later")).Read(b));

    TSystemPerformanceReader reader(root);
    TSystemPerformance p;
    QString error;
    ASSERT_TRUE(reader.Read(a, 10000, p, &error)) << error.toStdString();
    EXPECT_EQ(p.ProcessorQueueLength, 1); // three runnable on two processors
    EXPECT_EQ(p.Processes, 3);            // the numeric folders of the fixture's /proc
    EXPECT_EQ(p.Threads, 412);
    EXPECT_FALSE(p.ContextSwitchesPerSec.has_value()) << "no window yet, so no rate (not 0)";

    ASSERT_TRUE(reader.Read(b, 12000, p));
    EXPECT_EQ(p.ContextSwitchesPerSec, 1500); // 3000 switches in 2 s
    EXPECT_EQ(p.ProcessorQueueLength, 0);
    // A second item in the same millisecond has no window of its own: the last rate stands.
    ASSERT_TRUE(reader.Read(b, 12000, p));
    EXPECT_EQ(p.ContextSwitchesPerSec, 1500);
    // A counter that went back (another root, a reset) starts again without a rate.
    ASSERT_TRUE(reader.Read(a, 13000, p));
    EXPECT_FALSE(p.ContextSwitchesPerSec.has_value());
}

TEST(SystemPerformance, MissingFactsHaveNoValueAndAreReported)
{
    TCpuStat stat;
    ASSERT_TRUE(TCpuStatReader(FixtureTree("cpu8")).Read(stat));
    // The arm tree's /proc has neither process folders nor loadavg: no processes is a count
    // of 0, a missing loadavg is an error.
    TSystemPerformanceReader reader(FixtureTree("arm"));
    TSystemPerformance p;
    QString error;
    EXPECT_FALSE(reader.Read(stat, 1000, p, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("loadavg"))) << error.toStdString();
    EXPECT_FALSE(p.Threads.has_value()) << "unread, not 0";
    EXPECT_EQ(p.Processes, 0);
    // Eight processors (cpuN lines); twelve runnable leave four waiting.
    EXPECT_EQ(p.ProcessorQueueLength, 4);
}

TEST(CpuTopology, CountsProcessorsCoresAndPackages)
{
    struct Case
    {
        const char *scenario;
        int online, cores, packages, perPackage;
    } cases[] = {
        {"cpu2", 2, 2, 1, 2},
        {"cpu8", 8, 4, 2, 2},
        // No topology folders: every processor its own core in one package.
        {"arm", 4, 4, 1, 4},
    };
    for (const Case &c : cases) {
        TCpuTopology t;
        ASSERT_TRUE(TCpuTopologyReader(FixtureTree(c.scenario)).Read(t)) << c.scenario;
        EXPECT_EQ(t.Online.size(), c.online) << c.scenario;
        EXPECT_EQ(t.Cores, c.cores) << c.scenario;
        EXPECT_EQ(t.Packages, c.packages) << c.scenario;
        EXPECT_EQ(t.CoresPerPackage, c.perPackage) << c.scenario;
    }
    TCpuTopology t;
    QString error;
    EXPECT_FALSE(TCpuTopologyReader(FixtureTree("cpu2-later")).Read(t, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CpuTopology, ParsesKernelCpuLists)
{
    struct Case
    {
        const char *text;
        QList<int> cpus;
    } cases[] = {
        {"0\n", {0}},
        {"0-3,8", {0, 1, 2, 3, 8}},
        {"4,0-1", {0, 1, 4}},
        {"", {}},
        {"3-1", {}},
        {"a-b", {}},
        {"0-99999999", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseCpuList(c.text), c.cpus) << c.text;
}

TEST(SystemPerformance, ProcessCountIsTakenAgainAfterASecond)
{
    TFixtureCopy tree(QStringLiteral("cpu2"));
    TCpuStat stat;
    ASSERT_TRUE(TCpuStatReader(tree.root()).Read(stat));
    TSystemPerformanceReader reader(tree.root());
    TSystemPerformance p;
    ASSERT_TRUE(reader.Read(stat, 1000, p));
    EXPECT_EQ(p.Processes, 3);
    tree.Write(QStringLiteral("proc/77/comm"), "new\n");
    ASSERT_TRUE(reader.Read(stat, 1999, p));
    EXPECT_EQ(p.Processes, 3);
    ASSERT_TRUE(reader.Read(stat, 2000, p));
    EXPECT_EQ(p.Processes, 4);
}
