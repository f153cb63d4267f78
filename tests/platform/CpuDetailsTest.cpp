/*
 * Tests the platform readers against prepared fixture directory trees: package topology, cpufreq
 * values in MHz, cache descriptions, /proc/cpuinfo blocks and DMI fields. Each reader takes a root
 * path, so FixtureTree points it at a prepared tree instead of the running machine. TFixtureCopy
 * gives a writable copy in which single files are overwritten or removed to make faulty input.
 * Most tests are table-driven, printing the scenario, CPU number or text on failure.
 */
#include "platform/CpuInfo.h"
#include "platform/CpuTopology.h"
#include "platform/Identity.h"
#include "platform/FixtureTrees.h"

#include <gtest/gtest.h>

namespace {

TEST(CpuTopology, ProcessorsAndCoresOfEachPackage)
{
    struct Case
    {
        const char *scenario;
        QList<int> ids;
        QList<QList<int>> cpus;
        QList<int> cores;
    } cases[] = {
        {"hw-server", {0, 1}, {{0, 1, 2, 3}, {4, 5, 6, 7}}, {2, 2}},
        {"cpu2", {0}, {{0, 1}}, {2}},
        // No topology files: one package, each processor its own core.
        {"arm", {0}, {{0, 1, 2, 3}}, {4}},
    };
    // In hw-server each package lists four processors on two cores; cores holds the core count per
    // package.
    for (const Case &c : cases) {
        TCpuTopology t;
        ASSERT_TRUE(TCpuTopologyReader(FixtureTree(c.scenario)).Read(t)) << c.scenario;
        ASSERT_EQ(t.PackageList.size(), c.ids.size()) << c.scenario;
        for (qsizetype i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(t.PackageList[i].Id, c.ids[i]) << c.scenario;
            EXPECT_EQ(t.PackageList[i].Cpus, c.cpus[i]) << c.scenario;
            EXPECT_EQ(t.PackageList[i].Cores, c.cores[i]) << c.scenario;
        }
    }
}

TEST(CpuFrequency, MegaHertzFromCpufreqOrNothing)
{
    // A writable copy, so cpu1's files can be spoiled without touching the shared fixture.
    TFixtureCopy tree("hw-server");
    const QString dir = QStringLiteral("sys/devices/system/cpu/cpu1/cpufreq/");
    tree.Write(dir + "scaling_cur_freq", "<unknown>\n");
    // A value too large for the field must yield no value rather than a wrapped number.
    tree.Write(dir + "cpuinfo_max_freq", "99999999999999999999\n");
    struct Case
    {
        int cpu;
        std::optional<quint32> current, max;
    } cases[] = {
        {0, 2100, 3700},                  // 2100450 kHz rounds to 2100 MHz
        {1, std::nullopt, std::nullopt}, // text that is no number, a number past the range
        {2, 1000, 3700},
        {4, std::nullopt, std::nullopt}, // no cpufreq folder
        {99, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Returns each frequency as an optional: a missing, unreadable or out-of-range file gives
        // nullopt, as does a processor such as 99 with no folder.
        const TCpuFrequency f = ReadCpuFrequency(c.cpu, tree.root());
        EXPECT_EQ(f.CurrentMHz, c.current) << c.cpu;
        EXPECT_EQ(f.MaxMHz, c.max) << c.cpu;
    }
}

TEST(CpuCaches, LevelsTypesSizesAndSharing)
{
    // Caches come in index order. The L2 of cpu1 is shared with cpu3, and the L3 of 22528 KiB with
    // cpus 0 to 3. cpu4 has no cache entries in this tree, so it yields an empty list.
    const QList<TCpuCache> caches = ReadCpuCaches(1, FixtureTree("hw-server"));
    ASSERT_EQ(caches.size(), 4);
    EXPECT_EQ(caches[0].Level, 1);
    EXPECT_EQ(caches[0].Type, QStringLiteral("Data"));
    EXPECT_EQ(caches[2].Level, 2);
    EXPECT_EQ(caches[2].SizeKiB, 1024u);
    EXPECT_EQ(caches[2].SharedCpus, (QList<int>{1, 3}));
    EXPECT_EQ(caches[3].SizeKiB, 22528u);
    EXPECT_EQ(caches[3].SharedCpus, (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(ReadCpuCaches(4, FixtureTree("hw-server")).isEmpty());

    // A cache with a size that does not parse is left out; one without a sharing list is
    // the processor's own.
    TFixtureCopy tree("hw-server");
    // With index0 unparseable that entry is dropped, so index1 (Instruction) moves to the front
    // and 3 entries remain.
    tree.Write("sys/devices/system/cpu/cpu0/cache/index0/size", "lots\n");
    tree.remove("sys/devices/system/cpu/cpu0/cache/index3/shared_cpu_list");
    const QList<TCpuCache> odd = ReadCpuCaches(0, tree.root());
    ASSERT_EQ(odd.size(), 3);
    EXPECT_EQ(odd[0].Type, QStringLiteral("Instruction"));
    EXPECT_EQ(odd[2].SharedCpus, QList<int>{0});
}

TEST(CpuCaches, SizeTexts)
{
    struct Case
    {
        const char *text;
        std::optional<quint64> kib;
    } cases[] = {
        {"32K", 32}, {"1024K\n", 1024}, {"2M", 2048}, {"1G", 1024 * 1024}, {"512", 512},
        {"", std::nullopt}, {"K", std::nullopt}, {"-4K", std::nullopt}, {"12Q", std::nullopt},
        {"99999999999999999999K", std::nullopt},
    };
    // K, M and G scale to KiB, and a bare number is already KiB. For example "2M" gives 2 * 1024 =
    // 2048 and "1G" gives 1048576. An empty text, a unit alone, a negative value, an unknown
    // suffix or an overflowing value gives nullopt.
    for (const Case &c : cases)
        EXPECT_EQ(ParseCacheSize(c.text), c.kib) << c.text;
}

TEST(CpuInfoBlocks, OneEntryPerProcessorWithItsOwnFacts)
{
    // Processor 7 sits in package 1 with its own model name, so each entry keeps the facts of its
    // own block.
    const QList<TProcessorInfo> procs = ReadProcessorInfo(FixtureTree("hw-server"));
    ASSERT_EQ(procs.size(), 8);
    EXPECT_EQ(procs[0].Processor, 0);
    EXPECT_EQ(procs[0].PhysicalId, 0);
    EXPECT_EQ(procs[0].Name, QStringLiteral("Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz"));
    EXPECT_EQ(procs[0].Vendor, QStringLiteral("GenuineIntel"));
    EXPECT_EQ(procs[0].Family, QStringLiteral("6"));
    EXPECT_EQ(procs[0].Model, QStringLiteral("85"));
    EXPECT_EQ(procs[0].Stepping, QStringLiteral("4"));
    EXPECT_EQ(procs[7].Processor, 7);
    EXPECT_EQ(procs[7].PhysicalId, 1);
    EXPECT_EQ(procs[7].Name, QStringLiteral("Intel(R) Xeon(R) Gold 6140 CPU @ 2.30GHz"));

    QString error;
    // This tree yields no processors and sets an error text.
    EXPECT_TRUE(ReadProcessorInfo(FixtureTree("cpu2-later"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(CpuInfoBlocks, NamesFromAHeaderAndOddBlocks)
{
    struct Case
    {
        const char *text;
        QList<int> processors;
        QList<int> physical;
        QStringList names;
    } cases[] = {
        // Older ARM kernels name the processor once, before the blocks.
        {"Processor\t: ARMv7 Processor rev 4 (v7l)\nprocessor\t: 0\nBogoMIPS\t: 38.40\n\nprocessor\t: 1\nBogoMIPS\t: 38.40\n",
         {0, 1}, {-1, -1}, {"ARMv7 Processor rev 4 (v7l)", "ARMv7 Processor rev 4 (v7l)"}},
        {"processor : 0\nCPU implementer : 0x41\nCPU part : 0xd08\n", {0}, {-1}, {"ARM Cortex-A72"}},
        // A processor line that is no number does not start a block; a bad physical id is none.
        {"processor : 0\nphysical id : x\nmodel name : A\nprocessor : q\nmodel name : B\n", {0}, {-1}, {"A"}},
        {"", {}, {}, {}},
        {"garbage\n\x01\x02\n", {}, {}, {}},
    };
    // The ARM case with implementer 0x41 and part 0xd08 must get the name "ARM Cortex-A72" from
    // those ids. Without a physical id line, PhysicalId is -1. Empty or binary text gives no
    // entries.
    for (const Case &c : cases) {
        const QList<TProcessorInfo> procs = ProcessorsFromCpuinfo(c.text);
        QList<int> processors, physical;
        QStringList names;
        for (const TProcessorInfo &p : procs) {
            processors << p.Processor;
            physical << p.PhysicalId;
            names << p.Name;
        }
        EXPECT_EQ(processors, c.processors) << c.text;
        EXPECT_EQ(physical, c.physical) << c.text;
        EXPECT_EQ(names, c.names) << c.text;
    }
}

TEST(DmiFields, ValuesBlanksAndAbsence)
{
    const QString root = FixtureTree("hw-server");
    // hw-server has a DMI table and arm has none.
    EXPECT_TRUE(HasDmiTable(root));
    EXPECT_FALSE(HasDmiTable(FixtureTree("arm")));
    EXPECT_EQ(ReadDmiField("bios_version", root), QStringLiteral("2.12.2"));
    // Only blanks: no value. Absent (or root-only): no value.
    EXPECT_EQ(ReadDmiField("board_asset_tag", root), std::nullopt);
    EXPECT_EQ(ReadDmiField("board_serial", root), std::nullopt);
}

} // namespace
