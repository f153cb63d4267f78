#pragma once

#include <QImage>
#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A private X session for one test: an Xvfb server on a display number the server picks
// itself (so that test runs going at once never collide), optionally with the openbox window
// manager. Both end with the object. Started() is false, with a reason in Error(), when the
// tools are missing or the session did not come up in time.
class TXSession
{
public:
    explicit TXSession(bool windowManager, int screenWidth = 1280, int screenHeight = 800);
    ~TXSession();
    TXSession(const TXSession &) = delete;
    TXSession &operator=(const TXSession &) = delete;

    bool Started() const;
    QString Error() const { return m_error; }
    QString Display() const { return m_display; }
    // `base` with DISPLAY set to this session and every hint at another platform removed.
    QProcessEnvironment Environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // Runs an X client (xdotool, xwininfo, xprop) against the session: true when it ended
    // with exit code 0 within `ms`. Output() is its standard output, empty when it failed.
    bool Run(const QString &program, const QStringList &args, int ms = 20000) const;
    QString Output(const QString &program, const QStringList &args, int ms = 20000) const;

    // The first visible top-level window of process `pid` (xdotool's id), or an empty string.
    QString WindowOf(qint64 pid) const;
    // Position of the client area on the screen and its size; null when unknown.
    QRect ClientGeometry(const QString &window) const;
    // The window manager's frame around the client (_NET_FRAME_EXTENTS); zero without one.
    QMargins FrameExtents(const QString &window) const;
    // What the screen shows now (the part `area` of it); null when it cannot be read.
    QImage Screenshot(const QRect &area = QRect()) const;

private:
    bool StartServer(int screenWidth, int screenHeight);
    bool StartWindowManager();

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_windowManager;
    bool m_wantWindowManager = false;
    QString m_display;
    QString m_error;
};

// Polls `condition` every 100 ms until it holds; false after `ms` milliseconds.
bool WaitUntil(const std::function<bool()> &condition, int ms);
