/*
 * Tests the registry of configuration files that SetConfigurationFiles fills and
 * IsConfigurationFile queries, and the guards built on it that keep the log and other writers off
 * those files. The fixture writes orvane.ini, which includes sub/more.ini, into a temporary folder
 * and registers both. Teardown empties the registry and resets logging, so each test starts fresh.
 * A file is recognised by its cleaned path, and by its inode while the registered file still
 * exists, so links, relative names and open descriptors count. RefuseConfigurationTarget applies
 * the same check and logs each refused file once.
 */
#include "core/ConfigurationFiles.h"
#include "core/Logging.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

class ConfigurationFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config = dir.filePath(QStringLiteral("orvane.ini"));
        included = dir.filePath(QStringLiteral("sub/more.ini"));
        QDir().mkpath(dir.filePath(QStringLiteral("sub")));
        WriteFileBytes(config, "[items]\r\ninclude=sub/more.ini\r\n");
        WriteFileBytes(included, "SET=key:a,value:1\r\n");
        // Only these two paths count as configuration files until TearDown clears the registry.
        SetConfigurationFiles({config, included});
    }
    void TearDown() override
    {
        SetConfigurationFiles({});
        ResetLoggingForTests();
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QString config;
    QString included;
};

TEST_F(ConfigurationFilesTest, RecognisesTheFilesByPathLinkAndInode)
{
    // A symbolic link to the main file and a hard link to the included one; both lead to a
    // registered file.
    ASSERT_EQ(::symlink(QFile::encodeName(config).constData(), QFile::encodeName(Path("link.ini")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(included).constData(), QFile::encodeName(Path("hard.ini")).constData()), 0);
    WriteFileBytes(Path("other.ini"), "[items]\r\n");
    struct Case
    {
        QString path;
        bool isConfig;
    };
    const Case cases[] = {
        {config, true},
        {Path("sub/../orvane.ini"), true},
        {Path("link.ini"), true},       // a symbolic link to it
        {Path("hard.ini"), true},       // a hard link to an included file
        {Path("sub/more.ini"), true},
        {Path("other.ini"), false},
        {Path("missing.log"), false},
        {QString(), false},
    };
    const QString before = QDir::currentPath();
    // Switches to the temporary folder so that a bare name resolves against it; the previous
    // folder is restored afterwards.
    QDir::setCurrent(dir.path());
    for (const Case &c : cases)
        EXPECT_EQ(IsConfigurationFile(c.path), c.isConfig) << c.path.toStdString();
    EXPECT_TRUE(IsConfigurationFile(QStringLiteral("orvane.ini"))); // relative to the current folder
    QDir::setCurrent(before);

    // An open descriptor is matched through the inode behind it.
    const int fd = ::open(QFile::encodeName(Path("hard.ini")).constData(), O_RDONLY);
    EXPECT_TRUE(IsConfigurationFile(fd));
    ::close(fd);
    const int other = ::open(QFile::encodeName(Path("other.ini")).constData(), O_RDONLY);
    EXPECT_FALSE(IsConfigurationFile(other));
    ::close(other);

    // A file replaced by a new one (editors save that way) is still known by its path.
    QFile::remove(config);
    WriteFileBytes(config, "[items]\r\n");
    // The new file has a new inode, so the match comes from the path alone.
    EXPECT_TRUE(IsConfigurationFile(config));

    // With an empty registry nothing counts, not even the main file.
    SetConfigurationFiles({});
    EXPECT_FALSE(IsConfigurationFile(config));
}

TEST_F(ConfigurationFilesTest, AnInodeIsForgottenOnceItsFileIsGone)
{
    // A removed file's inode goes back to the system, which may give it to any new file (a log
    // file created a moment later, say): that file is no file of the configuration.
    ASSERT_EQ(::link(QFile::encodeName(included).constData(), QFile::encodeName(Path("kept.ini")).constData()), 0);
    // Before the removal, the hard link matches through the inode of the included file.
    ASSERT_TRUE(IsConfigurationFile(Path("kept.ini")));
    ASSERT_TRUE(QFile::remove(included));
    // After the removal, that inode no longer counts, whether reached through the path of the link
    // or through a descriptor.
    EXPECT_FALSE(IsConfigurationFile(Path("kept.ini")));
    const int fd = ::open(QFile::encodeName(Path("kept.ini")).constData(), O_RDONLY);
    EXPECT_FALSE(IsConfigurationFile(fd));
    ::close(fd);
    EXPECT_TRUE(IsConfigurationFile(included)); // its path still counts, as for a file replaced
    EXPECT_TRUE(IsConfigurationFile(config));
}

TEST_F(ConfigurationFilesTest, LogNamedLikeTheConfigurationLeavesItUntouched)
{
    const QByteArray original = ReadFileBytes(config);
    // The exact path and a path through sub/.. both name the configuration file. For each, the
    // banner and log lines at any level must leave its bytes unchanged.
    for (const QString &name : {config, Path("sub/../orvane.ini")}) {
        ResetLoggingForTests();
        SetLogFileName(name);
        SetLogLevels(QStringLiteral("all"));
        WriteLogBanner();
        WriteLog(QStringLiteral("Test"), QStringLiteral("must not land in the configuration"), logError);
        WriteLog(QStringLiteral("Test"), QStringLiteral("nor this"), logInfo);
        EXPECT_EQ(ReadFileBytes(config), original) << name.toStdString();
    }
    // Another log file still works.
    ResetLoggingForTests();
    SetLogFileName(Path("orvane.log"));
    SetLogLevels(QStringLiteral("info"));
    WriteLogBanner();
    WriteLog(QStringLiteral("Test"), QStringLiteral("logged"), logInfo);
    // The log is written as UTF-16LE, hence the decoding through FromUtf16Le.
    EXPECT_TRUE(FromUtf16Le(ReadFileBytes(Path("orvane.log"))).contains(QStringLiteral("[Test] logged")));
}

TEST_F(ConfigurationFilesTest, RefusalIsLoggedOncePerFile)
{
    SetLogFileName(Path("orvane.log"));
    SetLogLevels(QStringLiteral("warn"));
    WriteLogBanner();
    for (int i = 0; i < 3; ++i) {
        // Returns true for a registered file, meaning the write is refused, and false for an
        // ordinary one. Three rounds show that the refusal is still logged only once.
        EXPECT_TRUE(RefuseConfigurationTarget(QStringLiteral("WriteCsv"), included));
        EXPECT_FALSE(RefuseConfigurationTarget(QStringLiteral("WriteCsv"), Path("data.csv")));
    }
    const QString log = FromUtf16Le(ReadFileBytes(Path("orvane.log")));
    EXPECT_EQ(log.count(QStringLiteral("[WriteCsv] ")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(included + QStringLiteral(" is a file of the configuration; nothing is written to it")));
}

} // namespace
