#pragma once

#include <QCoreApplication>

#include <memory>

// How this run shows the items: the window, rows printed in the terminal (-console, or no
// display to open a window on), or one picture written to a file (-render=FILE.png).
enum class TRunMode { Window, Console, Render };

// The mode from the command line and the environment; `reason` says why a window was not
// chosen although one was not refused (no display).
TRunMode ChooseRunMode(QString *reason = nullptr);

// The application object the mode needs: widgets for the window and rendering (with Qt's own
// high-density scaling off, so that "auto-scale" scales once), a core application otherwise.
std::unique_ptr<QCoreApplication> CreateApplication(TRunMode mode, int &argc, char **argv);
