#include "app/FrontEndChoice.h"

#include "core/CommandLine.h"

#include <QApplication>

namespace {
bool DisplayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
} // namespace

TRunMode ChooseRunMode(QString *reason)
{
    if (SwitchPresent(QStringLiteral("render")))
        return TRunMode::Render;
    if (SwitchPresent(QStringLiteral("console")))
        return TRunMode::Console;
    if (!DisplayAvailable()) {
        if (reason)
            *reason = QStringLiteral("Orvane: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                                     "running as -console.");
        return TRunMode::Console;
    }
    return TRunMode::Window;
}

std::unique_ptr<QCoreApplication> CreateApplication(TRunMode mode, int &argc, char **argv)
{
    if (mode == TRunMode::Console)
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // A picture needs no screen: without a display it is drawn on Qt's off-screen platform.
    if (mode == TRunMode::Render && !DisplayAvailable())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window places itself on the desktop, which Wayland does not allow a client to do:
    // under Wayland it runs through XWayland.
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    auto app = std::make_unique<QApplication>(argc, argv);
    // The window is a tool window; closing it ends the program (see the main window).
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}
