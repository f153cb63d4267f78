/*
 * Checks the memory and paging readers on fixture trees and on the live machine: physical memory,
 * commit totals, the process's virtual address space, and the fault and swap counters from vmstat.
 * A missing or incomplete file must make the read fail with a message that names the file or the
 * missing field.
 */
#include "platform/FixtureTrees.h"
#include "platform/MemoryInfo.h"
#include "platform/PagingCounters.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
constexpr quint64 GiB = quint64(1) << 30;
}

TEST(MemoryReader, PhysicalCommitAndAddressSpacePairs)
{
    TMemoryStatus s;
    QString error;
    ASSERT_TRUE(TMemoryReader(FixtureTree("cpu2")).Read(s, &error)) << error.toStdString();
    EXPECT_EQ(s.TotalPhys, 16 * GiB);
    EXPECT_EQ(s.AvailPhys, 6 * GiB);
    EXPECT_EQ(s.TotalPageFile, 20 * GiB); // memory plus swap
    EXPECT_EQ(s.AvailPageFile, 8 * GiB);  // less the 12 GiB committed
    EXPECT_EQ(s.Committed, 12 * GiB);
    EXPECT_EQ(s.Cache, 4 * GiB);
    // The fixture's stack ends below 2^47, the x86-64 user address space.
    EXPECT_EQ(s.TotalVirtual, quint64(1) << 47);
    // The used part of the address space is 25600 pages. The page size comes from the host, so the
    // expected figure follows whichever machine runs the test.
    EXPECT_EQ(s.TotalVirtual - s.AvailVirtual, 25600 * quint64(::sysconf(_SC_PAGESIZE)));
}

TEST(MemoryReader, OldKernelWithoutSwapOvercommitted)
{
    // No MemAvailable: free + buffers + cache stand in. No swap: the commit limit is the
    // memory itself, and a commit beyond it leaves nothing rather than wrapping around.
    TMemoryStatus s;
    ASSERT_TRUE(TMemoryReader(FixtureTree("arm")).Read(s));
    EXPECT_EQ(s.TotalPhys, 2 * GiB);
    EXPECT_EQ(s.AvailPhys, 1 * GiB);
    EXPECT_EQ(s.TotalPageFile, 2 * GiB);
    EXPECT_EQ(s.AvailPageFile, 0u);
    EXPECT_EQ(s.Committed, 3 * GiB) << "the figure itself, even past the limit";
    // The expected cache is 393216 kB, that is 384 MiB, given in bytes.
    EXPECT_EQ(s.Cache, 393216u * 1024);
    // No /proc/self figures in that tree: the virtual pair stays empty.
    EXPECT_EQ(s.TotalVirtual, 0u);
    EXPECT_EQ(s.AvailVirtual, 0u);
}

TEST(MemoryReader, MissingOrEmptyMeminfoIsAnError)
{
    TMemoryStatus s;
    QString error;
    EXPECT_FALSE(TMemoryReader(FixtureTree("cpu8")).Read(s, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("meminfo"))) << error.toStdString();

    TFixtureCopy copy(QStringLiteral("cpu2"));
    // This meminfo exists but has only SwapTotal, so the error must name the missing MemTotal
    // field rather than the file.
    copy.Write(QStringLiteral("proc/meminfo"), "SwapTotal: 0 kB\n");
    error.clear();
    EXPECT_FALSE(TMemoryReader(copy.root()).Read(s, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("MemTotal"))) << error.toStdString();
}

TEST(MemoryReader, LiveFiguresMatchTheMachine)
{
    TMemoryStatus s;
    ASSERT_TRUE(TMemoryReader().Read(s));
    const QByteArray meminfo = ReadFileBytes(QStringLiteral("/proc/meminfo"));
    const qsizetype at = meminfo.indexOf("MemTotal:");
    ASSERT_GE(at, 0);
    // Skips the nine characters of "MemTotal:", takes the rest of the line, drops the kB unit and
    // scales kilobytes to bytes.
    const quint64 kb = meminfo.mid(at + 9, meminfo.indexOf('\n', at) - at - 9).replace("kB", "").trimmed().toULongLong();
    EXPECT_EQ(s.TotalPhys, kb * 1024);
    EXPECT_LE(s.AvailPhys, s.TotalPhys);
    EXPECT_GT(s.TotalPageFile, 0u);
    // 47 bits on x86-64, 39 to 52 bits elsewhere.
    EXPECT_GE(s.TotalVirtual, quint64(1) << 39);
    EXPECT_GT(s.AvailVirtual, 0u);
    EXPECT_LT(s.AvailVirtual, s.TotalVirtual);
}

TEST(PagingReader, CountersAreCutTo32BitsAndHardFaultPagesAddSwapOut)
{
    TPagingCounters c;
    QString error;
    ASSERT_TRUE(TPagingReader(FixtureTree("cpu2")).Read(c, &error)) << error.toStdString();
    // 4294966296 is 2^32 minus 1000, still within 32 bits, so it passes unchanged. Pages is pages
    // in plus pages out: 1000 + 40.
    EXPECT_EQ(c.PageFaults, 4294966296u);
    EXPECT_EQ(c.PagesInput, 1000u);
    EXPECT_EQ(c.PagesOutput, 40u);
    EXPECT_EQ(c.Pages, 1040u);

    const QByteArray big = "pgfault 4294967396\npgmajfault 7\n"; // 2^32 + 100, no swap support
    ASSERT_TRUE(ParseVmstat(big.constData(), big.size(), c));
    EXPECT_EQ(c.PageFaults, 100u);
    // The text has no swap-out line, so PagesOutput is 0.
    EXPECT_EQ(c.PagesOutput, 0u);

    const QByteArray noMajor = "pgfault 5\npgmajfaultx 1\n";
    // A key that only starts with pgmajfault does not count, so the major-fault line is missing
    // and parsing fails.
    EXPECT_FALSE(ParseVmstat(noMajor.constData(), noMajor.size(), c));
    EXPECT_FALSE(TPagingReader(FixtureTree("arm")).Read(c, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("vmstat"))) << error.toStdString();
}
