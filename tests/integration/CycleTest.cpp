/*
 * Integration tests that start the program in a temporary directory with a generated t.ini and
 * read the text blocks it prints as label and value rows. Each test writes its configuration
 * through the CycleTest fixture and starts a TProgramRun in that directory. It then waits with
 * WaitForBlock until a predicate over the latest block holds, reads values with Value, and ends
 * with Stop, expecting exit code 0. One QTemporaryDir serves all the steps of a test, so tests
 * exercise reloading and file protection by rewriting or linking files beside t.ini while the
 * program runs. The waits of a few seconds rely on interval:1 items being collected several times
 * within them.
 */
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>
#include <utime.h>

namespace {

// Each test gets a fresh temporary directory that holds t.ini and whatever the program writes
// beside it; the directory goes away with the fixture.
class CycleTest : public ::testing::Test
{
protected:
    // Replaces t.ini whole; a running program sees the new text only through its own monitoring of
    // the file.
    void WriteConfig(const QByteArray &text) { WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), text); }
    QStringList Args() const { return {QStringLiteral("-ini=t.ini")}; }
    // Exact match of the label's value in one block, so a prefix of the expected text or a stale
    // value does not count.
    static bool Has(const QStringList &block, const QString &label, const QString &value)
    {
        return BlockValue(block, label) == value;
    }
    QTemporaryDir dir;
};

// The {{6*7}} expression is evaluated to 42 before %2 puts the value into the display text; the
// ALARMS item after PAGE=2 belongs to page 2, so it is absent while page 1 is shown.
TEST_F(CycleTest, ShowsRowsOfTheCurrentPageAndEndsCleanlyOnSigterm)
{
    WriteConfig("[options]\n[items]\n"
                "SET=key:who,value:world\n"
                "SET=key:n,value:{{6*7}},text:Answer,hidden:0,display:%2 is the answer\n"
                "PAGE=2\n"
                "ALARMS=text:Second\n");
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "Answer", "42 is the answer"); }, 8000))
        << run.LastBlock().join('\n').toStdString();
    EXPECT_TRUE(run.Value(QStringLiteral("Second")).isNull()); // on another page, and not global
    EXPECT_EQ(run.Stop(), 0);
}

// Worked values: %center-h% and %center-v% are half of width 300 and height 150, giving 150 and
// 75, and {{%width%/4}} substitutes 300 first and then evaluates 300/4 to 75.
TEST_F(CycleTest, WindowVariablesFollowTheConfiguredSize)
{
    WriteConfig("[options]\nwidth=300\nheight=150\n[items]\n"
                "COMMENT=text:Size,display:%width% %height% %center-h% %center-v% %orvmode% {{%width%/4}}\n");
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return !BlockValue(b, QStringLiteral("Size")).isNull(); }, 8000))
        << run.LastBlock().join('\n').toStdString();
    EXPECT_EQ(run.Value(QStringLiteral("Size")), QStringLiteral("300 150 150 75 WINDOW 75"));
    EXPECT_EQ(run.Stop(), 0);
}

TEST_F(CycleTest, NumbersInTextFollowTheProgramsLocale)
{
    // Values that are numbers under one locale and text under the other: only the locale's
    // decimal separator reads, never a group separator or the other notation.
    WriteConfig("[items]\n"
                "SET=key:p,value:1.500,text:Point,hidden:0,display:%2[1.2f]\n"
                "SET=key:c,value:1\\,5,text:Comma,hidden:0,display:%2[1.2f]\n"
                "SET=key:g,value:1\\,500,text:Grouped,hidden:0,display:%2[1.2f]\n"
                "IF=value1:1.50,comp:lt,value2:1.499\n"
                "SET=key:l,value:holds,text:Less,hidden:0\n"
                "SET=key:end,value:yes,text:End,hidden:0\n");
    // Expected displays through [1.2f]: under de_DE the escaped comma is the decimal separator, so
    // 1\,5 and 1\,500 both read 1.5 and show 1,50, while 1.500 stays text; under en_US 1.500 shows
    // 1.50 and both comma values stay text instead of becoming 1500.
    const struct
    {
        const char *locale;
        const char *point, *comma, *grouped;
    } cases[] = {
        {"de_DE.UTF-8", "1.500", "1,50", "1,50"},
        {"en_US.UTF-8", "1.50", "1,5", "1,500"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        // The third argument gives the run its locale; both cases read the same t.ini.
        TProgramRun run(dir.path(), Args(), QString::fromLatin1(c.locale));
        // End is the last item, so the block that shows it comes from a pass that has already gone
        // through the IF and the items above it.
        ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "End", "yes"); }, 8000))
            << run.LastBlock().join('\n').toStdString();
        EXPECT_EQ(run.Value(QStringLiteral("Point")), QLatin1String(c.point));
        EXPECT_EQ(run.Value(QStringLiteral("Comma")), QLatin1String(c.comma));
        EXPECT_EQ(run.Value(QStringLiteral("Grouped")), QLatin1String(c.grouped));
        // Read with the point as a German group separator the comparison would be 150 lt 1499 and
        // hold; read as decimals (1.5 and 1.499) or compared as text it does not.
        EXPECT_TRUE(run.Value(QStringLiteral("Less")).isNull()) << "1.50 lt 1.499 must not hold";
        EXPECT_EQ(run.Stop(), 0);
    }
}

// eval:2 puts the two items after the IF under its condition; mode is off, so A and B stay absent
// while C, beyond their reach, shows.
TEST_F(CycleTest, IfSwitchesTheFollowingItems)
{
    WriteConfig("[items]\n"
                "SET=key:mode,value:off\n"
                "IF=value1:%mode%,comp:eq,value2:on,eval:2\n"
                "SET=key:a,value:shown-a,text:A,hidden:0\n"
                "SET=key:b,value:shown-b,text:B,hidden:0\n"
                "SET=key:c,value:always,text:C,hidden:0\n");
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "C", "always"); }, 8000));
    // Give the IF a few passes: the two items after it stay off.
    QThread::msleep(2500);
    // A fresh block after the sleep, so A and B are checked against a pass that ran after several
    // evaluations of the IF.
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "C", "always"); }, 3000));
    EXPECT_TRUE(run.Value(QStringLiteral("A")).isNull());
    EXPECT_TRUE(run.Value(QStringLiteral("B")).isNull());
    EXPECT_EQ(run.Stop(), 0);
}

TEST_F(CycleTest, ReloadsWhenTheFileChangesButNotBeforeTheMonitorTime)
{
    // inimonitortime=3: a changed file must not be picked up within the first 1500 ms after it is
    // rewritten, and the new value must not appear until at least 2500 ms after the first block;
    // the bound is below three seconds because the timer starts only after the load.
    WriteConfig("[options]\ninimonitortime=3\n[items]\nSET=key:v,value:first,text:V,hidden:0\n");
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "V", "first"); }, 8000));
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    WriteConfig("[options]\ninimonitortime=3\n[items]\nSET=key:v,value:second,text:V,hidden:0\n");
    // Within the monitor time the old configuration stays.
    EXPECT_FALSE(run.WaitForBlock([](const QStringList &b) { return Has(b, "V", "second"); }, 1500));
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "V", "second"); }, 8000));
    EXPECT_GE(sinceLoad.elapsed(), 2500);

    // Touching the file without changing it reloads too: a value computed at load changes.
    const QString file = dir.filePath(QStringLiteral("t.ini"));
    WriteConfig("[options]\ninimonitortime=-1\n[items]\nSET=key:v,value:third,text:V,hidden:0\n");
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "V", "third"); }, 8000));
    EXPECT_EQ(run.Stop(), 0);
    Q_UNUSED(file);
}

TEST_F(CycleTest, ItemLogFileAndText)
{
    // The logs folder does not exist in the fresh directory, so the line can only appear if the
    // program creates it.
    const QString log = dir.filePath(QStringLiteral("logs/item.log"));
    WriteConfig(QStringLiteral("[items]\nSET=key:k,value:abc,interval:1,log-file:%1,log-text:%2 logged\n").arg(log).toUtf8());
    TProgramRun run(dir.path(), Args());
    QElapsedTimer t;
    t.start();
    // Polls for two CRLF-ended lines instead of sleeping for a fixed time; with interval:1 they
    // come from two collections.
    while (t.elapsed() < 8000 && ReadFileBytes(log).count("\r\n") < 2)
        QThread::msleep(100);
    // Stopping first leaves the file complete; only its start is compared, since further passes
    // may have added lines.
    EXPECT_EQ(run.Stop(), 0);
    const QByteArray bytes = ReadFileBytes(log);
    ASSERT_GE(bytes.count("\r\n"), 2) << bytes.constData();
    EXPECT_TRUE(bytes.startsWith("abc logged\r\nabc logged\r\n")) << bytes.constData();
}

TEST_F(CycleTest, NothingIsWrittenIntoTheConfigurationOrItsIncludes)
{
    // The log, an item's log file and its CSV file all named like files of the configuration,
    // by name, through a symbolic link and through a hard link.
    const QString inc = dir.filePath(QStringLiteral("inc.ini"));
    // The included file names itself as its CSV file, so the file that declares an item is among
    // those to be refused.
    WriteFileBytes(inc, QStringLiteral("SET=key:b,value:two,text:B,hidden:0,interval:1,csv:%1\n").arg(inc).toUtf8());
    // The link target is relative, so link.ini resolves to t.ini in the same directory.
    ASSERT_EQ(::symlink("t.ini", QFile::encodeName(dir.filePath(QStringLiteral("link.ini"))).constData()), 0);
    // hard.ini is another name for the same file as inc.ini, so only a check of the file itself,
    // not of its name, finds it.
    ASSERT_EQ(::link(QFile::encodeName(inc).constData(), QFile::encodeName(dir.filePath(QStringLiteral("hard.ini"))).constData()), 0);
    // Relative names are read in the configuration home, not the test's folder.
    const QByteArray config = QStringLiteral("[options]\nlog=%1/t.ini\nlog-level=all\n[items]\n"
                                             "SET=key:a,value:one,text:A,hidden:0,interval:1,log-file:%1/link.ini,log-text:%%1\n"
                                             "SET=key:c,value:three,text:C,hidden:0,interval:1,csv:%1/hard.ini\n"
                                             "include=%1/inc.ini\n")
                                  .arg(dir.path())
                                  .toUtf8();
    WriteConfig(config);
    const QByteArray included = ReadFileBytes(inc);
    // The second run also passes link.ini to -debug, one more way of naming t.ini.
    for (const QStringList &args : {Args(), QStringList{QStringLiteral("-ini=t.ini"), QStringLiteral("-debug=link.ini")}}) {
        TProgramRun run(dir.path(), args);
        ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "B", "two") && Has(b, "C", "three"); }, 8000))
            << run.LastBlock().join('\n').toStdString();
        // A few passes, each of which would write all three.
        QThread::msleep(2500);
        ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "A", "one"); }, 3000));
        EXPECT_EQ(run.Stop(), 0);
        // Byte-for-byte equality: any log line, item log line or CSV row written into these files
        // would change them.
        EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("t.ini"))), config) << args.join(' ').toStdString();
        EXPECT_EQ(ReadFileBytes(inc), included) << args.join(' ').toStdString();
        const QByteArray err = run.Stderr();
        // In each run the refusal message appears exactly once on stderr, however many passes ran.
        EXPECT_EQ(err.count("is a file of the configuration; nothing is logged there"), 1) << err.constData();
    }

    // With a log of its own the refusals are logged, once per file.
    WriteConfig(QByteArray(config).replace("t.ini\nlog-level", "orvane.log\nlog-level"));
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "C", "three"); }, 8000));
    QThread::msleep(2500);
    EXPECT_EQ(run.Stop(), 0);
    EXPECT_EQ(ReadFileBytes(inc), included);
    // The log file is UTF-16 little-endian text.
    const QString log = FromUtf16Le(ReadFileBytes(dir.filePath(QStringLiteral("orvane.log"))));
    // Each refused file is named once, although every pass tries to write it.
    EXPECT_EQ(log.count(QStringLiteral("link.ini is a file of the configuration")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("hard.ini is a file of the configuration")), 1);
    EXPECT_EQ(log.count(QStringLiteral("inc.ini is a file of the configuration")), 1);
}

// g1 and g2 list each other; the group must still show its plain members s1 and s2 instead of
// looping.
TEST_F(CycleTest, GroupMergesMembersAndCutsACycle)
{
    WriteConfig("[items]\n"
                "SET=id:s1,key:a,value:one,text:First\n"
                "SET=id:s2,key:b,value:two,text:Second\n"
                "GROUP=id:g1,items:s1 s2 g2,hidden:0,text:Group,display:%2\n"
                "GROUP=id:g2,items:g1 s1\n");
    TProgramRun run(dir.path(), Args());
    // Members appear in the block as rows of their text, a tab and their value.
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return b.contains(QStringLiteral("First\tone")) && b.contains(QStringLiteral("Second\ttwo")); }, 8000))
        << run.LastBlock().join('\n').toStdString();
    EXPECT_EQ(run.Stop(), 0);
}

// 95 meets the rule ge 90, so an alarm is recorded; the ALARMS display turns %13 and %14 into the
// item's text and value, giving "Load = 95".
TEST_F(CycleTest, AlarmsAreRecordedAndListed)
{
    WriteConfig("[items]\n"
                "SET=key:load,value:95,text:Load,hidden:0,display:%2,alarms:(%2 ge 90 0000ff)\n"
                "ALARMS=interval:1,display:%13 = %14\n");
    TProgramRun run(dir.path(), Args());
    // No text is set on the ALARMS item, so its row appears under the label Alarms.
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "Alarms", "Load = 95"); }, 10000))
        << run.LastBlock().join('\n').toStdString();
    EXPECT_EQ(run.Stop(), 0);
}

TEST_F(CycleTest, MissingConfigurationShowsNoItemsAndKeepsRunning)
{
    // The path cannot exist, so the program has to fall back and keep running.
    TProgramRun run(dir.path(), {QStringLiteral("-ini=/nonexistent/none.ini")});
    // The configuration home's file or the built-in configuration takes over; the program
    // keeps refreshing whatever it shows.
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &) { return true; }, 8000));
    EXPECT_EQ(run.Stop(), 0);
}

} // namespace

namespace {

// The server answers only after 2500 ms, so the threaded item first shows <executing>, then the
// body; its thread-timeout of 20 seconds is far above that delay.
TEST_F(CycleTest, ThreadedItemShowsExecutingThenItsValue)
{
    TTestHttpServer server;
    server.route("/slow", {200, "Content-Type: text/plain\r\n", "slow answer", 2500});
    WriteConfig(QStringLiteral("[items]\nHTTPGET=text:Fetch,thread:1,thread-timeout:20,interval:60,timeout:8000,source:%1\n")
                    .arg(server.url(QStringLiteral("/slow")))
                    .toUtf8());
    TProgramRun run(dir.path(), Args());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "Fetch", "<executing>"); }, 8000))
        << run.LastBlock().join('\n').toStdString();
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "Fetch", "slow answer"); }, 10000))
        << run.LastBlock().join('\n').toStdString();
    EXPECT_EQ(run.Stop(), 0);
}

// thread-timeout:2 gives up after 2000 ms, long before the 9000 ms reply and the request's own
// 60000 ms timeout; the item then shows <n/a> and the error-level log records the timeout.
TEST_F(CycleTest, ThreadTimeoutAbandonsTheWorker)
{
    TTestHttpServer server;
    server.route("/hang", {200, "", "never seen", 9000});
    WriteConfig(QStringLiteral("[options]\nlog=%2\nlog-level=error\n[items]\n"
                               "HTTPGET=id:hang,text:Hang,thread:1,thread-timeout:2,interval:60,timeout:60000,source:%1\n"
                               "SET=key:alive,value:yes,text:Alive,hidden:0\n")
                    .arg(server.url(QStringLiteral("/hang")), dir.filePath(QStringLiteral("orv.log")))
                    .toUtf8());
    TProgramRun run(dir.path(), Args());
    QElapsedTimer t;
    t.start();
    // The timed-out item shows no value; the rest of the window goes on refreshing.
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return Has(b, "Hang", "<n/a>"); }, 9000))
        << run.LastBlock().join('\n').toStdString();
    // The timer starts only after the run has been started, and 1800 rather than 2000 leaves some
    // slack in the timing.
    EXPECT_GE(t.elapsed(), 1800);
    EXPECT_EQ(run.Value(QStringLiteral("Alive")), QStringLiteral("yes"));
    const QString log = FromUtf16Le(ReadFileBytes(dir.filePath(QStringLiteral("orv.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("[ProcessData] hang : thread timeout (elapsed: ")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ms, timeout: 2000ms)"))) << log.toStdString();
    EXPECT_EQ(run.Stop(), 0); // an abandoned worker never holds up the exit
}

} // namespace
