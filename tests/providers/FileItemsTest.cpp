/*
 * Tests the file item providers FILECONTENTS, FILE2TEXT, FILECSV, FILE and FILEEXIST. The fixture
 * writes files into a temporary folder, builds an item from a keyword and its options, runs the
 * item's provider, and checks the titles, values and LastError the provider leaves in RawData.
 * Some tests call SplitTextLines and TTextFile directly, to compare chunked head and tail reads
 * with a split of the whole file. TearDown clears user variables and the configuration home
 * override, so a test that sets either cannot affect the tests after it.
 */
#include "ProviderTestHelpers.h"

#include "config/ConfigHome.h"
#include "core/DateTime.h"
#include "core/UnixTime.h"
#include "engine/UserVariables.h"
#include "providers/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileItems : public ::testing::Test
{
protected:
    // Resolves a bare name inside this test's temporary folder; names with subfolders work only if
    // those folders already exist.
    QString Path(const QString &name) const { return dir.filePath(name); }
    QString Write(const QString &name, const QByteArray &bytes) const
    {
        WriteFileBytes(Path(name), bytes);
        return Path(name);
    }
    // Returns the item after its provider has run, so callers read its results from RawData.
    TConfigItem Run(const char *keyword, std::initializer_list<std::pair<const char *, Variant>> options) const
    {
        TConfigItem item = MakeItem(QString::fromLatin1(keyword), options);
        RunItemProvider(item);
        return item;
    }
    // Runs even when a test fails partway, so a variable or home override set before a failed
    // assertion is still reset.
    void TearDown() override
    {
        ClearUserVariables();
        SetConfigHomeOverride(QString());
    }
    QTemporaryDir dir;
};

TEST_F(FileItems, ContentsTakeTopAndTailLines)
{
    const QString five = Write(QStringLiteral("five.txt"), "one\ntwo\nthree\nfour\nfive\n");
    // A row with both top and tail gives the first top lines and the last tail lines, so {1,1}
    // yields one and five. A count larger than the file gives every line, and a negative top
    // counts as no top, leaving only the tail's five.
    const struct
    {
        int top, tail;
        QStringList lines;
    } cases[] = {
        {0, 2, {"four", "five"}},
        {1, 1, {"one", "five"}},
        {0, 0, {"one", "two", "three", "four", "five"}},
        {2, 0, {"one", "two"}},
        {9, 0, {"one", "two", "three", "four", "five"}},
        {0, 9, {"one", "two", "three", "four", "five"}},
        {-3, 1, {"five"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("top %1 tail %2").arg(c.top).arg(c.tail).toStdString());
        const TConfigItem item = Run("FILECONTENTS", {{"file", five}, {"top", c.top}, {"tail", c.tail}});
        EXPECT_EQ(item.RawData.LastError, QString());
        EXPECT_EQ(item.RawData.Titles, QStringList{"text"});
        // Column takes column 0 of every row, the single text column named in Titles.
        EXPECT_EQ(Column(item, 0), c.lines);
    }
}

TEST_F(FileItems, TextIsUtf8SplitAtEveryLineEnd)
{
    // The cases mix CR LF, lone CR and LF line ends. A final line end adds no empty line, a lone
    // CR LF is one empty line, empty input gives no lines, and a last line without an end still
    // counts.
    const struct
    {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"\xEF\xBB\xBFz\xC3\xA9ro\r\nb\rc\nd", {"z\u00e9ro", "b", "c", "d"}},
        {"a\n\nb\r\n\r\n", {"a", "", "b", ""}},
        {"\r\n", {""}},
        {"", {}},
        {"last line without end", {"last line without end"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(SplitTextLines(c.bytes), c.lines);
        const QString file = Write(QStringLiteral("t.txt"), c.bytes);
        EXPECT_EQ(Column(Run("FILECONTENTS", {{"file", file}}), 0), c.lines);
        // A tail of 2 must match the last two lines of the full split; qMax keeps the start at 0
        // when the file has fewer than two lines.
        EXPECT_EQ(Column(Run("FILECONTENTS", {{"file", file}, {"tail", 2}}), 0), c.lines.mid(qMax<qsizetype>(0, c.lines.size() - 2)));
    }
}

// The head and tail reads go by chunks; wherever a line or a CR LF pair falls against a chunk
// edge, they give the lines of the whole file.
TEST_F(FileItems, HeadAndTailAgreeWithTheWholeFileAcrossChunkEdges)
{
    // After the five-byte prepend, the x run ends at offset chunk - 2 + pad, so the CR LF after it
    // moves across the 64 KiB edge as pad goes from -9 to 4. At pad 1, the CR is the last byte of
    // the first chunk and the LF is the first byte of the next.
    for (int pad = -9; pad <= 4; ++pad) {
        QByteArray bytes;
        const int chunk = 64 * 1024;
        bytes += QByteArray(chunk - 7 + pad, 'x');
        bytes += "\r\nmiddle\r\n";
        for (int i = 0; i < 50; ++i)
            bytes += "line " + QByteArray::number(i) + (i % 2 ? "\r\n" : "\n");
        bytes.prepend(QByteArray(3, 'h') + "\r\n");
        // The y line is about one chunk long and sits just before the last line, so the tail read
        // has to cross a chunk edge inside a single long line.
        bytes += QByteArray(chunk + pad, 'y') + "\r\n" + "end";
        const QString file = Write(QStringLiteral("edges.txt"), bytes);
        const QStringList all = SplitTextLines(bytes);
        // The file holds 55 lines (hhh, the x line, middle, 50 numbered lines, the y line, end).
        // So 55 reads everything, 52 to 54 stop just short of the long lines, and 56 and 60 ask
        // for more lines than exist and must give all 55.
        for (int n : {1, 2, 3, 52, 53, 54, 55, 56, 60}) {
            SCOPED_TRACE(QStringLiteral("pad %1, %2 lines").arg(pad).arg(n).toStdString());
            TTextFile f;
            ASSERT_TRUE(f.Open(file));
            QStringList head, tail;
            ASSERT_TRUE(f.ReadHead(n, head));
            ASSERT_TRUE(f.ReadTail(n, tail));
            EXPECT_EQ(head, all.mid(0, n));
            EXPECT_EQ(tail, all.mid(qMax<qsizetype>(0, all.size() - n)));
        }
    }
}

TEST_F(FileItems, LinesExpandVariablesWithoutACut)
{
    qputenv("ORVANE_FILE_TEST", "env-value");
    SetUserVariable(QStringLiteral("who"), Variant(QStringLiteral("World")));
    // The variable reference starts 5000 characters into the line, so a reader that cut long lines
    // would lose it. The file names the variable in lower case and the environment holds it in
    // upper case, yet the expected text is still its value.
    const QByteArray longLine = QByteArray(5000, 'a') + "%orvane_file_test%" + QByteArray(100, 'b');
    const QString file = Write(QStringLiteral("v.txt"), "Hello %who%\n" + longLine + "\n");
    const TConfigItem item = Run("FILECONTENTS", {{"file", file}});
    // The variable is removed before any assertion, so a failed ASSERT cannot leave it set for
    // later tests.
    qunsetenv("ORVANE_FILE_TEST");
    ASSERT_EQ(item.RawData.RawValues.size(), 2);
    EXPECT_EQ(Column(item, 0).at(0), QStringLiteral("Hello World"));
    EXPECT_EQ(Column(item, 0).at(1), QString(5000, QLatin1Char('a')) + QStringLiteral("env-value") + QString(100, QLatin1Char('b')));
}

TEST_F(FileItems, ReadersFallBackToTheConfigurationHome)
{
    QTemporaryDir home;
    // Relative names that are not found are looked up under this folder; TearDown resets the
    // override.
    SetConfigHomeOverride(home.path());
    WriteFileBytes(home.filePath(QStringLiteral("only-at-home.csv")), "k,v\nx,1\n");
    WriteFileBytes(home.filePath(QStringLiteral("keys.ini")), "a=1\n");
    // The header k,v becomes the titles, so column 1 of the single data row is 1.
    EXPECT_EQ(Column(Run("FILECSV", {{"file", "only-at-home.csv"}}), 1), QStringList{"1"});
    EXPECT_EQ(Column(Run("FILE2TEXT", {{"file", "keys.ini"}}), 1), QStringList{"1"});
    EXPECT_EQ(Column(Run("FILECONTENTS", {{"file", "keys.ini"}}), 0), QStringList{"a=1"});
    // A name that is nowhere: no values and no error.
    const TConfigItem none = Run("FILECONTENTS", {{"file", "nowhere.txt"}});
    EXPECT_TRUE(none.RawData.RawValues.isEmpty());
    EXPECT_EQ(none.RawData.LastError, QString());
}

// Anything but a regular file where a file is to be read gives a clear error at once.
TEST_F(FileItems, HostileFilesGiveErrorsNotHangs)
{
    const QString fifo = Path(QStringLiteral("fifo"));
    // Opening a FIFO for reading blocks until a writer appears, which is how a reader that does
    // not check the file type would hang.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString loop = Path(QStringLiteral("loop"));
    // A link that points to itself cannot be resolved; the system reports ELOOP, whose message is
    // the text the cases expect.
    ASSERT_EQ(::symlink("loop", loop.toLocal8Bit().constData()), 0);
    // Sparse: 40 MiB of zero bytes and no line end.
    const QString huge = Path(QStringLiteral("huge"));
    {
        const int fd = ::open(huge.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // 40 << 20 is 41943040 bytes. ftruncate extends the file with a hole, so the test uses no
        // real disk space, yet the provider must still reject the file by its size, with or
        // without a tail.
        ASSERT_EQ(::ftruncate(fd, 40 << 20), 0);
        ::close(fd);
    }
    const struct
    {
        const char *keyword;
        QString file;
        int tail;
        const char *error;
    } cases[] = {
        {"FILECONTENTS", fifo, 0, "not a regular file"},
        {"FILECONTENTS", fifo, 1, "not a regular file"},
        {"FILE2TEXT", QStringLiteral("/dev/zero"), 0, "not a regular file"},
        {"FILECSV", fifo, 0, "not a regular file"},
        {"FILECONTENTS", loop, 0, "Too many levels of symbolic links"},
        {"FILECSV", loop, 0, "Too many levels of symbolic links"},
        {"FILECONTENTS", huge, 0, "too large to read"},
        {"FILECONTENTS", huge, 1, "too large to read"},
        {"FILE2TEXT", huge, 0, "too large to read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + c.file.toStdString());
        // Every keyword gets the tail option; with 0 it reads as no tail.
        const TConfigItem item = Run(c.keyword, {{"file", c.file}, {"tail", c.tail}});
        EXPECT_TRUE(item.RawData.LastError.contains(QString::fromLatin1(c.error))) << item.RawData.LastError.toStdString();
        // Each error message must also name the file it concerns, so a user can tell which item
        // failed.
        EXPECT_TRUE(item.RawData.LastError.contains(c.file)) << item.RawData.LastError.toStdString();
        EXPECT_TRUE(item.RawData.RawValues.isEmpty());
    }
    // FILEEXIST answers False for the looping link and also reports why in LastError.
    const TConfigItem exist = Run("FILEEXIST", {{"file", loop}});
    EXPECT_EQ(Column(exist, 0), QStringList{"False"});
    EXPECT_TRUE(exist.RawData.LastError.contains(QStringLiteral("symbolic links")));
}

TEST_F(FileItems, File2TextKeepsNameValueLines)
{
    // Lines without = are dropped, and x==y splits at the first =, giving key x and value =y.
    // Values keep their spaces, as in " b ".
    const QString file = Write(QStringLiteral("a.ini"), "Name=a\nname= b \nOther=c\nno pair\nx==y\n");
    const TConfigItem all = Run("FILE2TEXT", {{"file", file}});
    EXPECT_EQ(all.RawData.Titles, (QStringList{"key", "value"}));
    EXPECT_EQ(Column(all, 0), (QStringList{"Name", "name", "Other", "x"}));
    EXPECT_EQ(Column(all, 1), (QStringList{"a", " b ", "c", "=y"}));
    // The key filter ignores case, so NAME matches both Name and name.
    const TConfigItem one = Run("FILE2TEXT", {{"file", file}, {"key", "NAME"}});
    EXPECT_EQ(Column(one, 1), (QStringList{"a", " b "}));
}

TEST_F(FileItems, CsvFileWithHeaderFieldCountAndErrors)
{
    // The quoted field y,z stays one field, and a row with an extra field keeps all three of its
    // fields. The last line, which has no line end, is still read.
    const QString file = Write(QStringLiteral("t.csv"), "Name,Size\r\nx, 1\r\n\"y,z\",2,extra\r\nlast,3");
    const TConfigItem header = Run("FILECSV", {{"file", file}});
    EXPECT_EQ(header.RawData.LastError, QString());
    EXPECT_EQ(header.RawData.Titles, (QStringList{"Name", "Size"}));
    EXPECT_EQ(Column(header, 0), (QStringList{"x", "y,z", "last"}));
    EXPECT_EQ(header.RawData.RawValues.at(1).size(), 3);
    // Without a header, Name,Size becomes the first data row, and csv-field-count cuts the
    // three-field row down to two fields.
    const TConfigItem counted = Run("FILECSV", {{"file", file}, {"csv-header", false}, {"csv-field-count", 2}});
    EXPECT_TRUE(counted.RawData.Titles.isEmpty());
    EXPECT_EQ(Column(counted, 0), (QStringList{"Name", "x", "y,z", "last"}));
    EXPECT_EQ(counted.RawData.RawValues.at(2).size(), 2);

    const QString bad = Write(QStringLiteral("bad.csv"), "a,b\nc,d\n,e\nf,g\n");
    const TConfigItem error = Run("FILECSV", {{"file", bad}});
    EXPECT_EQ(error.RawData.LastError, QStringLiteral("Error in line: 2. New line can not start with Delimiter"));
    EXPECT_EQ(Column(error, 0), QStringList{"c"});
}

TEST_F(FileItems, FileInfoOfFilesFoldersAndNothing)
{
    const QString file = Write(QStringLiteral("sized.bin"), QByteArray(1234, 'z'));
    struct statx sx;
    // Not every file system records a birth time. stx_mask shows whether this one does, and
    // without it the expected create_time is empty.
    ASSERT_EQ(::statx(AT_FDCWD, file.toLocal8Bit().constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx), 0);
    const TConfigItem info = Run("FILE", {{"file", file}});
    EXPECT_EQ(info.RawData.Titles, (QStringList{"file_name", "size", "version", "create_time", "last_write_time", "last_access_time"}));
    ASSERT_EQ(info.RawData.RawValues.size(), 1);
    const TVarArray row = info.RawData.RawValues.at(0);
    EXPECT_EQ(row.at(0).toString(), file);
    EXPECT_EQ(row.at(1).toInt64(), 1234);
    EXPECT_EQ(row.at(2).toString(), QString()); // no version resource
    EXPECT_EQ(row.at(3).toString(), (sx.stx_mask & STATX_BTIME) ? DateTimeText(UnixToLocalDateTime(sx.stx_btime.tv_sec)) : QString());
    EXPECT_EQ(row.at(4).toString(), DateTimeText(UnixToLocalDateTime(sx.stx_mtime.tv_sec)));
    EXPECT_FALSE(row.at(5).toString().isEmpty());

    // A folder: every regular file below it; links, loops among them, are not followed.
    QDir(dir.path()).mkpath(QStringLiteral("tree/a/b"));
    Write(QStringLiteral("tree/top"), QByteArray(100, 'x'));
    Write(QStringLiteral("tree/a/mid"), QByteArray(20, 'x'));
    Write(QStringLiteral("tree/a/b/deep"), QByteArray(3, 'x'));
    ASSERT_EQ(::symlink("..", Path(QStringLiteral("tree/a/b/up")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("self", Path(QStringLiteral("tree/self")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(file.toLocal8Bit().constData(), Path(QStringLiteral("tree/a/outside")).toLocal8Bit().constData()), 0);
    const TConfigItem folder = Run("FILE", {{"file", Path(QStringLiteral("tree"))}});
    EXPECT_EQ(folder.RawData.RawValues.at(0).at(1).toInt64(), 123);
    EXPECT_EQ(folder.RawData.RawValues.at(0).at(2).toString(), QString());
    EXPECT_FALSE(folder.RawData.RawValues.at(0).at(4).toString().isEmpty());

    const TConfigItem missing = Run("FILE", {{"file", Path(QStringLiteral("missing"))}});
    // A missing path still gives one row, with size -1, empty times and no error.
    EXPECT_EQ(missing.RawData.RawValues.at(0).at(1).toInt64(), -1);
    EXPECT_EQ(missing.RawData.RawValues.at(0).at(4).toString(), QString());
    EXPECT_EQ(missing.RawData.LastError, QString());

    // Backslashes read as "/", %NAME% expands.
    qputenv("ORVANE_FILE_DIR", dir.path().toLocal8Bit());
    // The C++ literal holds a single backslash; the path must resolve to the same file as the one
    // written above.
    const TConfigItem named = Run("FILE", {{"file", "%ORVANE_FILE_DIR%\\sized.bin"}});
    qunsetenv("ORVANE_FILE_DIR");
    EXPECT_EQ(named.RawData.RawValues.at(0).at(0).toString(), file);
    EXPECT_EQ(named.RawData.RawValues.at(0).at(1).toInt64(), 1234);

    EXPECT_EQ(Column(Run("FILEEXIST", {{"file", file}}), 0), QStringList{"True"});
    // A folder gives False, just as a missing path does.
    EXPECT_EQ(Column(Run("FILEEXIST", {{"file", dir.path()}}), 0), QStringList{"False"});
    EXPECT_EQ(Column(Run("FILEEXIST", {{"file", Path(QStringLiteral("missing"))}}), 0), QStringList{"False"});
}

} // namespace
