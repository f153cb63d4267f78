/*
 * Tests that WriteCsv appends an item's data to a CSV file and that DumpItems writes item data
 * into a folder. WriteCsv writes the quoted header only into an empty file, and its last argument
 * chooses raw values or display texts. Before appending, it trims a cut-off last record. DumpItems
 * writes one file per dumped item, named from its uid and collected time. Every test builds its
 * expected bytes by hand from Data() and Time(), so any change in quoting, line ends or the time
 * text shows up here as a byte mismatch.
 */
#include "exchange/CsvWriter.h"
#include "exchange/DataDump.h"
#include "engine/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// 2024-01-31 12:00:05 local time.
constexpr TDateTime Collected = 45322.5 + 5.0 / 86400;

// One item with a three-column header (time plus two titles) and two rows, shared by all tests.
TItemData Data()
{
    TItemData d;
    d.CollectedTime = Collected;
    d.Titles = QStringList{"name", "size"};
    d.RawValues = {{Variant(QStringLiteral("say \"hi\", then")), Variant(qint64(42))}, {Variant(), Variant::null()}};
    d.Text = QStringList{"Disk", ""};
    // In display mode each Results entry becomes one row after the time, so rows carry two fields
    // under the three-column header.
    d.Results = QStringList{"42 \"B\"", "none"};
    return d;
}

QByteArray Time()
{
    // Expected time text comes from Variant's own formatting, so these tests follow that format
    // instead of fixing one.
    return Variant::fromDateTime(Collected).toString().toUtf8();
}

TEST(CsvWriter, RawModeWritesHeaderOnceAndQuotesEveryField)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("item.csv");
    ASSERT_TRUE(WriteCsv(file, Data(), false));
    ASSERT_TRUE(WriteCsv(file, Data(), false));
    const QByteArray rows = "\"" + Time() + "\",\"say \"\"hi\"\", then\",\"42\"\r\n"
                            "\"" + Time() + "\",\"\",\"\"\r\n";
    EXPECT_EQ(ReadFileBytes(file), "\"Time Collected\",\"name\",\"size\"\r\n" + rows + rows);
}

TEST(CsvWriter, DisplayModeWritesTheValueTexts)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("display.csv");
    ASSERT_TRUE(WriteCsv(file, Data(), true));
    EXPECT_EQ(ReadFileBytes(file), "\"Time Collected\",\"name\",\"size\"\r\n"
                                   "\"" + Time() + "\",\"42 \"\"B\"\"\"\r\n"
                                   "\"" + Time() + "\",\"none\"\r\n");
}

TEST(CsvWriter, EmptyNameDoesNothingAndAnUnwritableFileFails)
{
    // An empty file name counts as success and writes nothing.
    EXPECT_TRUE(WriteCsv(QString(), Data(), false));
    QTemporaryDir dir;
    // WriteCsv does not create missing parent folders, so it fails here.
    EXPECT_FALSE(WriteCsv(dir.filePath("missing/folder/x.csv"), Data(), false));
}

// A line cut off by a crash (a kill in the middle of a write, a full disk) is cut back to the
// last whole record before the next append, so the new line never joins the broken one. Line
// ends inside quoted fields belong to the field, as the CSV reader sees them.
TEST(CsvWriter, AppendStartsOnAWholeLineAfterACutOffWrite)
{
    const QByteArray header = "\"Time Collected\",\"name\",\"size\"\r\n";
    const QByteArray rows = "\"" + Time() + "\",\"say \"\"hi\"\", then\",\"42\"\r\n"
                            "\"" + Time() + "\",\"\",\"\"\r\n";
    const QByteArray row = "\"x\",\"y\"\r\n";
    struct Case { const char *name; QByteArray before; QByteArray kept; bool warns; };
    // Each case gives the bytes on disk before the append, the bytes that must survive, and
    // whether a "cut off" warning is logged. A lone CR is completed with LF rather than dropped,
    // and LF-only lines from another writer count as whole.
    const Case cases[] = {
        {"whole", header + row, header + row, false},
        {"cut in a field", header + row + "\"" + Time().left(5), header + row, true},
        {"cut after a closing quote", header + row + "\"a\",\"b\"", header + row, true},
        {"cut between CR and LF", header + row + "\"a\",\"b\"\r", header + row + "\"a\",\"b\"\r\n", false},
        {"cut after a line end inside quotes", header + "\"t\",\"line1\r\nline2", header, true},
        {"line ends inside quotes, whole", header + "\"t\",\"line1\r\nline2\"\r\n", header + "\"t\",\"line1\r\nline2\"\r\n", false},
        {"cut inside doubled quotes", header + "\"t\",\"say \"\"hi", header, true},
        {"doubled quotes, whole", header + "\"t\",\"say \"\"hi\"\"\"\r\n", header + "\"t\",\"say \"\"hi\"\"\"\r\n", false},
        {"a quote inside an unquoted field is text", header + "5\" disk,x\r\n", header + "5\" disk,x\r\n", false},
        {"lines of another writer end in LF", "a,b\nc,d\n", "a,b\nc,d\n", false},
        {"only a partial header", "\"Time Coll", "", true},
        {"empty file", "", "", false},
        {"UTF-8 text", header + "\"é\",\"€\"\r\n\"ü", header + "\"é\",\"€\"\r\n", true},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("item.csv");
        WriteFileBytes(file, c.before);
        TLogCapture log;
        ASSERT_TRUE(WriteCsv(file, Data(), false)) << c.name;
        // A file left empty gets its header again.
        const QByteArray want = (c.kept.isEmpty() ? header : c.kept) + rows;
        EXPECT_EQ(ReadFileBytes(file), want) << c.name;
        // The warning appears exactly in the cases where bytes were dropped.
        EXPECT_EQ(log.Text().contains("cut off"), c.warns) << c.name << "\n" << log.Text().toStdString();
    }
}

// A line cut off after this process's own last append (another writer, or a copy put back) is
// found as well.
TEST(CsvWriter, CutOffLineAfterOurOwnAppendIsFound)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("item.csv");
    ASSERT_TRUE(WriteCsv(file, Data(), false));
    const QByteArray whole = ReadFileBytes(file);
    WriteFileBytes(file, whole + "\"partial");
    ASSERT_TRUE(WriteCsv(file, Data(), false));
    const QByteArray after = ReadFileBytes(file);
    EXPECT_EQ(after.left(whole.size()), whole);
    EXPECT_FALSE(after.contains("partial"));
    EXPECT_EQ(after.count("Time Collected"), 1);
    // Five CRLFs: one header plus two rows from each of the two writes.
    EXPECT_EQ(after.count("\r\n"), 5);
}

// Copies Data() and overrides only its collected time, so the tests can vary activity and
// collection.
TConfigItem Item(const char *id, const char *uid, bool active, TDateTime collected)
{
    TConfigItem item;
    item.ID = QString::fromLatin1(id);
    item.uid = QString::fromLatin1(uid);
    item.Active = active;
    item.RawData = Data();
    item.RawData.CollectedTime = collected;
    return item;
}

TEST(DataDump, OneFilePerCollectedItemNamedByUidAndTime)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("dumps/deeper");
    const TConfigArray items{Item("CPU", "cpu", true, Collected),         Item("MEMORY", "", true, Collected),
                             Item("HOST", "host", false, Collected),      Item("DRIVES", "drives", true, 0),
                             Item("DATADUMP", "dump", true, Collected),   Item("TEXT", "../escape", true, Collected)};
    QString error;
    // Three of six items give files. The inactive HOST item, DRIVES with collected time 0, and the
    // DATADUMP item give none, and the nested folder is created.
    EXPECT_EQ(DumpItems(folder, items, error), 3);
    EXPECT_TRUE(error.isEmpty());
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // An empty uid falls back to the ID. The uid "../escape" becomes "_._escape", so its file
    // stays inside the folder.
    EXPECT_EQ(files, (QStringList{"MEMORY_20240131120005.csv", "_._escape_20240131120005.csv", "cpu_20240131120005.csv"}))
        << files.join(' ').toStdString();
    // A second dump of an item not collected since appends to the same file.
    EXPECT_EQ(DumpItems(folder, {items[0]}, error), 1);
    const QByteArray cpu = ReadFileBytes(folder + "/cpu_20240131120005.csv");
    EXPECT_EQ(cpu.count("Time Collected"), 1);
    EXPECT_EQ(cpu.count("\r\n"), 5);
}

TEST(DataDump, EmptyFolderFailsInsteadOfWritingToTheRoot)
{
    // Both an empty and a whitespace-only folder return 0 with an error instead of resolving to a
    // usable path.
    for (const QString &folder : {QString(), QStringLiteral("  ")}) {
        QString error;
        EXPECT_EQ(DumpItems(folder, {Item("CPU", "cpu", true, Collected)}, error), 0);
        EXPECT_TRUE(error.startsWith("Failed to create directory: ")) << error.toStdString();
    }
    // Confirms nothing was written at the filesystem root.
    EXPECT_FALSE(QFileInfo::exists("/cpu_20240131120005.csv"));
}

} // namespace
