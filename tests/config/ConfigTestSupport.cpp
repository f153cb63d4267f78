/*
 * Helpers shared by the configuration tests. One writes files, one captures the log into a
 * temporary file, and TConfigSandbox sets process-wide configuration state to a fresh start when
 * made and resets it again when destroyed.
 */
#include "config/ConfigTestSupport.h"

#include "config/ConfigHome.h"
#include "config/ConfigLoad.h"
#include "config/ItemLoader.h"
#include "config/Options.h"
#include "core/CommandLine.h"
#include "core/ConfigurationFiles.h"
#include "core/Logging.h"
#include "core/SharedState.h"
#include "core/UserFunctions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

QString WriteTextFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    WriteFileBytes(path, bytes);
    return path;
}

TLogCapture::TLogCapture()
{
    // Logging is reset before the new file is named, and again in the destructor, so no test
    // writes into another's log.
    ResetLoggingForTests();
    SetLogFileName(m_dir.filePath(QStringLiteral("test.log")));
    SetLogLevels(QStringLiteral("debug"));
    WriteLogBanner();
}

TLogCapture::~TLogCapture()
{
    ResetLoggingForTests();
}

QString TLogCapture::text() const
{
    // The log file is read as UTF-16 little-endian text.
    return FromUtf16Le(ReadFileBytes(m_dir.filePath(QStringLiteral("test.log"))));
}

TConfigSandbox::TConfigSandbox(const QStringList &args) : m_oldCwd(QDir::currentPath())
{
    SetCommandLine(args);
    SetConfigHomeOverride(m_home.path());
    SetChosenConfigFile(QString());
    ClearConfig(ConfigItems());
    ResetPageTitles();
    PublishOptions(TOptions{});
    PublishUserFunctions(TUserFunctions{});
    CurrentPage() = -1;
}

TConfigSandbox::~TConfigSandbox()
{
    ClearConfig(ConfigItems());
    ResetPageTitles();
    SetConfigHomeOverride(QString());
    SetCommandLine({});
    ResetLoggingForTests();
    // The configuration's files are about to be deleted; a later file may reuse their inodes.
    SetConfigurationFiles({});
    // Restored last, after every step that may still depend on the sandbox's folders.
    QDir::setCurrent(m_oldCwd);
}
