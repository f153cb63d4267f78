/*
 * Tests how CMD items run programs. SplitArgumentWords cuts the parameter text into words with its
 * quoting rules, and DecodeCommandOutput turns output bytes into text by code page. RunCommandItem
 * starts the program directly and fills four columns (execute_result, last_error, exit_code,
 * output). Each fixture test gets a fresh temporary config home, which is also the program's
 * working directory. The cases cover values that must stay single arguments, a child that inherits
 * no descriptors or ignored signals of the test, output larger than a pipe, time-outs that kill
 * the whole process group, threaded runs stopped through a work-stop scope, and CSV output.
 */
#include "ProviderTestHelpers.h"

#include "config/ConfigHome.h"
#include "core/WorkStop.h"
#include "engine/UserVariables.h"
#include "providers/CommandItem.h"
#include "providers/CommandText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Single quotes keep everything literally, including backslashes. In double quotes, a backslash
// escapes only a quote or another backslash, so "\n" stays two characters. Outside quotes, a
// backslash escapes the next character, but a trailing one is kept. Empty quotes make empty words,
// and $(), backticks and * stay plain text.
TEST(CommandText, SplitsWordsBeforeAnySubstitution)
{
    const struct
    {
        const char *text;
        QStringList words;
    } cases[] = {
        {"a  b\tc", {"a", "b", "c"}},
        {"-c \"echo a; echo b\"", {"-c", "echo a; echo b"}},
        {"'it''s' \"x\"y", {"its", "xy"}},
        {"'a \\ b' \"c \\\" d\"", {"a \\ b", "c \" d"}},
        {"back\\ slash \\'q", {"back slash", "'q"}},
        {"'' \"\" x", {"", "", "x"}},
        {"$(touch PWNED); `id` *", {"$(touch", "PWNED);", "`id`", "*"}},
        {"", {}},
        {"   ", {}},
        {"trailing\\", {"trailing\\"}},
        {"\"a\\nb\\\\c\"", {"a\\nb\\c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList words;
        EXPECT_TRUE(SplitArgumentWords(QString::fromUtf8(c.text), words));
        EXPECT_EQ(words, c.words);
    }
    QStringList words;
    QString error;
    // An unclosed double quote makes the split fail, with an error that says so.
    EXPECT_FALSE(SplitArgumentWords(QStringLiteral("-c \"open"), words, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not closed"))) << error.toStdString();
}

// Code page -1 detects UTF-16LE by a byte-order mark or by its zero bytes and otherwise uses the
// locale's charset, as 0 does. A UTF-8 byte-order mark is dropped, and a truncated sequence
// becomes U+FFFD.
TEST(CommandText, DecodesOutputByCodePage)
{
    const struct
    {
        QByteArray bytes;
        int codePage;
        QString text;
    } cases[] = {
        {QByteArray("\xFF\xFE" "a\0\xE9\0", 6), -1, QStringLiteral("a\u00e9")},
        {QByteArray("o\0k\0\r\0\n\0", 8), -1, QStringLiteral("ok\r\n")},
        {"z\xC3\xA9ro", -1, QStringLiteral("z\u00e9ro")}, // the locale's charset (UTF-8 here)
        {"z\xC3\xA9ro", 0, QStringLiteral("z\u00e9ro")},
        {"\xEF\xBB\xBFz\xC3\xA9ro", 65001, QStringLiteral("z\u00e9ro")},
        {"\x80 \xE9", 1252, QStringLiteral("\u20ac \u00e9")},
        {"\x82", 437, QStringLiteral("\u00e9")},
        {"\xE9", 28591, QStringLiteral("\u00e9")},
        {"ok\xC3", 65001, QStringLiteral("ok\ufffd")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString() + " cp " + std::to_string(c.codePage));
        QString error;
        EXPECT_EQ(DecodeCommandOutput(c.bytes, c.codePage, &error), c.text);
        EXPECT_EQ(error, QString());
    }
    QString error;
    // An unknown code page still returns the bytes as text but reports the number in the error.
    EXPECT_EQ(DecodeCommandOutput("plain", 99999, &error), QStringLiteral("plain"));
    EXPECT_TRUE(error.contains(QStringLiteral("99999"))) << error.toStdString();
}

// Whether a process has ended (gone, or a zombie nobody reaped yet).
bool ProcessGone(qint64 pid)
{
    const QByteArray stat = ReadFileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows ") " after the command name. lastIndexOf is used because the name
    // itself may contain ')'. An unreadable stat counts as gone.
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// TearDown clears user variables so that a value set by one test never reaches a later one.
class CommandItem : public ::testing::Test
{
protected:
    void SetUp() override { SetConfigHomeOverride(home.path()); }
    void TearDown() override
    {
        SetConfigHomeOverride(QString());
        ClearUserVariables();
    }
    // limitMs bounds an unthreaded run, and threaded sets the item's Threaded flag.
    TConfigItem Run(std::initializer_list<std::pair<const char *, Variant>> options, qint64 limitMs = CommandTimeLimitMs,
                    int threaded = 0)
    {
        TConfigItem item = MakeItem(QStringLiteral("CMD"), options);
        item.Threaded = threaded;
        RunCommandItem(item, limitMs);
        return item;
    }
    static QString Output(const TConfigItem &item) { return Column(item, 3).value(0); }
    QTemporaryDir home;
};

TEST_F(CommandItem, RunsWithoutAShell)
{
    // Output lines are joined with '|', whether they end in CRLF or LF. A final newline leaves a
    // trailing '|' unless trim is set. Standard error is merged into output. A program ended by
    // SIGTERM reports 143. A program that cannot start gives execute_result 0, not an error text.
    // A lone %s reaches printf unchanged.
    const struct
    {
        const char *file;
        const char *parameters;
        bool trim;
        const char *started, *error, *exit, *output;
    } cases[] = {
        {"/bin/sh", "-c \"printf 'a\\r\\nb\\r\\n'\"", false, "1", "0", "0", "a|b|"},
        {"sh", "-c \"printf 'a\\nb\\n'\"", true, "1", "0", "0", "a|b"},
        {"sh", "-c \"echo out; echo err >&2; exit 3\"", false, "1", "0", "3", "out|err|"},
        {"sh", "-c 'kill -TERM $$'", false, "1", "0", "143", ""},
        {"cat", "", false, "1", "0", "0", ""}, // standard input is empty, not ours
        {"pwd", "", true, "1", "0", "0", nullptr},
        {"/nonexistent/program", "", false, "0", "2", "0", ""},
        {"no-such-program-anywhere", "a b", false, "0", "2", "0", ""},
        {"printf", "[%s][%s] x y", false, "1", "0", "0", "[x][y]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.parameters);
        const TConfigItem item = Run({{"file", c.file}, {"parameters", c.parameters}, {"trim", c.trim}});
        EXPECT_EQ(item.RawData.Titles, (QStringList{"execute_result", "last_error", "exit_code", "output"}));
        EXPECT_EQ(Column(item, 0).value(0), QString::fromLatin1(c.started));
        EXPECT_EQ(Column(item, 1).value(0), QString::fromLatin1(c.error));
        EXPECT_EQ(Column(item, 2).value(0), QString::fromLatin1(c.exit));
        // A null output case stands for pwd, whose answer is the canonical path of the config
        // home.
        EXPECT_EQ(Output(item), c.output ? QString::fromUtf8(c.output) : QDir(home.path()).canonicalPath());
        // Start failures appear only in the columns; the item's LastError stays empty.
        EXPECT_EQ(item.RawData.LastError, QString());
    }
}

// A collected value is one argument whatever it holds: it never becomes a command.
TEST_F(CommandItem, ValuesAreOneArgumentEach)
{
    SetUserVariable(QStringLiteral("evil"), Variant(QStringLiteral("x; touch PWNED $(touch PWNED2) `touch PWNED3` \"q' *")));
    qputenv("ORVANE_CMD_TEST", "a b");
    // The variable and the environment value are substituted after splitting, so each fills
    // exactly one argument of printf.
    const TConfigItem item = Run({{"file", "printf"}, {"parameters", "<%s> %evil% %ORVANE_CMD_TEST%"}});
    qunsetenv("ORVANE_CMD_TEST");
    EXPECT_EQ(Output(item), QStringLiteral("<x; touch PWNED $(touch PWNED2) `touch PWNED3` \"q' *><a b>"));
    // The command runs in the config home, so any file created by an injected command would appear
    // here.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList());
}

TEST_F(CommandItem, ChildGetsNoDescriptorsSignalsOrGroupOfOurs)
{
    // A socket opened without close-on-exec, as a careless library might.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    // SIGPIPE is ignored in the test process so that the child's ignore mask can show it was
    // reset.
    const auto old = std::signal(SIGPIPE, SIG_IGN);
    const TConfigItem item = Run({{"file", "sh"},
                                  {"parameters", QStringLiteral("-c 'readlink /proc/self/fd/%1 || echo closed; "
                                                                "grep SigIgn /proc/self/status; "
                                                                "echo $$ $(cut -d\" \" -f5 /proc/$$/stat)'").arg(sock)}});
    std::signal(SIGPIPE, old);
    ::close(sock);
    // The three lines are the descriptor check, the SigIgn line and "pid pgrp".
    const QStringList lines = Output(item).split(QLatin1Char('|'));
    ASSERT_GE(lines.size(), 3) << Output(item).toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("closed"));
    // Signals we ignore are not ignored there (the C library keeps its own two).
    bool hex = false;
    // The SigIgn line is a label followed by a hex mask, and signal n is bit n-1.
    const quint64 ignored = lines.at(1).section(QLatin1Char(':'), 1).trimmed().toULongLong(&hex, 16);
    ASSERT_TRUE(hex) << lines.at(1).toStdString();
    EXPECT_EQ((ignored >> (SIGPIPE - 1)) & 1, 0u);
    const QStringList ids = lines.at(2).split(QLatin1Char(' '));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids.at(0), ids.at(1)); // its own process group
    // The shell's process group equals its pid and differs from the test's group.
    EXPECT_NE(ids.at(1).toLongLong(), qint64(::getpgrp()));
}

// Much more output than a pipe holds: read while the command runs.
TEST_F(CommandItem, LargeOutputNeverStalls)
{
    // "abcdefghi" plus a newline is 10 bytes, and a '|' replaces each newline, so the 200000 lines
    // keep the output at exactly 2000000 characters.
    const TConfigItem item = Run({{"file", "sh"}, {"parameters", "-c 'yes abcdefghi | head -c 2000000'"}});
    EXPECT_EQ(Column(item, 2).value(0), QStringLiteral("0"));
    EXPECT_EQ(Output(item).size(), 2000000);
    EXPECT_TRUE(Output(item).startsWith(QStringLiteral("abcdefghi|abcdefghi|")));
}

TEST_F(CommandItem, EndsACommandThatOutstaysItsTimeWithItsGroup)
{
    // The shell prints the pid of a background sleep and waits. After 300 ms the command is
    // killed, and the exit code 137 reflects SIGKILL.
    const TConfigItem item = Run({{"file", "sh"}, {"parameters", "-c 'sleep 60 & echo $!; wait'"}}, 300);
    EXPECT_EQ(item.RawData.LastError, QStringLiteral("command timed out"));
    EXPECT_EQ(Column(item, 2).value(0), QStringLiteral("137"));
    const qint64 sleeper = Output(item).section(QLatin1Char('|'), 0, 0).toLongLong();
    ASSERT_GT(sleeper, 0) << Output(item).toStdString();
    // The sleeper shares the shell's group and should die with it. It is polled for up to 5 s (100
    // × 50 ms), and a zombie counts as gone.
    for (int i = 0; i < 100 && !ProcessGone(sleeper); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ProcessGone(sleeper));
}

// In a thread of its own the item's thread time-out governs: no limit here, only the wish of
// whoever runs the work.
TEST_F(CommandItem, ThreadedCommandRunsUntilItsWorkIsGivenUp)
{
    // The 100 ms limit does not apply to a threaded run, so the 0.5 s command finishes normally.
    const TConfigItem done = Run({{"file", "sh"}, {"parameters", "-c 'sleep 0.5; echo done'"}}, 100, 1);
    EXPECT_EQ(Output(done), QStringLiteral("done|"));
    EXPECT_EQ(done.RawData.LastError, QString());

    std::atomic<bool> abandon{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abandon = true;
    });
    TConfigItem stopped;
    {
        // While the scope lives, the command ends once the predicate turns true, about 200 ms in,
        // even with no limit (-1).
        const TWorkStopScope scope([&] { return abandon.load(); });
        stopped = Run({{"file", "sleep"}, {"parameters", "60"}}, -1, 1);
    }
    stopper.join();
    // Giving up is reported like a time-out: the same error and the killed exit code.
    EXPECT_EQ(stopped.RawData.LastError, QStringLiteral("command timed out"));
    EXPECT_EQ(Column(stopped, 2).value(0), QStringLiteral("137"));
}

TEST_F(CommandItem, OutputAsCsv)
{
    // The first line gives the titles, and " B" comes back as "B".
    const TConfigItem item = Run({{"file", "printf"}, {"parameters", "'h1,h2\\nA, B\\n'"}, {"read-as-csv", true}});
    EXPECT_EQ(item.RawData.Titles, (QStringList{"h1", "h2"}));
    EXPECT_EQ(Column(item, 1), QStringList{"B"});

    // This run goes through RunItemProvider, which reports the CSV parser's error for the row ",c"
    // that begins with the delimiter.
    TConfigItem failing = MakeItem(QStringLiteral("CMD"), {{"file", "printf"}, {"parameters", "'a,b\\n,c\\n'"}, {"read-as-csv", true}});
    RunItemProvider(failing);
    EXPECT_EQ(failing.RawData.LastError, QStringLiteral("Error in line: 1. New line can not start with Delimiter"));
}

} // namespace
