#include "OneClassSet.h"
#include "platform/FixtureTrees.h"
#include "providers/LinuxClassParts.h"
#include "providers/WqlEngine.h"

#include <gtest/gtest.h>

namespace {

// The only row of `text` as "Name=value" texts ("<null>" for null), in column order.
QStringList Row(const WqlClassSet &classes, const QString &text)
{
    const WqlResult r = RunWqlText(classes, text);
    if (!r.error.isEmpty())
        return {r.error};
    if (r.rows.size() != 1)
        return {QStringLiteral("%1 rows").arg(r.rows.size())};
    QStringList out;
    for (qsizetype i = 0; i < r.columns.size(); ++i) {
        const Variant &v = r.rows[0].at(i);
        out << r.columns.at(i).name + QLatin1Char('=') + (v.isNull() ? QStringLiteral("<null>") : v.toString(QLocale::c()));
    }
    return out;
}

// The /proc/stat of the cpu2 tree with another context-switch count.
QByteArray StatWithSwitches(quint64 switches)
{
    QByteArray stat = ReadFileBytes(FixtureTree(QStringLiteral("cpu2")) + QStringLiteral("/proc/stat"));
    return stat.replace("ctxt 100000", "ctxt " + QByteArray::number(switches));
}

const QString SystemCounters =
    QStringLiteral("select ProcessorQueueLength, Processes, Threads, ContextSwitchesPersec, SystemUpTime, SystemCallsPersec, "
                   "ExceptionDispatchesPersec from Win32_PerfFormattedData_PerfOS_System");

} // namespace

TEST(SystemPerformanceClass, FactsOfTreesAndWhatLinuxLacks)
{
    struct Case
    {
        const char *tree;
        QStringList row;
    } cases[] = {
        // Three runnable on two processors leave one waiting; the first query has no window
        // for the switch rate yet: 0.
        {"cpu2",
         {"ProcessorQueueLength=1", "Processes=3", "Threads=412", "ContextSwitchesPersec=0", "SystemUpTime=3723",
          "SystemCallsPersec=<null>", "ExceptionDispatchesPersec=<null>"}},
        // No /proc/stat and no loadavg: what needs them is null, never 0; the process count
        // does without them (no process folders in that tree).
        {"arm",
         {"ProcessorQueueLength=<null>", "Processes=0", "Threads=<null>", "ContextSwitchesPersec=<null>", "SystemUpTime=3723",
          "SystemCallsPersec=<null>", "ExceptionDispatchesPersec=<null>"}},
    };
    for (const Case &c : cases) {
        const TOneClassSet classes(MakeSystemPerformanceClass(FixtureTree(QString::fromLatin1(c.tree)), [] { return quint64(3723500); }));
        EXPECT_EQ(Row(classes, SystemCounters), c.row) << c.tree;
    }

    const TOneClassSet classes(MakeSystemPerformanceClass(FixtureTree(QStringLiteral("cpu2")), [] { return quint64(1); }));
    const WqlResult all = RunWqlText(classes, QStringLiteral("select * from Win32_PerfFormattedData_PerfOS_System"));
    ASSERT_EQ(all.rows.size(), 1);
    for (const WqlColumn &col : all.columns) {
        if (col.name == QLatin1String("Processes") || col.name == QLatin1String("ContextSwitchesPersec")) {
            EXPECT_EQ(col.cimType, CimType::UInt32) << col.name.toStdString();
        }
    }
}

TEST(SystemPerformanceClass, ContextSwitchRateBetweenQueries)
{
    TFixtureCopy tree(QStringLiteral("cpu2"));
    quint64 now = 10000;
    const TOneClassSet classes(MakeSystemPerformanceClass(tree.root(), [&now] { return now; }));
    const QString rate = QStringLiteral("select ContextSwitchesPersec from Win32_PerfFormattedData_PerfOS_System");
    struct Step
    {
        const char *what;
        quint64 ms;
        quint64 switches; // 0: this step queries only SystemUpTime
        const char *rate;
    } steps[] = {
        {"first query: no window", 10000, 100000, "0"},
        {"3000 switches in 2 s", 12000, 103000, "1500"},
        {"same millisecond: the last rate stands", 12000, 104000, "1500"},
        // Asking for the up-time alone takes no sample, so the baseline stays at 12000 ms.
        {"up-time only", 13000, 0, nullptr},
        {"1001 switches in 2 s, the fraction cut off", 14000, 104001, "500"},
        {"counter went back: starts again at 0", 15000, 50, "0"},
        {"and measures from there", 16000, 1050, "1000"},
    };
    for (const Step &s : steps) {
        now = s.ms;
        if (!s.rate) {
            tree.Write(QStringLiteral("proc/stat"), StatWithSwitches(999999999));
            EXPECT_EQ(Row(classes, QStringLiteral("select SystemUpTime from Win32_PerfFormattedData_PerfOS_System")),
                      QStringList{QStringLiteral("SystemUpTime=13")});
            continue;
        }
        tree.Write(QStringLiteral("proc/stat"), StatWithSwitches(s.switches));
        EXPECT_EQ(Row(classes, rate), QStringList{QStringLiteral("ContextSwitchesPersec=") + QLatin1String(s.rate)}) << s.what;
    }
}

TEST(MemoryPerformanceClass, RawCountersModulo2To32AndMemoryFigures)
{
    const QString query = QStringLiteral(
        "select PageFaultsPersec, PagesPersec, PagesInputPersec, PagesOutputPersec, AvailableBytes, AvailableMBytes, CacheBytes, "
        "CommittedBytes, CommitLimit, PoolPagedBytes from Win32_PerfRawData_PerfOS_Memory");
    struct Case
    {
        const char *what;
        QByteArray vmstat; // empty: the tree's own
        QStringList row;
    } cases[] = {
        // pgfault 4294966296 fits 32 bits; hard-fault pages are pgmajfault 1000 plus pswpout 40.
        {"cpu2 tree", {},
         {"PageFaultsPersec=4294966296", "PagesPersec=1040", "PagesInputPersec=1000", "PagesOutputPersec=40",
          "AvailableBytes=6442450944", "AvailableMBytes=6144", "CacheBytes=4294967296", "CommittedBytes=12884901888",
          "CommitLimit=21474836480", "PoolPagedBytes=<null>"}},
        {"counters past 2^32 wrap", "pgfault 4294967396\npgmajfault 8589934593\npswpout 4294967295\n",
         {"PageFaultsPersec=100", "PagesPersec=0", "PagesInputPersec=1", "PagesOutputPersec=4294967295",
          "AvailableBytes=6442450944", "AvailableMBytes=6144", "CacheBytes=4294967296", "CommittedBytes=12884901888",
          "CommitLimit=21474836480", "PoolPagedBytes=<null>"}},
        // Unreadable counters are null, not 0; the memory figures do not depend on them.
        {"no paging counters", "nr_free_pages 1\n",
         {"PageFaultsPersec=<null>", "PagesPersec=<null>", "PagesInputPersec=<null>", "PagesOutputPersec=<null>",
          "AvailableBytes=6442450944", "AvailableMBytes=6144", "CacheBytes=4294967296", "CommittedBytes=12884901888",
          "CommitLimit=21474836480", "PoolPagedBytes=<null>"}},
    };
    for (const Case &c : cases) {
        TFixtureCopy tree(QStringLiteral("cpu2"));
        if (!c.vmstat.isEmpty())
            tree.Write(QStringLiteral("proc/vmstat"), c.vmstat);
        const TOneClassSet classes(MakeMemoryPerformanceClass(tree.root()));
        EXPECT_EQ(Row(classes, query), c.row) << c.what;
    }

    const TOneClassSet classes(MakeMemoryPerformanceClass(FixtureTree(QStringLiteral("cpu2"))));
    const WqlResult r = RunWqlText(classes, QStringLiteral("select * from Win32_PerfRawData_PerfOS_Memory"));
    ASSERT_EQ(r.rows.size(), 1);
    for (const WqlColumn &col : r.columns) {
        if (col.name.endsWith(QLatin1String("Persec"))) {
            EXPECT_EQ(col.cimType, CimType::UInt32) << col.name.toStdString();
        }
    }
}
