/*
 * Runs the program from arguments to exit. It records the start-up folder and command line, picks
 * the run mode and the application object, then registers providers and quit signals before any
 * front end runs. Render and window modes each run once and end the process; otherwise a console
 * front end refreshes on a 900 ms timer, with an optional headless export. Each path ends the same
 * way: mark terminating, end running commands, shut down the exchange (and the cycle where there
 * is one), flush, then _Exit.
 */
#include "app/Startup.h"

#include "app/ConsoleFrontEnd.h"
#include "app/FrontEndChoice.h"
#include "app/HeadlessExport.h"
#include "app/ProviderRegistry.h"
#include "app/Signals.h"
#include "core/AppPaths.h"
#include "config/ConfigLoad.h"
#include "core/CommandLine.h"
#include "core/ConfigurationFiles.h"
#include "core/DescriptorLimit.h"
#include "core/Logging.h"
#include "core/MainThread.h"
#include "core/UrlContent.h"
#include "display/RenderPicture.h"
#include "display/WindowFrontEnd.h"
#include "engine/ProgramCycle.h"
#include "exchange/ExchangeWiring.h"
#include "platform/CommandRun.h"
#include "platform/ProcessInfo.h"
#include "providers/RegWatch.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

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

constexpr int RefreshPeriodMs = 900;

} // namespace

int RunOrvane(int argc, char *argv[])
{
    CaptureStartupDir();
    RaiseDescriptorLimit();
    // Every later SwitchPresent and SwitchValue call reads this command line, so it must be set
    // first.
    SetCommandLine(Arguments(argc, argv));
    SetLogSuppressed(SwitchPresent(QStringLiteral("p")));

    QString noWindowReason;
    const TRunMode mode = ChooseRunMode(&noWindowReason);
    // The mode is chosen before the application exists because CreateApplication sets platform
    // environment variables that must be in place before the Qt application object is built.
    std::unique_ptr<QCoreApplication> app = CreateApplication(mode, argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));

    if (SwitchPresent(QStringLiteral("debug"))) {
        // A relative name is fixed against the start-up folder, so a later change of folder
        // cannot split the log into two files. The banner goes first so that the command-line
        // line is not lost.
        SetConfigurationFiles({ExpectedConfigFile()});
        // This is AbsoluteFromStartup, so it relies on CaptureStartupDir having run above.
        SetLogFileName(AbsoluteFromStartup(SwitchValue(QStringLiteral("debug"))));
        SetLogLevels(QStringLiteral("debug"));
        WriteLogBanner();
        WriteLog(QStringLiteral("Orvane"), QStringLiteral("Command Line Debug: ") + SwitchValue(QStringLiteral("debug")), logUI);
    }
    if (!EnableProcessPrivilege(true, QStringLiteral("seDebugPrivilege")))
        WriteLog(QStringLiteral("Orvane"), QStringLiteral("Other users' processes cannot be read in full"), logDebug);

    if (SwitchPresent(QStringLiteral("preconfigure"))) {
        Message(QStringLiteral("This option is no longer available. Use 'embed' instead."));
        return 0;
    }
    if (SwitchPresent(QStringLiteral("embed"))) {
        Message(QStringLiteral("Orvane: embedding a configuration into a copy of the program is not available yet."));
        return 0;
    }

    RegisterAllProviders();
    InstallQuitSignals();
    TExchangeServices exchange;
    TRegistryWatches watches;
    // One exchange object fills both of the first two service slots; exchange and watches live on
    // this stack frame, which _Exit leaves without running their destructors.
    const TCycleServices services{&exchange, &exchange, &watches};

    // An export runs headless and prints only the exported file's path.
    const bool exporting = SwitchPresent(QStringLiteral("export"));
    if (mode == TRunMode::Render) {
        const int rc = RenderToPicture(AbsoluteFromStartup(SwitchValue(QStringLiteral("render"))), services);
        SetApplicationTerminating();
        EndRunningCommands();
        exchange.Shutdown();
        std::fflush(stdout);
        std::fflush(stderr);
        // _Exit skips destructors and atexit handlers, hence the explicit shutdowns and flushes
        // just before it.
        std::_Exit(rc);
    }
    if (mode == TRunMode::Window && !exporting) {
        TWindowFrontEnd window(true, services);
        window.Start();
        const int exitCode = app->exec();
        SetApplicationTerminating();
        EndRunningCommands();
        window.Cycle().Shutdown();
        exchange.Shutdown();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(exitCode);
    }

    if (!noWindowReason.isEmpty() && !exporting)
        Message(noWindowReason);
    // While exporting, rows go to /dev/null so stdout carries only the exported path; if that open
    // fails, rows fall back to stdout.
    FILE *rowsOut = exporting ? std::fopen("/dev/null", "we") : stdout;
    TConsoleFrontEnd frontEnd(rowsOut ? rowsOut : stdout);
    TProgramCycle cycle(frontEnd, services);

    QTimer timer;
    timer.setInterval(RefreshPeriodMs);
    QObject::connect(&timer, &QTimer::timeout, [&cycle] { cycle.DoDataRefresh(); });
    timer.start();
    // The zero-delay shot gives a first refresh as soon as the loop starts, instead of after the
    // first 900 ms interval.
    QTimer::singleShot(0, [&cycle] { cycle.DoDataRefresh(); });

    if (exporting)
        StartHeadlessExport(SwitchValue(QStringLiteral("export")));
    const int exitCode = app->exec();

    // Stop everything without waiting for background threads, then end at once.
    SetApplicationTerminating();
    EndRunningCommands();
    cycle.Shutdown();
    exchange.Shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}
