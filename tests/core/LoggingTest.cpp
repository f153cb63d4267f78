#include "core/Logging.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>
#include <thread>

namespace {

class LoggingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLoggingForTests();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("sub/orvane.log"));
        SetLogFileName(file);
    }
    void TearDown() override { ResetLoggingForTests(); }

    // Lines of the log file, decoded; also checks the encoding (no BOM, CR LF ends).
    QStringList Lines()
    {
        const QByteArray bytes = ReadFileBytes(file);
        EXPECT_EQ(bytes.size() % 2, 0);
        EXPECT_FALSE(bytes.startsWith("\xff\xfe"));
        const QString text = FromUtf16Le(bytes);
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }

    // The part of a message line after its timestamp.
    static QString Body(const QString &line)
    {
        static const QRegularExpression stamp(QStringLiteral("^.*? \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d "));
        const QRegularExpressionMatch m = stamp.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        return line.mid(m.capturedLength());
    }

    QTemporaryDir dir;
    QString file;
};

TEST(LogLevels, WordRules)
{
    struct Case
    {
        const char *words;
        quint16 bits;
    };
    const Case cases[] = {
        {"debug", 1},
        {"error", 2},
        {"info warn", 4 | 64},
        {"  INFO   Data ", 4 | 8},
        {"ui collector user timing", 16 | 32 | 256 | 512},
        {"debugonerror", 128},             // "error" is then not tested
        {"debugonerror error", 128},
        {"all", 255},
        {"all timing", 255},               // replaces what the other words set
        {"info,warn", 64},                 // only words followed by a space count
        {"nonsense", 0},
    };
    for (const Case &c : cases) {
        ResetLoggingForTests();
        SetLogLevels(QString::fromLatin1(c.words));
        EXPECT_EQ(LogLevels(), c.bits) << c.words;
    }
    // An empty list keeps the previous levels.
    SetLogLevels(QStringLiteral("warn"));
    SetLogLevels(QString());
    EXPECT_EQ(LogLevels(), 64);
    ResetLoggingForTests();
}

TEST(LogLevels, EventLogWords)
{
    SetEventLogLevels(QStringLiteral("error user"));
    EXPECT_EQ(EventLogLevels(), (1 << logError) | (1 << logUser));
    SetEventLogLevels(QString());
    EXPECT_EQ(EventLogLevels(), 0);
}

TEST_F(LoggingTest, FileIsUtf16WithBannerOnceAndPaddedLevels)
{
    SetLogLevels(QStringLiteral("info warn"));
    WriteLogBanner();
    WriteLog(QStringLiteral("CheckIniFile"), QStringLiteral("Start collector"), logInfo);
    WriteLog(QStringLiteral("Method"), QString(), logWarn);
    WriteLog(QString(), QStringLiteral("no method \u00e9\u4e2d"), logInfo);
    WriteLog(QStringLiteral("Hidden"), QStringLiteral("debug is not wanted"), logDebug);
    WriteLog(QStringLiteral("Ex"), QStringLiteral("with exception"), std::runtime_error("boom"), logInfo);
    // A second banner (a reload) does not reach the file again.
    WriteLogBanner();
    WriteLog(QStringLiteral("After"), QStringLiteral("reload"), logInfo);

    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], QString());
    EXPECT_TRUE(Body(lines[1]).startsWith(QStringLiteral("INFO          Orvane version ")));
    EXPECT_TRUE(Body(lines[2]).startsWith(QStringLiteral("INFO          Linux version ")));
    EXPECT_TRUE(Body(lines[3]).startsWith(QStringLiteral("INFO          Path: /")));
    EXPECT_TRUE(lines[3].endsWith(QLatin1Char('/')));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(Body(lines[5]), QStringLiteral("INFO          [CheckIniFile] Start collector"));
    EXPECT_EQ(Body(lines[6]), QStringLiteral("WARN          [Method] "));
    EXPECT_EQ(Body(lines[7]), QStringLiteral("INFO          no method \u00e9\u4e2d"));
    EXPECT_EQ(Body(lines[8]), QStringLiteral("INFO          [Ex] with exception"));
    EXPECT_EQ(Body(lines[9]), QStringLiteral("INFO          [After] reload"));
}

TEST_F(LoggingTest, LevelNamesArePaddedOrCutToFourteen)
{
    SetLogLevels(QStringLiteral("debug"));
    WriteLogBanner();
    WriteLog(QStringLiteral("A"), QStringLiteral("x"), logCollector);
    WriteLog(QStringLiteral("B"), QStringLiteral("y"), logDebugOnError);
    const QStringList lines = Lines();
    EXPECT_EQ(Body(lines[lines.size() - 2]), QStringLiteral("COLLECTOR     [A] x"));
    EXPECT_EQ(Body(lines.last()), QStringLiteral("DEBUGONERROR  [B] y"));
}

TEST_F(LoggingTest, NothingIsWrittenWhileStopped)
{
    SetLogLevels(QStringLiteral("all"));
    WriteLog(QStringLiteral("Early"), QStringLiteral("before the banner"), logError);
    WriteLogBanner();
    StopLogging();
    WriteLog(QStringLiteral("Stopped"), QStringLiteral("dropped"), logError);
    EXPECT_TRUE(ReadFileBytes(file).isEmpty());
}

TEST_F(LoggingTest, StackDumpWritesTheLastTwentyMessagesOnError)
{
    SetLogLevels(QStringLiteral("debugonerror"));
    WriteLogBanner();
    for (int i = 0; i < 25; ++i)
        WriteLog(QStringLiteral("Loop"), QStringLiteral("message %1").arg(i), logDebug);
    EXPECT_TRUE(ReadFileBytes(file).isEmpty()); // nothing until the first error
    WriteLog(QStringLiteral("Fail"), QStringLiteral("it broke"), std::runtime_error("disk full"), logError);

    QStringList lines = Lines();
    lines = lines.mid(5); // after the banner block
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(Body(lines[0]), QStringLiteral("ERROR          *** STACK DUMP ***"));
    EXPECT_EQ(Body(lines[1]), QStringLiteral("DEBUG         [Loop] message 6"));
    EXPECT_EQ(Body(lines[19]), QStringLiteral("DEBUG         [Loop] message 24"));
    EXPECT_EQ(Body(lines[20]),
              QStringLiteral("ERROR         [Fail] it broke [e:std::runtime_error disk full]"));

    // The ring was emptied: the next error dumps only itself.
    WriteLog(QStringLiteral("Again"), QStringLiteral("second"), logError);
    lines = Lines().mid(5 + 21);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Body(lines[1]), QStringLiteral("ERROR         [Again] second"));
}

TEST_F(LoggingTest, AllWritesErrorsTwiceThroughTheDump)
{
    SetLogLevels(QStringLiteral("all"));
    WriteLogBanner();
    WriteLog(QStringLiteral("A"), QStringLiteral("info"), logInfo);
    WriteLog(QStringLiteral("B"), QStringLiteral("bad"), logError);
    const QStringList lines = Lines().mid(5);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(Body(lines[0]), QStringLiteral("INFO          [A] info"));
    EXPECT_EQ(Body(lines[1]), QStringLiteral("ERROR          *** STACK DUMP ***"));
    EXPECT_EQ(Body(lines[2]), QStringLiteral("INFO          [A] info"));
    EXPECT_EQ(Body(lines[3]), QStringLiteral("ERROR         [B] bad"));
}

TEST_F(LoggingTest, SuppressedWritesNoFile)
{
    SetLogLevels(QStringLiteral("debug"));
    SetLogSuppressed(true);
    WriteLogBanner();
    WriteLog(QStringLiteral("A"), QStringLiteral("x"), logInfo);
    EXPECT_TRUE(ReadFileBytes(file).isEmpty());
}

TEST_F(LoggingTest, LinesFromManyThreadsStayWholeAndOrderedPerThread)
{
    SetLogLevels(QStringLiteral("info"));
    WriteLogBanner();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                WriteLog(QStringLiteral("T%1").arg(t), QStringLiteral("%1").arg(i), logInfo);
        });
    }
    for (std::thread &th : threads)
        th.join();
    const QStringList lines = Lines().mid(5);
    ASSERT_EQ(lines.size(), 200);
    int next[4] = {0, 0, 0, 0};
    for (const QString &l : lines) {
        const QString body = Body(l);
        const int t = body.mid(16, 1).toInt();
        EXPECT_EQ(body, QStringLiteral("INFO          [T%1] %2").arg(t).arg(next[t]));
        ++next[t];
    }
}

TEST_F(LoggingTest, UnwritableFileIsSwallowed)
{
    SetLogFileName(QStringLiteral("/proc/orvane-cannot-write/x.log"));
    SetLogLevels(QStringLiteral("debug"));
    WriteLogBanner();
    WriteLog(QStringLiteral("A"), QStringLiteral("x"), logError); // must not throw or crash
    SUCCEED();
}

TEST(LogText, ControlCharactersAreShownEscaped)
{
    struct Case
    {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("plain text \u00e9"), QStringLiteral("plain text \u00e9")},
        {QStringLiteral("tab\tstays"), QStringLiteral("tab\tstays")},
        {QStringLiteral("a\r\nMAIL FROM:<x@y>"), QStringLiteral("a\\r\\nMAIL FROM:<x@y>")},
        {QStringLiteral("lf\nonly"), QStringLiteral("lf\\nonly")},
        {QString(QChar(0)) + QStringLiteral("nul, bell\a, esc\x1b, del\x7f"),
         QStringLiteral("\\x00nul, bell\\x07, esc\\x1b, del\\x7f")},
        {QStringLiteral("nel\u0085 ls\u2028 ps\u2029"), QStringLiteral("nel\\x85 ls\\u2028 ps\\u2029")},
        {QStringLiteral("C:\\path\\n"), QStringLiteral("C:\\path\\n")}, // backslashes already there stay
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscapeLogText(c.in), c.out) << c.in.toStdString();
}

TEST_F(LoggingTest, ValuesWithLineEndsStayOnOneLine)
{
    SetLogLevels(QStringLiteral("all"));
    WriteLogBanner();
    const QString forged = QStringLiteral("v\r\n01.01.2026 10:00:00:000 INFO          [Forged] MAIL FROM:<a@b>\n");
    WriteLog(QStringLiteral("Alarm\r\n"), forged, std::runtime_error("bad\r\nthing"), logError);
    const QStringList lines = Lines();
    // The banner block (5 lines), the stack dump header and the dumped message.
    ASSERT_EQ(lines.size(), 7);
    for (int i = 5; i < 7; ++i)
        EXPECT_FALSE(Body(lines[i]).startsWith(QStringLiteral("INFO          [Forged]"))) << lines[i].toStdString();
    EXPECT_EQ(Body(lines[6]),
              QStringLiteral("ERROR         [Alarm\\r\\n] v\\r\\n01.01.2026 10:00:00:000 INFO          [Forged] "
                             "MAIL FROM:<a@b>\\n [e:std::runtime_error bad\\r\\nthing]"));
}

} // namespace
