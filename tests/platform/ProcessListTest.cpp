/*
 * Tests the reading of process figures from a /proc-shaped tree. It covers the parsing of stat and
 * statm lines on their own, and a TProcessReader that is built on a root folder and a page size.
 * The reader lists the pids, reads one process or all of them for a mask of pf flags, and sums the
 * machine's ticks. The trees come from a fixture folder, temporary folders written per case, or
 * the live /proc. Forked children give descriptor tables of a known size and a process owned by
 * another user.
 */
#include "platform/ProcessList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Root of the fixture tree that the reader uses in place of "/".
QString BasicRoot()
{
    return FixturePath(QStringLiteral("platform/proc-basic"));
}

TEST(ProcStatParse, FieldsCountFromTheLastParenthesis)
{
    // The fields after text are the expected sample; state and ppid default to zero so the failing
    // cases can leave them out.
    struct Case
    {
        const char *text;
        bool ok;
        qint64 pid;
        quint64 utime, stime, faults, threads, start;
        char state = 0;
        qint64 ppid = 0;
    };
    // In the first case, counting from the ")" gives state S, ppid 0, the fault fields 10 and 2
    // (summed into 12), utime 30, stime 40, 5 threads and start time 99. The "cut" case stops
    // after stime, so it lacks the thread and start fields and must fail.
    const Case cases[] = {
        {"1 (init) S 0 1 1 0 -1 0 10 0 2 0 30 40 0 0 20 0 5 0 99 0 0", true, 1, 30, 40, 12, 5, 99, 'S', 0},
        // A name that itself looks like the end of the name and more fields.
        {"42 (a) R 1 2 3 (b) S 1 42 42 0 -1 0 7 0 1 0 11 12 0 0 20 0 2 0 500 0", true, 42, 11, 12, 8, 2, 500, 'S', 1},
        {"7 (sp ace)) Z 1 7 7 0 -1 0 0 0 0 0 1 2 0 0 20 0 1 0 3 0", true, 7, 1, 2, 0, 1, 3, 'Z', 1},
        {"8 (cut) S 1 8 8 0 -1 0 0 0 0 0 1 2", false, 0, 0, 0, 0, 0, 0},
        {"9 no parenthesis S 1 9", false, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TProcessSample s;
        // The length is passed explicitly, so the parser does not depend on a terminating NUL; the
        // empty string gives length 0 and must fail.
        ASSERT_EQ(ParseProcStat(c.text, qsizetype(strlen(c.text)), s), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(s.Key.Pid, c.pid);
        EXPECT_EQ(s.UserTicks, c.utime);
        EXPECT_EQ(s.KernelTicks, c.stime);
        EXPECT_EQ(s.PageFaults, c.faults);
        EXPECT_EQ(s.Threads, c.threads);
        EXPECT_EQ(s.Key.StartTime, c.start);
        EXPECT_EQ(s.State, c.state);
        EXPECT_EQ(s.ParentPid, c.ppid);
    }
}

TEST(ProcessReader, ReadsTheFixtureTree)
{
    TProcessReader reader(BasicRoot(), 4096); // the fixture's statm files count pages of 4 KiB
    // Pid 77 is listed because its folder exists, even though its stat file cannot be parsed.
    EXPECT_EQ(reader.ListPids(), (QList<qint64>{1, 2, 42, 77, 100, 300}));

    // The indices below rely on the samples keeping the ListPids order with pid 77 dropped.
    const QList<TProcessSample> all = reader.ReadAll(pfName | pfMemory | pfHandles);
    ASSERT_EQ(all.size(), 5) << "pid 77 has a cut stat file and is skipped";

    const TProcessSample &weird = all.at(2);
    EXPECT_EQ(weird.Name, QStringLiteral("my (weird) prog")) << "the executable link keeps spaces and parentheses";
    EXPECT_EQ(weird.UserTicks, 700u);
    EXPECT_EQ(weird.Threads, 3u);
    EXPECT_EQ(weird.Handles, 2);

    const TProcessSample &kthread = all.at(1);
    EXPECT_EQ(kthread.Name, QStringLiteral("kthreadd"));
    EXPECT_FALSE(kthread.HasMemory);

    const TProcessSample &big = all.at(3);
    EXPECT_EQ(big.Name, QStringLiteral("bigdata"));
    // Five GiB does not fit in 32 bits, so pages times page size must be computed in 64 bits.
    EXPECT_EQ(big.WorkingSet, 5ull * 1024 * 1024 * 1024);
    // This figure also exceeds 32 bits once multiplied by 1024.
    EXPECT_EQ(big.PrivateUsage, (5000000ull + 1048576ull) * 1024);
    EXPECT_EQ(big.PageFaults, 1000000u);

    const TProcessSample &worker = all.at(4);
    EXPECT_EQ(worker.Handles, -1) << "an unreadable descriptor table leaves only that field out";
    EXPECT_TRUE(worker.HasMemory);
    EXPECT_EQ(worker.WorkingSet, 400u * 1024);

    const std::optional<TMachineTicks> machine = reader.ReadMachineTicks();
    ASSERT_TRUE(machine);
    // Written as a sum of the fixture's counters, so each term can be matched against the file.
    EXPECT_EQ(machine->Total, 1000u + 50 + 400 + 8000 + 100 + 10 + 20 + 5);
    EXPECT_EQ(machine->Processors, 1) << "one cpuN line";
}

// The private bytes are the anonymous resident pages of statm (resident minus file and shared
// memory pages) plus the swapped-out bytes, which only status carries: status is read while
// some swap space is in use or when /proc/swaps cannot tell.
TEST(ProcessReader, PrivateBytesFromStatmAndSwapOnlyWhileSwapIsInUse)
{
    // One scenario: the contents of the swaps file and the private KiB that result.
    struct Case
    {
        const char *what;
        const char *swaps; // nullptr: no such file
        quint64 privateKb;
    };
    // Only the header line, with the column names that the swaps file carries.
    const char *title = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    // One partition with a Used column of 0.
    const QByteArray unused = QByteArray(title) + "/dev/sda2                               partition\t8388604\t\t0\t\t-2\n";
    // Adds a second area that has 5120 in use, so some swap is in use.
    const QByteArray used = unused + "/swapfile                               file\t\t1048572\t\t5120\t\t-3\n";
    const QByteArray none = title;
    // The 300 comes from statm: 400 resident minus 100 file or shared pages, at 1 KiB each. The 64
    // is the VmSwap figure from status, which is added only in the cases where status gets read.
    // An unreadable swaps line falls back to reading status, like a missing file.
    const Case cases[] = {
        {"no swaps file", nullptr, 300 + 64},
        {"no swap area", none.constData(), 300},
        {"swap areas, none used", unused.constData(), 300},
        {"one area in use", used.constData(), 300 + 64},
        {"a line that cannot be read", "Filename Type\n/dev/x partition\n", 300 + 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString proc = dir.path() + QStringLiteral("/proc");
        QDir().mkpath(proc + QStringLiteral("/7"));
        // A complete stat line, so the process itself reads successfully and only the memory
        // figures vary between cases.
        WriteFileBytes(proc + QStringLiteral("/7/stat"),
                       "7 (app) S 1 7 7 0 -1 4194304 10 0 0 0 5 5 0 0 20 0 1 0 900 4096000 250 0\n");
        // 1000 pages of 1 KiB, 400 resident, 100 of them file or shared memory pages.
        WriteFileBytes(proc + QStringLiteral("/7/statm"), "1000 400 100 20 0 300 0\n");
        // Status repeats the resident figures, but only VmSwap changes the expected result.
        WriteFileBytes(proc + QStringLiteral("/7/status"),
                       "Name:\tapp\nVmRSS:\t  400 kB\nRssAnon:\t  300 kB\nVmSwap:\t   64 kB\n");
        if (c.swaps)
            WriteFileBytes(proc + QStringLiteral("/swaps"), c.swaps);
        TProcessSample s;
        // A page size of 1024 makes each statm page one KiB, which matches the comment above.
        ASSERT_TRUE(TProcessReader(dir.path(), 1024).ReadProcess(7, pfMemory, s));
        EXPECT_TRUE(s.HasMemory);
        EXPECT_EQ(s.WorkingSet, 400u * 1024);
        EXPECT_EQ(s.PrivateUsage, c.privateKb * 1024);
    }
}

// Working set is resident pages times the page size, and private usage is resident minus shared.
// For "50 10 12", resident 10 minus shared 12 would go negative and is clamped to 0.
TEST(ProcStatmParse, NoAddressSpaceIsNoMemory)
{
    struct Case
    {
        const char *text;
        bool ok, hasMemory;
        quint64 working, priv;
    };
    const Case cases[] = {
        {"1000 400 100 20 0 300 0\n", true, true, 400 * 4096, 300 * 4096},
        {"0 0 0 0 0 0 0\n", true, false, 0, 0}, // a kernel thread or an ended process
        {"50 10 12 1 0 5 0", true, true, 10 * 4096, 0}, // counters read apart: never below 0
        {"1000 400", false, false, 0, 0},
        {"", false, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TProcessSample s;
        ASSERT_EQ(ParseProcStatm(c.text, qsizetype(strlen(c.text)), 4096, s), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(s.HasMemory, c.hasMemory);
        EXPECT_EQ(s.WorkingSet, c.working);
        EXPECT_EQ(s.PrivateUsage, c.priv);
    }
}

// The open descriptors are as many as the process's descriptor folder lists.
TEST(ProcessReader, DescriptorsAsTheFolderListsThem)
{
    // The child signals through this pipe once its descriptors are open, so the parent never
    // counts a half-built table.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Twenty duplicates of descriptor 0 give a table of at least 20, which is checked below.
        for (int i = 0; i < 20; ++i)
            (void)::dup(0);
        (void)!::write(ready[1], "x", 1);
        // The child waits until it is killed, so its table stays fixed while the parent reads it.
        for (;;)
            ::pause();
    }
    ASSERT_GT(child, 0);
    char byte = 0;
    // Blocks until the child has written its byte.
    const ssize_t got = ::read(ready[0], &byte, 1);
    const qsizetype listed = QDir(QStringLiteral("/proc/%1/fd").arg(child))
                                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                 .size();
    TProcessSample s;
    // The folder count and ReadProcess are taken back to back, while the child is known to be
    // idle.
    const bool read = TProcessReader().ReadProcess(child, pfHandles, s);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The assertions come after the kill and the closing, so a failing assertion never leaves the
    // child running.
    ASSERT_EQ(got, 1);
    ASSERT_TRUE(read);
    EXPECT_GE(listed, 20);
    EXPECT_EQ(s.Handles, listed);
}

// Only the descriptor tables this user may read count: another user's process has no figure,
// however the number is come by.
TEST(ProcessReader, AnotherUsersDescriptorsAreNotCounted)
{
    // Only root can switch the child to a different user id.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // -2 marks a value that was never read, for example when the switch of ids failed; the
        // parent's -3 marks that nothing arrived.
        qint64 result[2] = {-2, -2};
        // The group ids are set before the user ids, because once the user ids are dropped the
        // process may no longer change its groups.
        if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
            TProcessReader reader;
            TProcessSample s;
            // The parent is the test process, which still runs as root.
            if (reader.ReadProcess(::getppid(), pfHandles, s)) // root's
                result[0] = s.Handles;
            if (reader.ReadProcess(::getpid(), pfHandles, s)) // its own
                result[1] = s.Handles;
        }
        (void)!::write(pipeFds[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // Both values are filled in only if a full read arrives, which the size check below confirms.
    qint64 result[2] = {-3, -3};
    const ssize_t n = ::read(pipeFds[0], result, sizeof result);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(n, qint64(sizeof result));
    EXPECT_EQ(result[0], -1) << "root's descriptor table may not be read by another user";
    EXPECT_GE(result[1], 2);
}

TEST(ProcessReader, MissingTreeGivesNothing)
{
    // A root that does not exist must give an empty pid list and no ticks, rather than an error.
    TProcessReader reader(QStringLiteral("/nonexistent-orvane-root"));
    EXPECT_TRUE(reader.ListPids().isEmpty());
    EXPECT_FALSE(reader.ReadMachineTicks());
}

TEST(ProcessReader, OwnProcessMatchesTheKernel)
{
    // The same figures as the kernel's status file, read just before and just after (the
    // process may grow in between).
    const auto statusKb = [](const QByteArray &status, const char *name) {
        // Finds the field name, takes the first word after it and converts it from KiB to bytes,
        // or returns -1 if the field is missing. For example, "VmRSS:\t  400 kB" gives 409600.
        const qsizetype at = status.indexOf(name);
        return at < 0 ? -1.0 : status.mid(at + qsizetype(strlen(name))).trimmed().split(' ').at(0).toDouble() * 1024;
    };
    const QByteArray before = ReadFileBytes(QStringLiteral("/proc/self/status"));
    TProcessReader reader;
    TProcessSample s;
    ASSERT_TRUE(reader.ReadProcess(::getpid(), pfName | pfMemory | pfHandles, s));
    const QByteArray after = ReadFileBytes(QStringLiteral("/proc/self/status"));
    EXPECT_EQ(s.Key.Pid, ::getpid());
    // The name of the test binary that runs these tests.
    EXPECT_EQ(s.Name, QStringLiteral("test_platform"));
    EXPECT_TRUE(s.HasMemory);
    EXPECT_GT(s.WorkingSet, 1024u * 1024);
    // The process may allocate between the two status reads and the sample, so each bound allows
    // 64 KiB of drift.
    const double slack = 64 * 1024;
    EXPECT_GE(double(s.WorkingSet), statusKb(before, "VmRSS:") - slack);
    EXPECT_LE(double(s.WorkingSet), statusKb(after, "VmRSS:") + slack);
    // Private usage is checked as anonymous resident memory plus swap, the same sum as in the swap
    // test above.
    EXPECT_GE(double(s.PrivateUsage), statusKb(before, "RssAnon:") + statusKb(before, "VmSwap:") - slack);
    EXPECT_LE(double(s.PrivateUsage), statusKb(after, "RssAnon:") + statusKb(after, "VmSwap:") + slack);
    EXPECT_GE(s.Handles, 3);
    EXPECT_GE(s.Threads, 1u);
    EXPECT_TRUE(reader.ListPids().contains(::getpid()));
    ASSERT_TRUE(reader.ReadMachineTicks());
    // The count of cpuN lines must equal the number of configured processors.
    EXPECT_EQ(reader.ReadMachineTicks()->Processors, int(::sysconf(_SC_NPROCESSORS_CONF)));
}

} // namespace
