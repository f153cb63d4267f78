/*
 * Tests the helpers that read kernel pseudo-files. ReadPseudoFile reads a whole file into a byte
 * array, up to an optional limit, and can report an error text. ReadFirstLine returns the trimmed
 * first line, or nothing if the file is missing. ReadPseudoFileAt does one read, relative to a
 * directory descriptor, into a caller's NUL-terminated buffer. RootedPath prefixes an absolute
 * path with a tree's root. A FIFO placed where a file is expected must read as empty instead of
 * blocking, both directly and through TProcessReader.
 */
#include "platform/ProcessList.h"
#include "platform/linux/PseudoFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the encoded byte path for the overload that takes a C string.
QByteArray Path(const QTemporaryDir &dir, const char *name)
{
    return QFile::encodeName(dir.filePath(QString::fromLatin1(name)));
}

} // namespace

TEST(PseudoFile, ReadsWholeFilesUpToTheLimit)
{
    QTemporaryDir dir;
    const QByteArray big(100000, 'x'); // more than the first buffer, so the reader grows it
    WriteFileBytes(dir.filePath(QStringLiteral("big")), big);
    WriteFileBytes(dir.filePath(QStringLiteral("empty")), QByteArray());

    QByteArray out;
    QString error;
    ASSERT_TRUE(ReadPseudoFile(Path(dir, "big").constData(), out, &error));
    EXPECT_EQ(out, big);
    // The same file read through the QString overload with a limit of 10 bytes.
    ASSERT_TRUE(ReadPseudoFile(dir.filePath(QStringLiteral("big")), out, nullptr, 10));
    EXPECT_EQ(out, QByteArray(10, 'x')) << "a limit below the first buffer's size holds too";
    ASSERT_TRUE(ReadPseudoFile(dir.filePath(QStringLiteral("big")), out, nullptr, 5000));
    EXPECT_EQ(out.size(), 5000);
    ASSERT_TRUE(ReadPseudoFile(dir.filePath(QStringLiteral("empty")), out, &error));
    EXPECT_TRUE(out.isEmpty());

    // Filled beforehand so the test can show that a failed read clears the output instead of
    // leaving old data.
    out = "stale";
    EXPECT_FALSE(ReadPseudoFile(dir.filePath(QStringLiteral("missing")), out, &error));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Opening a folder fails with an error text, as a missing file does.
    EXPECT_FALSE(ReadPseudoFile(dir.path(), out, &error)) << "a folder is not a file";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadPseudoFile(dir.filePath(QStringLiteral("missing")), out)) << "the error text is optional";
}

TEST(PseudoFile, LiveKernelFiles)
{
    QByteArray out;
    ASSERT_TRUE(ReadPseudoFile("/proc/self/stat", out));
    // The first field of the live stat file is the reading process's own pid, followed by " (".
    EXPECT_TRUE(out.startsWith(QByteArray::number(qint64(::getpid())) + " ("));
    const std::optional<QString> online = ReadFirstLine(QStringLiteral("/sys/devices/system/cpu/online"));
    // Without this file the optional is empty, and that is accepted.
    if (online) { // some containers hide /sys
        EXPECT_FALSE(online->isEmpty());
    }
}

// The first line of every file is cut the same way, whichever reader asks for it.
TEST(PseudoFile, FirstLineWithoutLineEndAndSurroundingSpace)
{
    // Each case is a file name, its raw bytes and the expected first line. Both "\r\n" and
    // surrounding tabs or spaces are trimmed, and the bytes are decoded as UTF-8.
    struct Case
    {
        const char *name;
        QByteArray text;
        const char *line;
    } cases[] = {
        {"number", "1000\n", "1000"},
        {"padded", "  WDC WD10EZEX  \nsecond line\n", "WDC WD10EZEX"},
        {"crlf", "Tdie\r\n", "Tdie"},
        {"no line end", "-1", "-1"},
        {"tab", "\tvalue\t\n", "value"},
        {"empty", "", ""},
        {"only a line end", "\n", ""},
        {"utf8", "M\xc3\xbcller GmbH\n", "M\u00fcller GmbH"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.filePath(QString::fromLatin1(c.name)), c.text);
        const std::optional<QString> line = ReadFirstLine(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, QString::fromUtf8(c.line));
    }
    // A missing file gives no value, which is different from an empty line.
    EXPECT_FALSE(ReadFirstLine(dir.filePath(QStringLiteral("missing"))));
}

TEST(PseudoFile, OneReadIntoACallersBuffer)
{
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("stat")), "12345678");
    // The directory descriptor is the base that ReadPseudoFileAt opens names against.
    const int dirFd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    char buf[16];
    // The '#' fill would show up if the reader failed to terminate the string.
    std::memset(buf, '#', sizeof buf);
    // Returns the number of bytes read, 8, and places a NUL after them.
    EXPECT_EQ(ReadPseudoFileAt(dirFd, "stat", buf, 16), 8);
    EXPECT_STREQ(buf, "12345678");
    // Cut at the buffer, still NUL-terminated.
    EXPECT_EQ(ReadPseudoFileAt(dirFd, "stat", buf, 5), 4);
    EXPECT_STREQ(buf, "1234");
    EXPECT_EQ(ReadPseudoFileAt(dirFd, "missing", buf, 16), -1);
    // A zero-size buffer has no room even for the NUL and counts as a failure.
    EXPECT_EQ(ReadPseudoFileAt(dirFd, "stat", buf, 0), -1);
    ::close(dirFd);
}

// A FIFO where a file is expected (a fixture tree, a file system someone else controls) must
// neither block the reader nor be taken for data: without a writer it reads as empty.
TEST(PseudoFile, AFifoNeverBlocks)
{
    QTemporaryDir dir;
    // No process ever opens this FIFO for writing.
    ASSERT_EQ(::mkfifo(Path(dir, "fifo").constData(), 0600), 0);
    QByteArray out;
    EXPECT_TRUE(ReadPseudoFile(Path(dir, "fifo").constData(), out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(ReadFirstLine(dir.filePath(QStringLiteral("fifo"))), QString());

    // The same in a process tree: the process whose stat is a FIFO cannot be read, the rest can.
    const QString proc = dir.filePath(QStringLiteral("proc"));
    QDir().mkpath(proc + QStringLiteral("/7"));
    QDir().mkpath(proc + QStringLiteral("/8"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(proc + QStringLiteral("/7/stat")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(proc + QStringLiteral("/8/comm")).constData(), 0600), 0);
    // Pid 8 has a FIFO only where its comm file is, and its name must still come out as "app".
    WriteFileBytes(proc + QStringLiteral("/8/cmdline"), QByteArray("/usr/bin/app\0", 13));
    WriteFileBytes(proc + QStringLiteral("/8/stat"), "8 (app) S 1 8 8 0 -1 4194304 10 0 0 0 5 5 0 0 20 0 1 0 900 4096000 250 0\n");
    const TProcessReader reader(dir.path());
    TProcessSample s;
    // Pid 7's stat is a FIFO, so reading that process fails instead of blocking or parsing
    // nothing.
    EXPECT_FALSE(reader.ReadProcess(7, pfStat | pfName, s));
    ASSERT_TRUE(reader.ReadProcess(8, pfStat | pfName, s));
    EXPECT_EQ(s.Key.Pid, 8);
    EXPECT_EQ(s.Name, QStringLiteral("app"));
}

// A root of "/" or empty adds no prefix, and any trailing slashes on the root collapse into the
// path's own leading one.
TEST(PseudoFile, RootedPaths)
{
    struct Case
    {
        const char *root;
        const char *path;
    } cases[] = {
        {"/", "/proc/stat"},
        {"", "/proc/stat"},
        {"/tmp/tree", "/tmp/tree/proc/stat"},
        {"/tmp/tree/", "/tmp/tree/proc/stat"},
        {"/tmp/tree//", "/tmp/tree/proc/stat"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RootedPath(QString::fromLatin1(c.root), "/proc/stat"), QString::fromLatin1(c.path)) << c.root;
}
