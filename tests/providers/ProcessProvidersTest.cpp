/*
 * Tests the process providers against a fake proc tree built in a temporary directory and against
 * the fixture tree under platform/proc-basic. The CPU, page-fault and monitor providers keep
 * per-process records across Collect calls, keyed by pid and start time. A first Collect only
 * records baselines, and later calls measure against them. Between calls each test moves the
 * machine's total ticks forward and rewrites process entries, so a share is the process's tick
 * delta over the machine's tick delta. Several items can be collected through one list or monitor
 * set, and they then share those records.
 */
#include "FakeProcTree.h"
#include "ProviderTestHelpers.h"

#include "providers/ProcessCount.h"
#include "providers/ProcessMonitor.h"
#include "providers/TopProcessCpu.h"
#include "providers/TopProcessMem.h"
#include "providers/TopProcessPf.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Proc = TFakeProcTree::Proc;

// The fixture tree behind the memory, monitor and count tests; the expected names and totals below
// come from its files.
QString BasicRoot()
{
    return FixturePath(QStringLiteral("platform/proc-basic"));
}

// The fixture's statm files count pages of 4 KiB.
TProcessReader BasicReader()
{
    return TProcessReader(BasicRoot(), 4096);
}

TEST(TopProcessCpu, SharesOfTheMachineBetweenTwoSamples)
{
    TFakeProcTree tree;
    tree.setCpuTotal(100000);
    tree.put({.pid = 10, .name = QStringLiteral("idle"), .start = 5, .utime = 100, .stime = 100});
    tree.put({.pid = 11, .name = QStringLiteral("busy"), .start = 6, .utime = 1000, .stime = 0});
    tree.put({.pid = 12, .name = QStringLiteral("some"), .start = 7, .utime = 50, .stime = 50});
    TProcessReader reader(tree.root());
    TTopProcessCpuList list;

    TConfigItem item = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "3"}});
    list.Collect(item, reader);
    EXPECT_EQ(item.RawData.Titles, (QStringList{"process", "pid", "cpu"}));
    EXPECT_TRUE(item.RawData.RawValues.isEmpty()) << "a first appearance has no share yet, not a share of 0";

    tree.setCpuTotal(102000); // 2000 ticks of machine time
    tree.put({.pid = 10, .name = QStringLiteral("idle"), .start = 5, .utime = 100, .stime = 100});
    tree.put({.pid = 11, .name = QStringLiteral("busy"), .start = 6, .utime = 1800, .stime = 200});
    tree.put({.pid = 12, .name = QStringLiteral("some"), .start = 7, .utime = 100, .stime = 100});
    list.Collect(item, reader);
    // Over 2000 machine ticks busy used 1000 (50%), some used 100 (5%) and idle none; rows are
    // ordered by share.
    EXPECT_EQ(Column(item, 0), (QStringList{"busy", "some", "idle"}));
    EXPECT_EQ(Column(item, 1), (QStringList{"11", "12", "10"}));
    EXPECT_EQ(Column(item, 2), (QStringList{"50", "5", "0"}));

    // "minpct" cuts below the threshold, "maxrows" caps the rows.
    TConfigItem capped = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "3"}, {"minpct", "5"}});
    // capped is a new item on the same list, so it is measured against the 102000 sample: busy 50,
    // some 5, and idle (0, still in the tree) is cut by minpct 5, which keeps a share equal to the
    // threshold.
    tree.setCpuTotal(104000);
    tree.put({.pid = 11, .name = QStringLiteral("busy"), .start = 6, .utime = 2800, .stime = 200});
    tree.put({.pid = 12, .name = QStringLiteral("some"), .start = 7, .utime = 200, .stime = 100});
    list.Collect(capped, reader);
    EXPECT_EQ(Column(capped, 0), (QStringList{"busy", "some"}));
    EXPECT_TRUE(capped.RawData.LastError.isEmpty());
}

TEST(TopProcessCpu, ASecondItemMomentsLaterKeepsTheShares)
{
    TFakeProcTree tree;
    tree.setCpuTotal(100000);
    tree.put({.pid = 11, .name = QStringLiteral("busy"), .start = 6, .utime = 1000});
    tree.put({.pid = 12, .name = QStringLiteral("calm"), .start = 7, .utime = 10});
    TProcessReader reader(tree.root());
    TTopProcessCpuList list;
    TConfigItem first = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "2"}});
    // The second item differs only by a filter that admits both processes, so it reads the same
    // list state under another item.
    TConfigItem second = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "2"}, {"filter", "-zzz"}});
    list.Collect(first, reader);
    tree.setCpuTotal(102000);
    tree.put({.pid = 11, .name = QStringLiteral("busy"), .start = 6, .utime = 2000});
    list.Collect(first, reader);
    // busy used 1000 of 2000 ticks; calm gained nothing.
    EXPECT_EQ(Column(first, 2), (QStringList{"50", "0"}));

    // Ten ticks later (one processor): a share over that window would be 0 or 100, noise.
    tree.setCpuTotal(102010);
    tree.put({.pid = 12, .name = QStringLiteral("calm"), .start = 7, .utime = 20});
    // After only ten machine ticks the second item receives the shares of the previous window
    // instead of a fresh measurement.
    list.Collect(second, reader);
    EXPECT_EQ(Column(second, 0), (QStringList{"busy", "calm"}));
    EXPECT_EQ(Column(second, 2), (QStringList{"50", "0"}));

    // The next full window is measured from the last real baseline.
    tree.setCpuTotal(104000);
    tree.put({.pid = 11, .name = QStringLiteral("busy"), .start = 6, .utime = 2500});
    list.Collect(first, reader);
    // busy 2500 - 2000 = 500 and calm 20 - 10 = 10 over 104000 - 102000 = 2000 ticks give 25 and
    // 0.5, so the ten-tick sample did not replace the baseline and fractions are kept.
    EXPECT_EQ(Column(first, 2), (QStringList{"25", "0.5"}));
}

TEST(TopProcessCpu, ReusedPidIsANewProcessAndEndedOnesFreeTheirSlot)
{
    TFakeProcTree tree;
    tree.setCpuTotal(10000);
    tree.put({.pid = 20, .name = QStringLiteral("old"), .start = 100, .utime = 5000, .stime = 0});
    tree.put({.pid = 21, .name = QStringLiteral("steady"), .start = 101, .utime = 10, .stime = 0});
    TProcessReader reader(tree.root());
    TTopProcessCpuList list;
    TConfigItem item = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "5"}});
    list.Collect(item, reader);

    // pid 20 ended and the kernel gave its pid to a new program with far less time; pid 21 ended.
    tree.setCpuTotal(11000);
    // Same pid with start time 900 instead of 100 is a different process, so the old 5000 ticks
    // are not subtracted from its 3.
    tree.put({.pid = 20, .name = QStringLiteral("new"), .start = 900, .utime = 3, .stime = 0});
    tree.remove(21);
    list.Collect(item, reader);
    EXPECT_TRUE(item.RawData.RawValues.isEmpty()) << "no delta against the old program's times: no share yet";
    const auto freeSlots = [&] {
        const QList<TProcessItem> entries = list.Entries();
        return std::count_if(entries.begin(), entries.end(), [](const TProcessItem &e) { return e.Free; });
    };
    // The old pid 20, pid 21 and the new pid 20 each hold a slot: two ended, one live.
    EXPECT_EQ(list.Entries().size(), 3);
    EXPECT_EQ(freeSlots(), 2) << "both old processes freed their slots";

    // The next new process takes a free slot instead of growing the list.
    tree.setCpuTotal(12000);
    // The new pid 20 gains 100 of 1000 machine ticks (10%); pid 22 appears for the first time and
    // only gets a baseline, filling a free slot.
    tree.put({.pid = 20, .name = QStringLiteral("new"), .start = 900, .utime = 103, .stime = 0});
    tree.put({.pid = 22, .name = QStringLiteral("later"), .start = 950, .utime = 1, .stime = 0});
    list.Collect(item, reader);
    EXPECT_EQ(Column(item, 0), (QStringList{"new"})) << "the later process is measured next time";
    EXPECT_EQ(Column(item, 2), (QStringList{"10"}));
    EXPECT_EQ(list.Entries().size(), 3);
    EXPECT_EQ(freeSlots(), 1);
}

TEST(TopProcessCpu, AProgramStartedByExecIsNamedAfresh)
{
    TFakeProcTree tree;
    tree.setCpuTotal(1000);
    tree.put({.pid = 25, .name = QStringLiteral("launcher"), .start = 3, .utime = 1});
    TProcessReader reader(tree.root());
    TTopProcessCpuList list;
    TConfigItem item = MakeItem(QStringLiteral("TOPPROCESSCPU"));
    list.Collect(item, reader);
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    // Same pid and start time, new program.
    tree.setCpuTotal(2000);
    // Pid and start time are unchanged, so the baseline holds: 101 - 1 = 100 of 1000 ticks is 10%,
    // while the name is read again.
    tree.put({.pid = 25, .name = QStringLiteral("compiler"), .start = 3, .utime = 101});
    list.Collect(item, reader);
    EXPECT_EQ(Column(item, 0), QStringList{QStringLiteral("compiler")});
    EXPECT_EQ(Column(item, 2), QStringList{QStringLiteral("10")});
}

TEST(TopProcessCpu, EachItemShowsOnlyWhatItsFilterAdmits)
{
    TFakeProcTree tree;
    tree.setCpuTotal(1000);
    tree.put({.pid = 30, .name = QStringLiteral("firefox"), .start = 1, .utime = 10});
    tree.put({.pid = 31, .name = QStringLiteral("compiler"), .start = 2, .utime = 10});
    TProcessReader reader(tree.root());
    TTopProcessCpuList list;
    // One list serves both items, yet each filter is applied per item: "+fire" admits only firefox
    // and "-fire" excludes it.
    TConfigItem browsers = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "5"}, {"filter", "+fire"}});
    TConfigItem builds = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "5"}, {"filter", "-fire"}});
    list.Collect(browsers, reader);
    list.Collect(builds, reader);
    tree.setCpuTotal(2000);
    list.Collect(browsers, reader);
    list.Collect(builds, reader);
    EXPECT_EQ(Column(browsers, 0), (QStringList{"firefox"}));
    EXPECT_EQ(Column(builds, 0), (QStringList{"compiler"}));
}

TEST(TopProcessCpu, NoMachineTimesGiveNoValues)
{
    TFakeProcTree tree;
    // No machine tick total is written to this tree, so no share can be computed and the item
    // reports an error.
    tree.put({.pid = 40, .name = QStringLiteral("x"), .start = 1});
    TTopProcessCpuList list;
    TConfigItem item = MakeItem(QStringLiteral("TOPPROCESSCPU"));
    list.Collect(item, TProcessReader(tree.root()));
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_FALSE(item.RawData.LastError.isEmpty());
}

TEST(TopProcessMem, RanksByTheChosenCounter)
{
    struct Case
    {
        const char *counter;
        QStringList names;
        QStringList mem;
    };
    // Expected memory figures are bytes; the pu figure for bigdata is written as kilobytes times
    // 1024.
    const QString gib5 = QString::number(5ull << 30);
    const QString pu = QString::number((5000000ull + 1048576ull) * 1024);
    const Case cases[] = {
        {"ws", {"bigdata", "systemd", "my (weird) prog", "worker"}, {gib5, "12288000", "2097152", "409600"}},
        {"pu", {"bigdata", "systemd", "my (weird) prog", "worker"}, {pu, "4112384", "1048576", "102400"}},
        // The counter is compared exactly: everything ranks at 0 and keeps pid order.
        {"WS", {"systemd", "my (weird) prog", "bigdata", "worker"}, {"0", "0", "0", "0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.counter);
        TConfigItem item = MakeItem(QStringLiteral("TOPPROCESSMEM"), {{"counter", c.counter}, {"maxrows", "10"}});
        CollectTopProcessMem(item, BasicReader());
        EXPECT_EQ(Column(item, 0), c.names) << "kernel threads have no memory and are left out";
        EXPECT_EQ(Column(item, 2), c.mem);
    }
    // Without maxrows only one row comes back; "-big" drops bigdata, which leaves systemd on top.
    TConfigItem one = MakeItem(QStringLiteral("TOPPROCESSMEM"), {{"filter", "-big"}});
    CollectTopProcessMem(one, BasicReader());
    EXPECT_EQ(Column(one, 0), (QStringList{"systemd"}));
    // The pid column is typed UInt32.
    EXPECT_EQ(one.RawData.RawValues.at(0).at(1).type(), VarType::UInt32);
}

TEST(TopProcessPf, CumulativeCountsFollowTheProcess)
{
    TFakeProcTree tree;
    tree.setCpuTotal(1000);
    // A page-fault count is minor plus major faults, so a shows 100 + 5 = 105 and ranks below b's
    // 300.
    tree.put({.pid = 50, .name = QStringLiteral("a"), .start = 1, .minflt = 100, .majflt = 5});
    tree.put({.pid = 51, .name = QStringLiteral("b"), .start = 2, .minflt = 300});
    TProcessReader reader(tree.root());
    TTopProcessPfList list;
    TConfigItem item = MakeItem(QStringLiteral("TOPPROCESSPF"), {{"maxrows", "5"}});
    list.Collect(item, reader);
    EXPECT_EQ(Column(item, 0), (QStringList{"b", "a"}));
    EXPECT_EQ(Column(item, 2), (QStringList{"300", "105"}));

    tree.put({.pid = 50, .name = QStringLiteral("a"), .start = 1, .minflt = 500, .majflt = 5});
    // Pid 51 with a new start time is a new process; its entry is replaced in place rather than
    // freed, which keeps the list at two entries.
    tree.put({.pid = 51, .name = QStringLiteral("c"), .start = 9, .minflt = 2}); // pid reused
    list.Collect(item, reader);
    EXPECT_EQ(Column(item, 0), (QStringList{"a", "c"}));
    EXPECT_EQ(Column(item, 2), (QStringList{"505", "2"}));
    const QList<TProcessItemPf> entries = list.Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).LastPageFaults, 105u);
    EXPECT_EQ(entries.at(1).LastPageFaults, 2u) << "the new process starts its own history";
}

TEST(ProcessMemory, SumsEveryProcessOfTheNameIn64Bits)
{
    TFakeProcTree tree;
    tree.setCpuTotal(100000);
    // Memory sizes are in KiB: 3ull << 20 KiB is 3 GiB, and a plus b give 5 GiB of working set.
    const Proc a{.pid = 60, .name = QStringLiteral("Worker"), .start = 1, .utime = 100, .minflt = 10,
                 .threads = 4, .rssKb = 3ull << 20, .anonKb = 2ull << 20, .swapKb = 1ull << 20, .fds = 5};
    const Proc b{.pid = 61, .name = QStringLiteral("worker"), .start = 2, .utime = 100, .minflt = 20,
                 .threads = 2, .rssKb = 2ull << 20, .anonKb = 1ull << 20, .swapKb = 0, .fds = 3};
    tree.put(a);
    tree.put(b);
    tree.put({.pid = 62, .name = QStringLiteral("other"), .start = 3, .rssKb = 100});
    TProcessReader reader(tree.root());
    TProcessMonitors monitors;
    // The key WORKER matches both Worker and worker, so name matching ignores case and sums both
    // processes.
    TConfigItem item = MakeItem(QStringLiteral("PROCESSMEM"), {{"key", "WORKER"}});

    monitors.Collect(item, reader);
    EXPECT_EQ(item.RawData.Titles, (QStringList{"working_set", "page_file_usage", "page_faults", "cpu", "private_usage",
                                                 "handles", "threads"}));
    ASSERT_EQ(item.RawData.RawValues.size(), 1);
    EXPECT_EQ(item.RawData.RawValues.at(0).at(0).toUInt64(), 5ull << 30) << "5 GiB: no 32-bit overflow";
    // a's anon plus swap, 2 + 1 GiB, and b's 1 + 0 GiB give 4 GiB of page_file_usage.
    EXPECT_EQ(Column(item, 1), (QStringList{QString::number(4ull << 30)}));
    EXPECT_EQ(Column(item, 2), (QStringList{"30"}));
    EXPECT_EQ(Column(item, 3), (QStringList{""})) << "no previous sample yet: null, not 0";
    EXPECT_TRUE(item.RawData.RawValues.at(0).at(3).isNull());
    EXPECT_EQ(Column(item, 5), (QStringList{"8"}));
    EXPECT_EQ(Column(item, 6), (QStringList{"6"}));
    // One monitor is kept for each matching process.
    EXPECT_EQ(monitors.Count(), 2);

    // 1000 ticks of machine time: a used 104 (10.4% -> 10), b used 56 (5.6% -> 6).
    tree.setCpuTotal(101000);
    Proc a2 = a;
    a2.utime = 204;
    tree.put(a2);
    Proc b2 = b;
    b2.utime = 156;
    tree.put(b2);
    monitors.Collect(item, reader);
    // a's 104 ticks round to 10 and b's 56 to 6; the item shows their total, 16.
    EXPECT_EQ(Column(item, 3), (QStringList{"16"}));

    // A second item with the same key moments later shares the monitors: the share stands
    // instead of being measured over a few ticks.
    tree.setCpuTotal(101005);
    a2.utime = 209;
    tree.put(a2);
    TConfigItem again = MakeItem(QStringLiteral("PROCESSMEM"), {{"key", "worker"}});
    // again has a different key spelling, but case is ignored, so it finds the same two monitors
    // and their standing share.
    monitors.Collect(again, reader);
    EXPECT_EQ(Column(again, 3), (QStringList{"16"}));
    EXPECT_EQ(Column(again, 0), Column(item, 0)) << "the counters are read afresh all the same";

    // b's pid goes to a new "worker": its monitor is replaced, not measured against the old times;
    // a's 5 ticks since the last full window are 0.5%, rounded to 1.
    tree.setCpuTotal(102000);
    Proc b3 = b2;
    b3.start = 77;
    b3.utime = 5;
    tree.put(b3);
    // a's 209 - 204 = 5 ticks are measured from the 101000 sample; b's replacement monitor has no
    // baseline yet, leaving a's 1.
    monitors.Collect(item, reader);
    EXPECT_EQ(Column(item, 3), (QStringList{"1"}));
    // The replaced monitor takes b's place, so the count stays 2.
    EXPECT_EQ(monitors.Count(), 2);
    EXPECT_TRUE(item.RawData.LastError.isEmpty());
}

TEST(ProcessMemory, UnknownKeyGivesNoValuesAndNoError)
{
    TProcessMonitors monitors;
    TConfigItem item = MakeItem(QStringLiteral("PROCESSMEM"), {{"key", "nosuchprogram"}});
    // A key that matches nothing creates no monitor and sets no error.
    monitors.Collect(item, TProcessReader(BasicRoot()));
    EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    EXPECT_TRUE(item.RawData.LastError.isEmpty());
    EXPECT_EQ(monitors.Count(), 0);

    TConfigItem kthread = MakeItem(QStringLiteral("PROCESSMEM"), {{"key", "kthreadd"}});
    monitors.Collect(kthread, TProcessReader(BasicRoot()));
    // kthreadd exists in the fixture but has no working set, and the item reports nothing for it.
    EXPECT_TRUE(kthread.RawData.RawValues.isEmpty()) << "a working set of 0 gives no values";
}

TEST(ProcessCount, TotalsOfTheTree)
{
    TConfigItem item = MakeItem(QStringLiteral("PROCESSCOUNT"));
    CollectProcessCount(item, TProcessReader(BasicRoot()));
    EXPECT_EQ(item.RawData.Titles, (QStringList{"total_processes", "total_handles", "total_threads"}));
    // The fixture holds six process entries, kernel threads included.
    EXPECT_EQ(Column(item, 0), (QStringList{"6"}));
    EXPECT_EQ(Column(item, 1), (QStringList{"14"})) << "5 + 7 + 2 descriptors; unreadable tables count nothing";
    EXPECT_EQ(Column(item, 2), (QStringList{"47"})) << "1 + 1 + 3 + 40 + 2";

    TConfigItem none = MakeItem(QStringLiteral("PROCESSCOUNT"));
    // A root with no proc tree leaves no values and sets an error.
    CollectProcessCount(none, TProcessReader(QStringLiteral("/nonexistent-orvane-root")));
    EXPECT_TRUE(none.RawData.RawValues.isEmpty());
    EXPECT_FALSE(none.RawData.LastError.isEmpty());
}

} // namespace
