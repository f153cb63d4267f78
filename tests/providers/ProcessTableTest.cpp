#include "FakeProcTree.h"
#include "ProviderTestHelpers.h"

#include "providers/ProcessBaselines.h"
#include "providers/ProcessCount.h"
#include "providers/ProcessMonitor.h"
#include "providers/ProcessTable.h"
#include "providers/TopProcessCpu.h"
#include "providers/TopProcessMem.h"
#include "providers/TopProcessPf.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Proc = TFakeProcTree::Proc;

// The five process items over one table, run one after the other as a collector pass runs them.
struct TProcessItems
{
    TTopProcessCpuList cpu;
    TTopProcessPfList pf;
    TProcessMonitors monitors;
    TConfigItem top = MakeItem(QStringLiteral("TOPPROCESSCPU"), {{"maxrows", "5"}});
    TConfigItem mem = MakeItem(QStringLiteral("TOPPROCESSMEM"), {{"maxrows", "5"}, {"counter", "ws"}});
    TConfigItem faults = MakeItem(QStringLiteral("TOPPROCESSPF"), {{"maxrows", "5"}});
    TConfigItem info = MakeItem(QStringLiteral("PROCESSMEM"), {{"key", "db"}});
    TConfigItem count = MakeItem(QStringLiteral("PROCESSCOUNT"));

    void Pass(TProcessTable &table, bool withCount = true)
    {
        cpu.Collect(top, table);
        CollectTopProcessMem(mem, table);
        pf.Collect(faults, table);
        monitors.Collect(info, table);
        if (withCount)
            CollectProcessCount(count, table);
    }
};

TEST(ProcessTable, OnePassOfSeveralItemsWalksProcOnce)
{
    TFakeProcTree tree;
    tree.setCpuTotal(100000);
    Proc db{.pid = 10, .name = QStringLiteral("db"), .start = 5, .utime = 100, .minflt = 70, .threads = 3,
            .rssKb = 4096, .anonKb = 1024, .fds = 4};
    Proc web{.pid = 11, .name = QStringLiteral("web"), .start = 6, .utime = 100, .minflt = 30, .rssKb = 1024,
             .anonKb = 512, .fds = 2};
    tree.put(db);
    tree.put(web);
    quint64 now = 1000000;
    TProcessTable table(TProcessReader(tree.root()), [&] { return now; });
    TProcessItems items;

    // The first passes learn what the items read and how often: an item that needs more than
    // the walk of its pass walks again.
    items.Pass(table);
    EXPECT_LE(table.Walks(), 3u);
    const QStringList firstInfo = Column(items.info, 0) + Column(items.info, 5);
    now += 1000;
    items.Pass(table);

    // From then on one walk serves the pass, and every item sees the same moment: a change
    // within the pass waits for the next one.
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        now += 1000;
        tree.setCpuTotal(100000 + quint64(pass) * 1000);
        db.utime += 200;
        db.minflt += 10;
        tree.put(db);
        const quint64 before = table.Walks();
        items.cpu.Collect(items.top, table);
        web.minflt += 1000;
        tree.put(web);
        CollectTopProcessMem(items.mem, table);
        items.pf.Collect(items.faults, table);
        items.monitors.Collect(items.info, table);
        CollectProcessCount(items.count, table);
        EXPECT_EQ(table.Walks(), before + 1);

        EXPECT_EQ(Column(items.top, 0), (QStringList{"db", "web"}));
        EXPECT_EQ(Column(items.top, 2), (QStringList{"20", "0"}));
        EXPECT_EQ(Column(items.mem, 0), (QStringList{"db", "web"}));
        EXPECT_EQ(Column(items.mem, 2), (QStringList{"4194304", "1048576"}));
        EXPECT_EQ(Column(items.faults, 0), (QStringList{"db", "web"}))
            << "web's new faults came after the walk of this pass";
        EXPECT_EQ(Column(items.faults, 2).at(0), QString::number(70 + pass * 10));
        EXPECT_EQ(Column(items.info, 3), (QStringList{"20"}));
        EXPECT_EQ(Column(items.info, 0) + Column(items.info, 5), firstInfo)
            << "the monitors' memory and descriptors read alone or from the shared walk agree";
        EXPECT_EQ(Column(items.count, 0), (QStringList{"2"}));
        EXPECT_EQ(Column(items.count, 1), (QStringList{"6"}));
        web.minflt -= 1000;
        tree.put(web);
    }
}

TEST(ProcessTable, AFieldAskedForEveryFewPassesIsReadInThosePassesOnly)
{
    TFakeProcTree tree;
    tree.setCpuTotal(1000);
    tree.put({.pid = 10, .name = QStringLiteral("db"), .start = 5, .rssKb = 1024, .fds = 4});
    quint64 now = 1000000;
    TProcessTable table(TProcessReader(tree.root()), [&] { return now; });
    TProcessItems items;

    // TOPPROCESSCPU every second, PROCESSCOUNT (the descriptor walk) every third.
    for (int pass = 0; pass < 9; ++pass) {
        SCOPED_TRACE(pass);
        const bool countDue = pass % 3 == 0;
        const quint64 before = table.Walks();
        const std::shared_ptr<const TProcessSnapshot> snapshot = table.Take(TTopProcessCpuList::Fields);
        if (pass >= 4) {
            EXPECT_EQ(snapshot->Holds(pfHandles), countDue) << "the descriptors are read when expected, not before";
        }
        if (countDue)
            CollectProcessCount(items.count, table);
        if (pass >= 4) {
            EXPECT_EQ(table.Walks(), before + 1);
        }
        now += 1000;
    }
}

TEST(ProcessTable, AsksAfterThePassWalkAgain)
{
    TFakeProcTree tree;
    tree.setCpuTotal(1000);
    tree.put({.pid = 10, .name = QStringLiteral("db"), .start = 5, .minflt = 1});
    quint64 now = 5000;
    TProcessTable table(TProcessReader(tree.root()), [&] { return now; });
    const auto first = table.Take(pfName);
    now += TProcessTable::PassWindowMs - 1;
    EXPECT_EQ(table.Take(pfName), first);
    tree.put({.pid = 10, .name = QStringLiteral("db"), .start = 5, .minflt = 2});
    now += 1;
    const auto second = table.Take(pfName);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Processes.at(0).PageFaults, 2u);
}

// A name found in one walk is kept for the same process (pid, start time and short name) in
// the next; a pid handed to a new process is named afresh even under the same short name.
TEST(ProcessTable, NamesCarryOverOnlyForTheSameProcess)
{
    TFakeProcTree tree;
    tree.setCpuTotal(1000);
    tree.put({.pid = 20, .name = QStringLiteral("python3"), .start = 100});
    const QString exe = tree.root() + QStringLiteral("/proc/20/exe");
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3.11"), exe));
    quint64 now = 5000;
    TProcessTable table(TProcessReader(tree.root()), [&] { return now; });
    EXPECT_EQ(table.Take(pfName)->Processes.at(0).Name, QStringLiteral("python3.11"));

    struct Step
    {
        quint64 start;
        const char *target;
        const char *name;
    };
    const Step steps[] = {
        {100, "/usr/bin/python3.12", "python3.11"}, // same process: the name is not looked up again
        {300, "/usr/bin/python3.12", "python3.12"}, // the pid went to a new process
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.start);
        tree.put({.pid = 20, .name = QStringLiteral("python3"), .start = s.start});
        QFile::remove(exe);
        ASSERT_TRUE(QFile::link(QString::fromLatin1(s.target), exe));
        now += 1000;
        EXPECT_EQ(table.Take(pfName)->Processes.at(0).Name, QString::fromLatin1(s.name));
    }
}

// Threaded items run the process items side by side on the shared table and lists (this runs
// under the sanitizers too).
TEST(ProcessTable, ProcessItemsFromSeveralThreads)
{
    std::atomic<int> bad{0};
    std::mutex firstLock;
    QString first;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                for (const char *keyword : {"TOPPROCESSCPU", "TOPPROCESSMEM", "TOPPROCESSPF", "PROCESSMEM", "PROCESSCOUNT"}) {
                    TConfigItem item = MakeItem(QString::fromLatin1(keyword), {{"maxrows", "3"}, {"key", "test_providers"}});
                    item.Proc(&item);
                    const bool rows = QLatin1String(keyword) != QLatin1String("TOPPROCESSCPU");
                    bool wrong = !item.RawData.LastError.isEmpty() || (rows && item.RawData.RawValues.isEmpty());
                    for (const TVarArray &row : item.RawData.RawValues)
                        wrong = wrong || row.size() != item.RawData.Titles.size();
                    if (wrong) {
                        ++bad;
                        std::lock_guard<std::mutex> lock(firstLock);
                        if (first.isEmpty())
                            first = QLatin1String(keyword) + QLatin1Char(' ') + item.RawData.LastError;
                    }
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0) << first.toStdString();
}

struct TRecord
{
    TProcessKey Key;
    int Baseline = 0;
};

TProcessSnapshot SnapshotOf(std::initializer_list<TProcessKey> keys)
{
    TProcessSnapshot s;
    for (const TProcessKey &k : keys) {
        TProcessSample p;
        p.Key = k;
        s.Processes.append(p);
    }
    s.Listed = s.Processes.size();
    return s;
}

// Whatever an item does with its records, a pid reused by a new process never finds the
// record of the one before it.
TEST(ProcessBaselines, AReusedPidStartsWithoutTheOldRecord)
{
    using TList = TProcessBaselines<TRecord>;
    struct Case
    {
        TList::TEnded ended;
        QList<qint64> pidsAfter; // record order after the second update (0: a free slot)
    };
    const Case cases[] = {
        // Records end after the update: the new process is appended, the ended ones leave free slots.
        {TList::TEnded::FreeSlot, {0, 0, 9, 7}},
        {TList::TEnded::Remove, {9, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.ended));
        TList list(c.ended);
        const TProcessSnapshot first = SnapshotOf({{7, 100}, {8, 101}, {9, 102}});
        list.Begin();
        for (const TProcessSample &p : first.Processes)
            list.Add(TRecord{p.Key, int(p.Key.Pid) * 10});
        list.EndGone(first);

        // pid 7 now belongs to a process started later; pid 8 ended.
        const TProcessSnapshot second = SnapshotOf({{7, 500}, {9, 102}});
        list.Begin();
        EXPECT_EQ(list.Find({7, 500}), nullptr);
        ASSERT_NE(list.Find({9, 102}), nullptr);
        EXPECT_EQ(list.Find({9, 102})->Baseline, 90);
        list.Add(TRecord{{7, 500}, 1});
        list.EndGone(second);

        QList<qint64> pids;
        for (const TRecord &r : list.Records())
            pids << r.Key.Pid;
        EXPECT_EQ(pids, c.pidsAfter);
        list.Begin();
        ASSERT_NE(list.Find({7, 500}), nullptr);
        EXPECT_EQ(list.Find({7, 500})->Baseline, 1) << "no stale baseline";
        EXPECT_EQ(list.Find({7, 100}), nullptr);
        EXPECT_EQ(list.Find({8, 101}), nullptr);
        if (c.ended == TList::TEnded::FreeSlot) {
            list.Add(TRecord{{8, 600}, 2});
            EXPECT_EQ(list.Records().at(0).Key, (TProcessKey{8, 600})) << "the next new process takes the first free slot";
        }
    }
}

} // namespace
