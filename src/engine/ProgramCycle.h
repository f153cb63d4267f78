#pragma once

#include "core/DateTime.h"

#include <QString>

class QPaintDevice;
struct TOptions;

// What the refresh cycle needs from the front end that shows the items: the window, or the
// headless console. All calls come on the main thread.
class TFrontEnd
{
public:
    virtual ~TFrontEnd() = default;
    // Drawing surface and monitor the configuration load measures with (may be null).
    virtual QPaintDevice *Canvas() { return nullptr; }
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

// The spine of the program: reload on request or when the configuration file changes, display
// refresh, update, and the collector watchdog. Main thread only.
class TProgramCycle
{
public:
    explicit TProgramCycle(TFrontEnd &frontEnd);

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
    TFrontEnd &m_frontEnd;
};

// Hooks for the data server, filled by the layer that builds it.
struct TServerHooks
{
    void (*Start)(const TOptions &options) = nullptr;
    void (*Stop)() = nullptr;
};
TServerHooks &ServerHooks();
