#pragma once

#include "config/LoadServices.h"
#include "core/DateTime.h"
#include "engine/ExchangeControl.h"
#include "engine/ItemOutputs.h"
#include "engine/LoadEngine.h"
#include "engine/WatchControl.h"

#include <QString>

struct TOptions;

// What the refresh cycle needs from the front end that shows the items: the window, or the
// headless console. It is also what a load asks of the display (TLoadFrontEnd: canvas,
// window variables, measuring). All calls come on the main thread.
class TFrontEnd : public TLoadFrontEnd
{
public:
    // The density the load scales with; 0 when unknown.
    virtual int WindowDpi() { return 0; }
    // The window options of a fresh load (sizes, toolbar, navigation texts, menu, topmost...).
    virtual void ApplyOptions(const TOptions &options) { (void)options; }
    // Lay out and show the rows of the current page.
    virtual void UpdateEntries() = 0;
    // Hide all item controls and chart objects (page change, display refresh).
    virtual void HideControls() {}
    // Redo the window geometry and fonts.
    virtual void InitForm() {}
};

// The layers above the engine that the cycle drives; a null one is left out (no data server,
// no shared blocks or CSV files).
struct TCycleServices
{
    TExchangeControl *exchange = nullptr;
    TItemOutputs *outputs = nullptr;
    TWatchControl *watches = nullptr;
};

// The spine of the program: reload on request or when the configuration file changes, display
// refresh, update, and the collector watchdog. Main thread only.
class TProgramCycle
{
public:
    explicit TProgramCycle(TFrontEnd &frontEnd, TCycleServices services = {});

    // One data refresh: the body of every timer tick.
    void DoDataRefresh();
    void DoIniFileRefresh();
    void DoDisplayRefresh();
    // The reload: stop collector and server, load, restart them.
    void CheckIniFile();

    // Window callbacks.
    void OnRestart();
    void OnDisplayRefresh();
    void OnDisplayChange();
    void OnPageSelect(int page);
    void OnExitMove(int left, int top, int width, int height);
    void OnSizing() { Sizing = true; }

    // At exit: stop everything without waiting.
    void Shutdown();

    bool RestartPending = true;
    bool DisplayRefreshPending = false;
    bool InCheckIniFile = false;
    bool InUpdate = false;
    bool Sizing = false;
    bool PositionFixed = false;
    quint64 TickOfLastLoad = 0;
    TDateTime IniFileTime = 0;

private:
    void UpdateEntries();
    void StartCollecting();
    void StopServer();

    TFrontEnd &m_frontEnd;
    TCycleServices m_services;
    TEngineLoad m_load;
};
