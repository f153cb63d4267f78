/*
 * Checks the memory items over fixture trees read by TMemoryReader and over the live /proc:
 * physical RAM, page file, virtual memory, and the MEMORY row that joins them. It also checks the
 * shared MemoryPairValues arithmetic, the PagingRates function, and the TPageFaults item, which
 * keeps a baseline between samples. The Memory helper runs a Collect function through CollectItem,
 * so each item is checked by its titles and row texts. The paging tests pass explicit seconds to
 * Collect, and the calls on one TPageFaults object run in order: each call measures against the
 * baseline the earlier calls left.
 */
#include "OneClassSet.h"
#include "engine/EngineTestSupport.h"
#include "providers/LinuxClasses.h"
#include "providers/MemoryProviders.h"
#include "providers/ProcessTable.h"
#include "providers/SystemProviderSupport.h"

#include <unistd.h>

namespace {
// 2^30 bytes, used to write the fixtures' expected byte counts.
constexpr quint64 GiB = quint64(1) << 30;

// Runs a memory item's Collect form on `reader`.
template <typename Collect>
TConfigItem Memory(const char *keyword, Collect collect, const TMemoryReader &reader)
{
    return CollectItem(QString::fromLatin1(keyword), [&](TConfigItem &item) { collect(item, reader); });
}

// Input and output pages default to 0, so cases that only check fault rates can leave them out.
TPagingCounters Counters(quint32 faults, quint32 pages, quint32 in = 0, quint32 out = 0)
{
    TPagingCounters c;
    c.PageFaults = faults;
    c.Pages = pages;
    c.PagesInput = in;
    c.PagesOutput = out;
    return c;
}
} // namespace

TEST(MemoryItems, PairsFromMeminfoWithSwap)
{
    const TMemoryReader reader(FixtureTree(QStringLiteral("cpu2")));
    // In the cpu2 fixture, 10 GiB used of 16 GiB is 62.5 percent and 6 GiB free is 37.5 percent.
    // Truncation turns these into 62 and 37.
    const TConfigItem ram = Memory("PHYSICALRAM", CollectPhysicalRam, reader);
    EXPECT_EQ(ram.RawData.Titles, QStringList({"usedbytes", "total", "usedpct", "freebytes", "freepct"}));
    // Both percentages truncated: they need not add up to 100.
    EXPECT_EQ(RowTexts(ram), QStringList({"10737418240", "17179869184", "62", "6442450944", "37"}));
    // Every value of the row is an unsigned 64-bit number, the percentages included.
    for (const Variant &v : ram.RawData.RawValues[0])
        EXPECT_EQ(v.type(), VarType::UInt64);

    const TConfigItem page = Memory("PAGEFILE", CollectPageFile, reader);
    EXPECT_EQ(page.RawData.Titles, QStringList({"used", "total", "usedpct", "free", "freepct"}));
    // Total 20 GiB with 12 GiB used gives 60 percent used and 8 GiB, or 40 percent, free.
    EXPECT_EQ(RowTexts(page), QStringList({QString::number(12 * GiB), QString::number(20 * GiB), "60", QString::number(8 * GiB), "40"}));

    // The fixture gives used virtual memory as 25600 pages. The expected bytes are therefore
    // scaled by this machine's page size, while the total is a fixed 2^47 bytes.
    const quint64 vmSize = 25600 * quint64(::sysconf(_SC_PAGESIZE));
    const TConfigItem virt = Memory("VIRTUALMEMORY", CollectVirtualMemory, reader);
    EXPECT_EQ(Value(virt, "used").toUInt64(), vmSize);
    EXPECT_EQ(Value(virt, "total").toUInt64(), quint64(1) << 47);

    const TConfigItem all = Memory("MEMORY", CollectMemory, reader);
    EXPECT_EQ(all.RawData.Titles,
              QStringList({"physusedbytes", "phystotalbytes", "physusedpct", "physfreebytes", "physfreepct", "virtusedbytes",
                           "virttotalbytes", "virtusedpct", "virtfreebytes", "virtfreepct", "pageusedbytes", "pagetotalbytes",
                           "pageusedpct", "pagefreebytes", "pagefreepct"}));
    // MEMORY joins the three pairs in the order physical, virtual, page file. The slices of five
    // below check each part against the item collected on its own.
    const QStringList row = RowTexts(all);
    EXPECT_EQ(row.mid(0, 5), RowTexts(ram));
    EXPECT_EQ(row.mid(5, 5), RowTexts(virt));
    EXPECT_EQ(row.mid(10, 5), RowTexts(page));
}

TEST(MemoryItems, NoSwapAndNoVirtualFiguresStillWork)
{
    // No swap, overcommitted, and no /proc/self: the pairs give 0 rather than failing.
    const TMemoryReader reader(FixtureTree(QStringLiteral("arm")));
    // In the arm fixture the page file's total and used are both 2 GiB, so usedpct is 100 and both
    // free values are 0.
    EXPECT_EQ(RowTexts(Memory("PAGEFILE", CollectPageFile, reader)),
              QStringList({QString::number(2 * GiB), QString::number(2 * GiB), "100", "0", "0"}));
    EXPECT_EQ(RowTexts(Memory("VIRTUALMEMORY", CollectVirtualMemory, reader)), QStringList({"0", "0", "0", "0", "0"}));
    const TConfigItem all = Memory("MEMORY", CollectMemory, reader);
    // All fifteen columns are still there and no error is set, even though the virtual pair is all
    // zeros.
    EXPECT_EQ(all.RawData.RawValues.value(0).size(), 15);
    EXPECT_TRUE(all.RawData.LastError.isEmpty());
}

TEST(MemoryItems, UnreadableMeminfoIsAnError)
{
    // Meminfo in the cpu8 fixture cannot be read. Every item, even VIRTUALMEMORY and PAGEFILE,
    // must then give no row and an error that names meminfo.
    const TMemoryReader reader(FixtureTree(QStringLiteral("cpu8")));
    const struct
    {
        const char *keyword;
        void (*collect)(TConfigItem &, const TMemoryReader &);
    } items[] = {{"PHYSICALRAM", CollectPhysicalRam}, {"VIRTUALMEMORY", CollectVirtualMemory}, {"PAGEFILE", CollectPageFile}, {"MEMORY", CollectMemory}};
    for (const auto &i : items) {
        const TConfigItem item = Memory(i.keyword, i.collect, reader);
        EXPECT_TRUE(item.RawData.RawValues.isEmpty()) << i.keyword;
        EXPECT_TRUE(item.RawData.LastError.contains(QStringLiteral("meminfo"))) << i.keyword;
    }
}

TEST(MemoryItems, PairArithmetic)
{
    // Values come in the order used, total, usedpct, free, freepct. For total 3 and available 1:
    // used is 2, 2*100/3 truncates to 66, and free 1 gives 33. A total of 0 gives all zeros rather
    // than a division by zero. In the last case used * 100 would overflow 64 bits, yet the
    // percentages must still come out as 75 and 25.
    struct Case
    {
        quint64 total, avail;
        QStringList values;
    } cases[] = {
        {0, 0, {"0", "0", "0", "0", "0"}},
        {100, 150, {"0", "100", "0", "100", "100"}}, // more available than total: all free
        {3, 1, {"2", "3", "66", "1", "33"}},
        // Large enough for used * 100 to pass 64 bits.
        {~quint64(0), quint64(1) << 62, {QString::number(~quint64(0) - (quint64(1) << 62)), QString::number(~quint64(0)), "75",
                                         QString::number(quint64(1) << 62), "25"}},
    };
    for (const Case &c : cases) {
        QStringList texts;
        for (const Variant &v : MemoryPairValues(c.total, c.avail))
            texts << v.toString(QLocale::c());
        EXPECT_EQ(texts, c.values) << c.total << " " << c.avail;
    }
}

TEST(MemoryItems, LivePhysicalMemoryMatchesMeminfo)
{
    const TConfigItem item = RunItem(QStringLiteral("PHYSICALRAM"));
    const QByteArray meminfo = ReadFileBytes(QStringLiteral("/proc/meminfo"));
    const qsizetype at = meminfo.indexOf("MemTotal:");
    // Takes the text after the nine characters of "MemTotal:" up to the newline, strips the kB
    // unit, and converts it to a number. Multiplying by 1024 then gives bytes.
    const quint64 kb = meminfo.mid(at + 9, meminfo.indexOf('\n', at) - at - 9).replace("kB", "").trimmed().toULongLong();
    EXPECT_EQ(Value(item, "total").toUInt64(), kb * 1024);
    EXPECT_LE(Value(item, "usedpct").toUInt64(), 100u);
    const TConfigItem page = RunItem(QStringLiteral("PAGEFILE"));
    EXPECT_GE(Value(page, "total").toUInt64(), kb * 1024); // memory plus any swap
}

TEST(PagingRates, RatesAndRatios)
{
    // The values are faults per second, hard faults per second, pages in and out per second, then
    // the read hit and miss ratios. In the first case, 3000 faults over 2 s give 1500, and 300
    // hard faults give 150. Input 200 and output 100 give 100 and 50. (3000-300)/3000 is a 90
    // percent hit ratio and a 10 percent miss ratio.
    struct Case
    {
        const char *what;
        TPagingBaseline base;
        quint64 now;
        TPagingCounters counters;
        QStringList values; // empty: no values
    } cases[] = {
        {"3000 faults and 300 hard in 2 s", {100, Counters(10000, 1000, 600, 400)}, 102, Counters(13000, 1300, 800, 500),
         {"1500", "150", "100", "50", "90", "10"}},
        {"first sample", {0, Counters(0, 0)}, 100, Counters(5, 1), {}},
        {"same second", {100, Counters(0, 0)}, 100, Counters(5, 1), {}},
        {"counter wrapped", {100, Counters(0xffffff00u, 0)}, 101, Counters(0x100, 0), {"512", "0", "0", "0", "100", "0"}},
        {"rates truncated", {100, Counters(0, 0)}, 103, Counters(10, 1), {"3", "0", "0", "0", "100", "0"}},
        {"quiet interval", {100, Counters(7, 3)}, 110, Counters(7, 3), {"0", "0", "0", "0", "0", "0"}},
        {"more hard than all", {100, Counters(0, 0)}, 101, Counters(10, 20), {"10", "20", "0", "0", "0", "200"}},
    };
    for (const Case &c : cases) {
        QStringList texts;
        // Every value, rates and ratios alike, must be of Currency type.
        for (const Variant &v : PagingRates(c.base, c.now, c.counters)) {
            EXPECT_EQ(v.type(), VarType::Currency) << c.what;
            texts << v.toString(QLocale::c());
        }
        EXPECT_EQ(texts, c.values) << c.what;
    }
    // A clock earlier than the baseline's second throws std::overflow_error instead of giving a
    // rate.
    EXPECT_THROW(PagingRates({100, Counters(0, 0)}, 99, Counters(1, 1)), std::overflow_error);
}

TEST(PageFaultsItem, BaselineAcrossSamplesAndFailedReads)
{
    // The fixture is copied so the test can rewrite or remove proc/vmstat between samples.
    TFixtureCopy tree(QStringLiteral("cpu2"));
    TProcessTable processes{TProcessReader(tree.root())};
    const TLinuxClasses classes(tree.root(), processes);
    TPageFaults faults;
    // Every run collects through the same TPageFaults object, so each run sees the baseline the
    // previous runs left.
    auto run = [&](quint64 now) {
        return CollectItem(QStringLiteral("PAGEFAULTS"), [&](TConfigItem &item) { faults.Collect(item, classes, now); });
    };
    // First sample: only a baseline.
    EXPECT_TRUE(run(100).RawData.RawValues.isEmpty());
    // Same second: no values, but its counts replace the baseline.
    tree.Write(QStringLiteral("proc/vmstat"), "pgfault 1000\npgmajfault 1000\npswpout 40\n");
    EXPECT_TRUE(run(100).RawData.RawValues.isEmpty());
    // A failed read leaves the baseline alone and shows no zeros; the log says why.
    tree.remove(QStringLiteral("proc/vmstat"));
    TLogCapture log;
    const TConfigItem failed = run(101);
    EXPECT_TRUE(failed.RawData.RawValues.isEmpty());
    // The error names the memory class that the item reads through TLinuxClasses, not the vmstat
    // file; the file name appears only in the log.
    EXPECT_EQ(failed.RawData.LastError, QStringLiteral("No paging counters in Win32_PerfRawData_PerfOS_Memory"));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("vmstat")));
    // 2000 faults, 100 of them hard (80 read, 20 swapped out), over 2 s since second 100.
    tree.Write(QStringLiteral("proc/vmstat"), "pgfault 3000\npgmajfault 1080\npswpout 60\n");
    // This measures from the baseline written at second 100: 2000 faults over 2 s give 1000. Hard
    // faults are (1080-1000) + (60-40) = 100, or 50 per second, split as 40 input and 10 output
    // pages per second. 1900 of 2000 gives a 95 percent hit ratio.
    const TConfigItem item = run(102);
    EXPECT_EQ(item.RawData.Titles, QStringList({"page_faults", "hard_faults", "pages_input_per_sec", "pages_output_per_sec",
                                                "read_hit_ratio", "read_miss_ratio"}));
    EXPECT_EQ(RowTexts(item), QStringList({"1000", "50", "40", "10", "95", "5"}));
}

TEST(PageFaultsItem, RatesThroughTheMemoryClassAcrossA32BitWrap)
{
    TFixtureCopy tree(QStringLiteral("cpu2")); // pgfault 4294966296, pgmajfault 1000, pswpout 40
    TProcessTable processes{TProcessReader(tree.root())};
    const TLinuxClasses classes(tree.root(), processes);
    TPageFaults faults;
    struct Step
    {
        const char *what;
        quint64 second;
        QByteArray vmstat; // empty: as it is
        QStringList values;
    } steps[] = {
        {"baseline", 100, {}, {}},
        // pgfault passed 2^32: 2000 more faults all the same, 100 of them read from disk.
        {"wrapped", 102, "pgfault 4294968296\npgmajfault 1100\npswpout 40\n", {"1000", "50", "50", "0", "95", "5"}},
        // No faults at all: zeros, not an error.
        {"quiet", 104, {}, {"0", "0", "0", "0", "0", "0"}},
    };
    // The steps share one TPageFaults object. The wrapped step gives 2000 faults, or 1000 per
    // second, and 100 hard faults, giving 50, 50 input pages and 95/5 ratios. The quiet step at
    // 104 then measures against the baseline left at 102, so equal counts give zeros.
    for (const Step &s : steps) {
        if (!s.vmstat.isEmpty())
            tree.Write(QStringLiteral("proc/vmstat"), s.vmstat);
        const TConfigItem item =
            CollectItem(QStringLiteral("PAGEFAULTS"), [&](TConfigItem &i) { faults.Collect(i, classes, s.second); });
        EXPECT_EQ(RowTexts(item), s.values) << s.what;
        EXPECT_TRUE(item.RawData.LastError.isEmpty()) << s.what;
    }
    // A class set without the class: an error and no values, and the baseline stays.
    const TOneClassSet none;
    const TConfigItem lost = CollectItem(QStringLiteral("PAGEFAULTS"), [&](TConfigItem &i) { faults.Collect(i, none, 105); });
    EXPECT_TRUE(lost.RawData.RawValues.isEmpty());
    EXPECT_FALSE(lost.RawData.LastError.isEmpty());
    tree.Write(QStringLiteral("proc/vmstat"), "pgfault 4294970296\npgmajfault 1100\npswpout 40\n");
    const TConfigItem after = CollectItem(QStringLiteral("PAGEFAULTS"), [&](TConfigItem &i) { faults.Collect(i, classes, 106); });
    EXPECT_EQ(Value(after, "page_faults").toString(), QStringLiteral("1000")) << "2000 faults over the 2 s since second 104";
}

TEST(PageFaultsItem, LiveCountersAfterOneSecond)
{
    TPageFaults faults;
    TConfigItem first = ItemOf(QStringLiteral("PAGEFAULTS"));
    // Two live samples one second apart; only the second can give a row. Its LastError is printed
    // if it gives none.
    faults.Collect(first, LinuxClasses(), 1000);
    TConfigItem second = ItemOf(QStringLiteral("PAGEFAULTS"));
    faults.Collect(second, LinuxClasses(), 1001);
    ASSERT_EQ(second.RawData.RawValues.size(), 1) << second.RawData.LastError.toStdString();
    EXPECT_GE(Value(second, "page_faults").toDouble(), 0);
}
