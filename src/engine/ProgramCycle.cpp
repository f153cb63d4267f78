/*
 * Runs the main-thread refresh cycle. Each timer tick calls DoDataRefresh, which uses the pending
 * flags and the configuration file's modification time to decide whether to reload, then redraws
 * the display and updates the entries. A reload (CheckIniFile) stops the collector and the data
 * server, loads the options, hands them to the front end, and then starts watches, collector and
 * server again. It also records the file time and load tick that later change checks compare
 * against. InUpdate and InCheckIniFile, set through a scope guard, keep these steps from running
 * inside each other. Most window callbacks only set flags or the saved geometry, leaving the work
 * to the next tick.
 */
#include "engine/ProgramCycle.h"

#include "config/ConfigLoad.h"
#include "config/Options.h"
#include "core/Logging.h"
#include "core/Scale.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "engine/Collector.h"
#include "engine/CollectorCallbacks.h"
#include "engine/AlarmMail.h"
#include "engine/ChartFeed.h"
#include "engine/Alarms.h"
#include "engine/ProgramStats.h"

#include <QFileInfo>

namespace {
// Returns the file's last modification time, or 0 when the name is empty or no such file exists.
TDateTime FileTime(const QString &file)
{
    const QFileInfo fi(file);
    if (file.isEmpty() || !fi.exists())
        return 0;
    return DateTimeFromQDateTime(fi.lastModified());
}

// Clears a flag when the scope ends, also by an exception.
struct TFlagGuard
{
    // Setting the flag on entry makes any nested call that tests it return at once.
    explicit TFlagGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~TFlagGuard() { m_flag = false; }
    bool &m_flag;
};
} // namespace

// m_load is built from the outputs service, which may be null.
TProgramCycle::TProgramCycle(TFrontEnd &frontEnd, TCycleServices services)
    : m_frontEnd(frontEnd), m_services(services), m_load(services.outputs)
{
}

void TProgramCycle::StartCollecting()
{
    // Both the callbacks and the collector get the same outputs service, so with none there are no
    // shared blocks or CSV files.
    StartCollector(DefaultCollectorCallbacks(m_services.outputs), m_services.outputs);
}

void TProgramCycle::StopServer()
{
    if (m_services.exchange)
        m_services.exchange->StopServer();
}

void TProgramCycle::DoDataRefresh()
{
    // While an update runs, the whole tick does nothing and the next tick tries again.
    if (InUpdate)
        return;
    WriteLog(QStringLiteral("DoDataRefresh"), QString(), logUI);
    // TickOfLastLoad is still 0 before the first CheckIniFile, so the first tick always asks for a
    // load.
    if (TickOfLastLoad == 0) {
        RestartPending = true;
    } else {
        // The elapsed ticks are divided by 1000 before the comparison, and a negative setting
        // checks on every tick. Example: with monitor 0, 1999 elapsed ticks give 1 > 0, so the
        // file is compared.
        const int monitor = Options()->iniMonitorTime;
        if (monitor < 0 || qint64((TickCount64() - TickOfLastLoad) / 1000) > monitor) {
            const QString file = ConfigFileName();
            // Only a changed modification time asks for a reload; a file that has disappeared
            // leaves the loaded configuration in place.
            if (!file.isEmpty() && QFileInfo::exists(file) && FileTime(file) != IniFileTime)
                RestartPending = true;
        }
    }
    // The reload comes first because it sets DisplayRefreshPending, so the same tick also redoes
    // the display and then updates the entries.
    if (RestartPending)
        DoIniFileRefresh();
    if (DisplayRefreshPending)
        DoDisplayRefresh();
    UpdateEntries();
}

void TProgramCycle::DoIniFileRefresh()
{
    if (InUpdate)
        return;
    // The flag is cleared before the load, so a restart asked for while the load runs is still
    // pending afterwards.
    RestartPending = false;
    WriteLog(QStringLiteral("DoIniFileRefresh"), QString(), logUI);
    CheckIniFile();
    // CheckIniFile catches its own errors, so a display refresh follows even a failed load.
    DisplayRefreshPending = true;
}

void TProgramCycle::DoDisplayRefresh()
{
    if (InCheckIniFile || InUpdate)
        return;
    WriteLog(QStringLiteral("DoDisplayRefresh"), QString(), logUI);
    // Controls are hidden before the geometry and fonts are redone; the following UpdateEntries
    // lays out the current page again.
    m_frontEnd.HideControls();
    m_frontEnd.InitForm();
}

void TProgramCycle::CheckIniFile()
{
    if (InCheckIniFile)
        return;
    // The guard clears InCheckIniFile on every way out, including the catch below.
    TFlagGuard guard(InCheckIniFile);
    try {
        WriteLog(QStringLiteral("CheckIniFile"), QString(), logUI);
        // The load is counted before any step can fail, so ConfigReloads also counts loads that
        // failed.
        CountConfigLoad();
        // Unless OnExitMove has fixed the position, the saved edges are set to -1 before
        // LoadOptions runs.
        if (!PositionFixed) {
            UpdateOptions([](TOptions &o) {
                o.top = -1;
                o.left = -1;
                o.right = -1;
                o.bottom = -1;
            });
        }
        // Collector and server are stopped before the load and started again only after it.
        StopCollector();
        StopServer();
        ResetMaxAlarmRows();
        if (m_services.exchange)
            m_services.exchange->BeforeLoad();
        // The front end also serves as the load's display (TLoadFrontEnd); PositionFixed is passed
        // on to the load.
        LoadOptions(m_load, &m_frontEnd, PositionFixed);
        const auto options = Options();
        // Without a canvas (headless) the load leaves the page to the caller.
        if (CurrentPage() == -1)
            ShowInitialPage(options->initialPage);
        WriteLog(QStringLiteral("CheckIniFile"), QStringLiteral("Assign OrvaneMainForm"), logUI);
        if (options->autoScale) {
            // A DPI of 0 means unknown and leaves the current scale as it is.
            const int dpi = m_frontEnd.WindowDpi();
            if (dpi > 0)
                SetCurrentDpi(dpi);
        }
        m_frontEnd.ApplyOptions(*options);
        WriteLog(QStringLiteral("CheckIniFile"), QStringLiteral("Enable watches"), logUI);
        if (m_services.watches)
            m_services.watches->EnableWatches();
        WriteLog(QStringLiteral("CheckIniFile"), QStringLiteral("Start collector"), logUI);
        StartCollecting();
        // The server starts only after the collector, and only when the options ask for it and an
        // exchange layer exists.
        if (options->server && m_services.exchange)
            m_services.exchange->StartServer(*options);
        // The file time and tick recorded here are what DoDataRefresh compares against to detect
        // the next change.
        IniFileTime = FileTime(ConfigFileName());
        TickOfLastLoad = TickCount64();
    } catch (const std::exception &e) {
        // Whatever part of the load failed, collection goes on with what was loaded, and the
        // file is not read again until it changes.
        WriteLog(QStringLiteral("CheckIniFile"), QString(), e, logError);
        // The collector may already have been stopped when the failure happened, so it is started
        // only if it is not running.
        if (!CollectorRunning())
            StartCollecting();
        // Recording the time even after a failure keeps a broken file from being loaded again on
        // every tick until it changes.
        IniFileTime = FileTime(ConfigFileName());
        TickOfLastLoad = TickCount64();
    }
}

void TProgramCycle::UpdateEntries()
{
    if (InUpdate)
        return;
    // While this runs, DoDataRefresh, DoIniFileRefresh and DoDisplayRefresh return at once.
    TFlagGuard guard(InUpdate);
    try {
        if (m_services.watches)
            m_services.watches->RefreshWatchKeys();
        m_frontEnd.UpdateEntries();
        // The tick count is passed in whole units of 1000 ticks, the same scale as the monitor
        // check above.
        GarbageCollection(ConfigItems(), qint64(TickCount64() / 1000));
        DisplayRefreshPending = false;
        // The collector writes its activity tick from its own thread: read it before the clock.
        const quint64 last = LastCollectorActivity();
        const quint64 now = TickCount64();
        // The now > last test skips the unsigned subtraction when the collector's tick is ahead of
        // the clock read, which would otherwise wrap around. Example: last 10000 and now 9990
        // means no restart.
        if (now > last && now - last > CollectorSilenceLimit) {
            WriteLog(QStringLiteral("UpdateEntries"), QStringLiteral("Restart collector"), logCollector);
            // Touching the activity tick first keeps the next tick from restarting the new
            // collector before it has reported.
            TouchCollectorActivity();
            StopCollector();
            StartCollecting();
        }
    } catch (const std::exception &e) {
        // Errors are only logged; the guard still clears InUpdate.
        WriteLog(QStringLiteral("UpdateEntries"), QString(), e, logError);
    }
}

void TProgramCycle::OnRestart()
{
    WriteLog(QStringLiteral("OnRestart"), QString(), logUI);
    // The collector stops at once, but the reload waits for the next DoDataRefresh.
    StopCollector();
    RestartPending = true;
}

void TProgramCycle::OnDisplayRefresh()
{
    WriteLog(QStringLiteral("OnDisplayRefresh"), QString(), logUI);
    DisplayRefreshPending = true;
    // Unlike the other callbacks, this one refreshes at once instead of waiting for the timer.
    DoDataRefresh();
}

void TProgramCycle::OnDisplayChange()
{
    WriteLog(QStringLiteral("OnDisplayChange"), QString(), logUI);
    // The displayChange option chooses between a full reload and a display refresh only.
    if (Options()->displayChange)
        RestartPending = true;
    else
        DisplayRefreshPending = true;
}

void TProgramCycle::OnPageSelect(int page)
{
    // The page index is zero-based while CurrentPage is one-based: page 0 selects CurrentPage 1.
    // Controls are hidden only when the page really changes.
    if (page + 1 != CurrentPage()) {
        CurrentPage() = page + 1;
        m_frontEnd.HideControls();
    }
}

void TProgramCycle::OnExitMove(int left, int top, int width, int height)
{
    // The window's final geometry is saved, and PositionFixed then keeps CheckIniFile from
    // resetting the position on later loads.
    UpdateOptions([&](TOptions &o) {
        o.top = top;
        o.left = left;
        o.width = width;
        o.height = height;
    });
    PositionFixed = true;
    Sizing = false;
}

void TProgramCycle::Shutdown()
{
    // The collector is killed rather than stopped; the server is stopped last, after the mail
    // flush.
    KillCollector();
    if (m_services.watches)
        m_services.watches->StopWatches();
    // Alarm mail already queued gets a short chance to go out.
    FlushMailQueue(3000);
    StopServer();
}
