/*
 * Runs the program on a generated configuration of file, CSV, folder, command, uptime, event-log,
 * snapshot and log items, all pointing into a temporary directory. It then checks the printed
 * values, the snapshot image and the debug log. Rows and BlockValue read the printed block,
 * JournalEntry builds the records WriteJournalFile stores for the event-log item, and ProcessGone
 * watches the endless command through /proc. The checks follow the run: values first, then that a
 * threaded command leaves refreshes going, then the snapshot, and after Stop that the child has
 * ended and no shell ran a collected value.
 */
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <thread>
#include <unistd.h>

namespace {

// The value lines of a label: its own and those of the unlabelled rows after it.
QStringList Rows(const QStringList &block, const QString &label)
{
    // For the lines "Tail\tfour", "\tfive", "Big\t…" and label Tail the result is {"four",
    // "five"}. Lines before the label are skipped. After it, any other label, or a line without a
    // tab, ends the collection.
    QStringList out;
    bool inside = false;
    for (const QString &line : block) {
        const QString l = line.section(QLatin1Char('\t'), 0, 0);
        if (l == label) {
            inside = true;
            out << line.section(QLatin1Char('\t'), 1);
        } else if (inside && l.isEmpty() && line.contains(QLatin1Char('\t'))) {
            out << line.section(QLatin1Char('\t'), 1);
        } else if (inside) {
            break;
        }
    }
    return out;
}

// A missing stat file counts as gone, and so does a zombie. The state letter sits two bytes after
// the last ')' because the command name in parentheses may itself contain ')'.
bool ProcessGone(qint64 pid)
{
    const QByteArray stat = ReadFileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// One entry in the journal export text format, closed by a blank line. The realtime stamp is in
// microseconds, and the monotonic one is second+1 followed by six zeros, so second 1 gives
// "2000000".
QByteArray JournalEntry(int second, const QByteArray &message, const QByteArray &source)
{
    return "__REALTIME_TIMESTAMP=" + QByteArray::number((qint64(1700000000) + second) * 1000000) +
           "\n__MONOTONIC_TIMESTAMP=" + QByteArray::number(second + 1) + "000000\n"
           "_BOOT_ID=0123456789abcdef0123456789abcdef\nPRIORITY=4\nMESSAGE=" + message +
           "\nSYSLOG_IDENTIFIER=" + source + "\n\n";
}

// The program shows what the file, command, event-log and snapshot items collect.
class FileCommandItemsTest : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(FileCommandItemsTest, ItemsShowWhatTheyRead)
{
    WriteFileBytes(Path(QStringLiteral("five.txt")), "one\ntwo\nthree\nfour\nfive\n");
    WriteFileBytes(Path(QStringLiteral("t.csv")), "Name,Size\nalpha,10\nbeta,20\n");
    WriteFileBytes(Path(QStringLiteral("bad.csv")), "a,b\nc,d\n,e\n");
    QDir(dir.path()).mkpath(QStringLiteral("tree/sub"));
    // f1 and f2 total 1000 + 234 = 1234 bytes, the Folder value expected below. The link back up
    // to tree and the self-referring link must add nothing to that total and must not trap the
    // walk.
    WriteFileBytes(Path(QStringLiteral("tree/f1")), QByteArray(1000, 'x'));
    WriteFileBytes(Path(QStringLiteral("tree/sub/f2")), QByteArray(234, 'x'));
    ASSERT_EQ(::symlink("..", Path(QStringLiteral("tree/sub/loop")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("self", Path(QStringLiteral("tree/self")).toLocal8Bit().constData()), 0);
    QDir(dir.path()).mkpath(QStringLiteral("journal"));
    QString error;
    ASSERT_TRUE(WriteJournalFile(Path(QStringLiteral("journal/system.journal")),
                                 JournalEntry(1, "first", "app") + JournalEntry(2, "second", "other") +
                                     JournalEntry(3, "third", "app"),
                                 &error))
        << error.toStdString();

    // The SET value holds shell syntax, and the Inject command and the LOG line must pass it on as
    // plain text.
    const QString ini = QStringLiteral(
                            "[items]\n"
                            "SET=key:evil,value:x; touch PWNED $(touch PWNED)\n"
                            "FILECONTENTS=text:Tail,file:@DIR@/five.txt,tail:2\n"
                            "FILECONTENTS=text:TopTail,file:@DIR@/five.txt,top:1,tail:1\n"
                            "FILECSV=text:CsvHead,file:@DIR@/t.csv,display:%Name%=%Size%\n"
                            "FILECSV=text:CsvNoHead,file:@DIR@/t.csv,csv-header:0,display:%1 %2\n"
                            "FILECSV=text:CsvBad,file:@DIR@/bad.csv,display:%1\n"
                            "FILE=text:Folder,file:@DIR@/tree,display:%2\n"
                            "CMD=text:Big,file:sh,parameters:-c \"head -c 204800 /dev/zero | tr '\\\\0' x\",display:%3 %4\n"
                            "CMD=text:Inject,file:printf,parameters:[%s] %evil%,display:%4\n"
                            "CMD=text:Forever,file:sh,parameters:-c \"echo $$ > @DIR@/forever.pid; exec sleep 100000\",thread:1\n"
                            "UPTIME=text:Tick,interval:1,display:%total_seconds%\n"
                            "EVENTLOG=text:Events,log:System,journal-dir:@DIR@/journal,maxrows:5,filter:+app,display:%param1%\n"
                            "SNAPSHOT=outfile:@DIR@/snap.png,width:40,height:30,bgcolor:#ff8000\n"
                            "LOG=text:user line %evil%\n")
                            .replace(QStringLiteral("@DIR@"), dir.path());
    WriteFileBytes(Path(QStringLiteral("t.ini")), ini.toUtf8());
    TProgramRun run(dir.path(), {QStringLiteral("-ini=t.ini"), QStringLiteral("-debug=%1/o.log").arg(dir.path())});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForBlock([](const QStringList &b) { return !BlockValue(b, QStringLiteral("Events")).isNull() &&
                                                                   !BlockValue(b, QStringLiteral("Big")).isNull() &&
                                                                   !BlockValue(b, QStringLiteral("Inject")).isNull(); },
                                 30000))
        << run.LastBlock().join('\n').toStdString();
    const QStringList block = run.LastBlock();
    // tail:2 keeps the last two of five lines, while top:1 with tail:1 keeps the first and the
    // last.
    EXPECT_EQ(Rows(block, QStringLiteral("Tail")), (QStringList{"four", "five"}));
    EXPECT_EQ(Rows(block, QStringLiteral("TopTail")), (QStringList{"one", "five"}));
    EXPECT_EQ(Rows(block, QStringLiteral("CsvHead")), (QStringList{"alpha=10", "beta=20"}));
    // With csv-header:0 the header line is data and %1, %2 number the columns.
    EXPECT_EQ(Rows(block, QStringLiteral("CsvNoHead")), (QStringList{"Name Size", "alpha 10", "beta 20"}));
    EXPECT_EQ(Rows(block, QStringLiteral("CsvBad")), QStringList{"c"});
    EXPECT_EQ(BlockValue(block, QStringLiteral("Folder")), QStringLiteral("1234"));
    // %3 comes out as 0 and %4 as the whole 204800-byte output, not cut short.
    EXPECT_EQ(BlockValue(block, QStringLiteral("Big")), QStringLiteral("0 ") + QString(204800, QLatin1Char('x')));
    // printf received "[%s]" as its format and the SET value as one argument, so the brackets wrap
    // the text unchanged.
    EXPECT_EQ(BlockValue(block, QStringLiteral("Inject")), QStringLiteral("[x; touch PWNED $(touch PWNED)]"));
    EXPECT_EQ(Rows(block, QStringLiteral("Events")), (QStringList{"third", "first"}));

    // The command that never ends runs in its own thread: the collector goes on.
    ASSERT_TRUE(run.WaitForBlock([&](const QStringList &) { return QFileInfo::exists(Path(QStringLiteral("forever.pid"))); }, 10000));
    const QString tick = run.Value(QStringLiteral("Tick"));
    EXPECT_TRUE(run.WaitForBlock([&](const QStringList &b) { return BlockValue(b, QStringLiteral("Tick")) != tick; }, 10000));
    // The shell wrote its own pid and then exec'd sleep, so this pid is the sleeping process
    // itself.
    const qint64 sleeper = ReadFileBytes(Path(QStringLiteral("forever.pid"))).trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    EXPECT_FALSE(ProcessGone(sleeper));

    const QImage snap(Path(QStringLiteral("snap.png")));
    ASSERT_FALSE(snap.isNull());
    EXPECT_EQ(snap.size(), QSize(40, 30));
    EXPECT_EQ(QColor(snap.pixel(20, 15)), QColor(0xff, 0x80, 0x00));

    EXPECT_EQ(run.Stop(), 0);
    // The child gets up to 100 × 50 ms = 5 s to end after Stop.
    for (int i = 0; i < 100 && !ProcessGone(sleeper); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ProcessGone(sleeper));
    // No shell ever saw the collected value.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("PWNED"))));
    // A shell started in the program's own directory would have left the file there instead.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(TProgramRun::Binary()).absolutePath() + QStringLiteral("/PWNED")));

    const QString log = FromUtf16Le(ReadFileBytes(Path(QStringLiteral("o.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Error in line: 2. New line can not start with Delimiter"))) << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("user line x; touch PWNED $(touch PWNED)")));
}

} // namespace
