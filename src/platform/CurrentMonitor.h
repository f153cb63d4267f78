#pragma once

#include <QRect>

#include <optional>

// The monitor that holds the main window. The main thread hands it over whenever the window
// moves to another screen or the screens change; providers on other threads read it.
struct TMonitorInfo
{
    int Index = 0;  // position in the platform's screen list
    QRect Geometry; // in virtual-desktop pixels
    bool Primary = false;
    int Dpi = 96;   // pixels per inch
};

void SetCurrentMonitor(const std::optional<TMonitorInfo> &monitor);
// Nothing until the main thread has set it, or when there is no display.
std::optional<TMonitorInfo> CurrentMonitor();
