#include "app/Startup.h"

#include "core/AppPaths.h"
#include "core/CommandLine.h"
#include "core/Logging.h"
#include "core/UrlContent.h"
#include "platform/ProcessInfo.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

QStringList Arguments(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

void Message(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int RunOrvane(int argc, char *argv[])
{
    CaptureStartupDir();
    InitUrlClient();
    SetCommandLine(Arguments(argc, argv));
    SetLogSuppressed(SwitchPresent(QStringLiteral("p")));

    QCoreApplication app(argc, argv);

    if (SwitchPresent(QStringLiteral("debug"))) {
        // A relative name is fixed against the start-up folder, so a later change of folder
        // cannot split the log into two files. The banner goes first so that the command-line
        // line is not lost.
        SetLogFileName(AbsoluteFromStartup(SwitchValue(QStringLiteral("debug"))));
        SetLogLevels(QStringLiteral("debug"));
        WriteLogBanner();
        WriteLog(QStringLiteral("Orvane"), QStringLiteral("Command Line Debug: ") + SwitchValue(QStringLiteral("debug")), logUI);
    }
    if (!EnableProcessPrivilege(true, QStringLiteral("seDebugPrivilege")))
        WriteLog(QStringLiteral("Orvane"), QStringLiteral("Cannot read other users' processes"), logDebug);

    if (SwitchPresent(QStringLiteral("preconfigure"))) {
        Message(QStringLiteral("This option is no longer available. Use 'embed' instead."));
        return 0;
    }
    if (SwitchPresent(QStringLiteral("embed"))) {
        Message(QStringLiteral("Orvane: embedding a configuration is not available in this build yet."));
        return 0;
    }
    Message(QStringLiteral("Orvane %1: the refresh cycle is not built yet.").arg(QCoreApplication::applicationVersion()));
    return 0;
}
