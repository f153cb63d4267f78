/*
 * Starts a private Xvfb server, and openbox on request, for one test, and answers questions about
 * its windows and screen. The constructor checks that the tools exist, then StartServer reads the
 * display number Xvfb picks, and StartWindowManager runs only when that succeeded. Every query
 * runs an X client tool through RunClient with Environment(), so it talks to this display, and
 * parses that tool's text output. Screenshot reads the framebuffer file Xvfb keeps in the
 * temporary folder. The destructor stops the window manager before the server.
 */
#include "support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

// Generous: the suite runs two jobs on two busy cores.
constexpr int StartDeadlineMs = 30000;

// Asks the process to end, and kills it only when it is still running after 5 s; a process that
// never started or already ended returns at once.
void Stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

// The condition is tested before any sleep, so it runs at least once even with ms 0. The total
// time can exceed ms by one 100 ms sleep plus one run of the condition.
bool WaitUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (condition())
            return true;
        if (t.elapsed() >= ms)
            return false;
        QThread::msleep(100);
    }
}

TXSession::TXSession(bool windowManager, int screenWidth, int screenHeight) : m_wantWindowManager(windowManager)
{
    // The first missing tool sets m_error and returns before Xvfb starts, so Started() is false.
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }
    if (windowManager && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        m_error = QStringLiteral("openbox is not installed");
        return;
    }
    // The folder holds the Xvfb log, its framebuffer file and openbox's config, cache and data
    // folders.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // openbox is started only when the server came up; either failure leaves its reason in
    // m_error.
    if (StartServer(screenWidth, screenHeight) && windowManager)
        StartWindowManager();
}

TXSession::~TXSession()
{
    Stop(m_windowManager);
    Stop(m_server);
}

bool TXSession::StartServer(int screenWidth, int screenHeight)
{
    // -displayfd: the server takes the first free display number and writes it to us.
    // -noreset: what one client leaves on the server (root window properties set by xprop)
    // stays when it disconnects.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // Only standard error goes to the log, because standard output carries the display number.
    m_server.setStandardErrorFile(m_dir.filePath(QStringLiteral("xvfb.log")));
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-fbdir"), m_dir.path()});
    if (!m_server.waitForStarted(StartDeadlineMs)) {
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // Reads until a whole line arrives, the deadline passes or Xvfb exits; the 200 ms wait lets
    // the loop notice an exit.
    while (!out.contains('\n') && t.elapsed() < StartDeadlineMs && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        out += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    // A number without its newline is refused. For output "3\n" the trimmed text is "3", and the
    // display becomes ":3".
    if (!out.contains('\n') || !ok) {
        m_error = QStringLiteral("Xvfb gave no display number");
        Stop(m_server);
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

bool TXSession::StartWindowManager()
{
    // Environment() points openbox at this display.
    QProcessEnvironment env = Environment();
    // The defaults of the package, never a configuration of the machine's user.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(m_dir.filePath(QStringLiteral("openbox.log")));
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(StartDeadlineMs)) {
        m_error = QStringLiteral("openbox did not start");
        return false;
    }
    // Ready once it has announced itself on the root window.
    const bool ready = WaitUntil(
        [this] {
            // The check also needs openbox to be running. If it exits early, the wait runs until
            // the deadline and then fails.
            return m_windowManager.state() == QProcess::Running &&
                   Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                       .contains(QLatin1String("window id"));
        },
        StartDeadlineMs);
    if (!ready)
        m_error = QStringLiteral("openbox did not take over the display");
    return ready;
}

QImage TXSession::Screenshot(const QRect &area) const
{
    // Xvfb keeps its screen in this file, as an XWD image: a header of big-endian 32-bit
    // fields, the window name, the colour map, then the pixels.
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("Xvfb_screen0")));
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray data = file.readAll();
    // Reads the i-th 32-bit big-endian word of the header. A file too short for that word gives 0,
    // which the width, height and bits-per-pixel checks below reject.
    const auto field = [&](int i) -> quint32 {
        if (data.size() < (i + 1) * 4)
            return 0;
        return qFromBigEndian<quint32>(data.constData() + i * 4);
    };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                  bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14), greenMask = field(15),
                  blueMask = field(16), colours = field(19);
    // Each colour-map entry takes 12 bytes. With headerSize 100 and 256 colours, the pixels start
    // at 100 + 3072 = 3172.
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    // Only 32-bit pixels are read, and every row must lie inside the file data.
    if (bitsPerPixel != 32 || width == 0 || height == 0 || start + qint64(bytesPerLine) * height > data.size())
        return QImage();
    // The shift moves a masked channel down to 0–255. For example, mask 0x00FF0000 gives shift 16,
    // so pixel 0x00336699 gives red 0x33.
    const auto shiftOf = [](quint32 mask) { return mask ? qCountTrailingZeroBits(mask) : 0; };
    QImage img(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const uchar *row = reinterpret_cast<const uchar *>(data.constData() + start + qint64(y) * bytesPerLine);
        for (quint32 x = 0; x < width; ++x) {
            const uchar *p = row + x * 4;
            // A byte order of 0 means the pixel words are little-endian; any other value means
            // big-endian.
            const quint32 v = byteOrder == 0 ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
            img.setPixel(int(x), int(y), qRgb(int((v & redMask) >> shiftOf(redMask)), int((v & greenMask) >> shiftOf(greenMask)),
                                              int((v & blueMask) >> shiftOf(blueMask))));
        }
    }
    // A null area returns the whole screen.
    return area.isNull() ? img : img.copy(area);
}

bool TXSession::Started() const
{
    // The window manager is required only when the constructor was asked for one.
    return m_error.isEmpty() && m_server.state() == QProcess::Running &&
           (!m_wantWindowManager || m_windowManager.state() == QProcess::Running);
}

QProcessEnvironment TXSession::Environment(QProcessEnvironment base) const
{
    // `base` is taken by value, so the caller's environment is left unchanged.
    base.remove(QStringLiteral("QT_QPA_PLATFORM"));
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.insert(QStringLiteral("DISPLAY"), m_display);
    return base;
}

namespace {
// Returns false on timeout (after killing the process), on a crash or on a nonzero exit code.
// `out` is set only on success, so Output() stays empty when a run fails.
bool RunClient(const QProcessEnvironment &env, const QString &program, const QStringList &args, int ms, QString *out)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}
} // namespace

bool TXSession::Run(const QString &program, const QStringList &args, int ms) const
{
    return RunClient(Environment(), program, args, ms, nullptr);
}

QString TXSession::Output(const QString &program, const QStringList &args, int ms) const
{
    QString out;
    RunClient(Environment(), program, args, ms, &out);
    return out;
}

QString TXSession::WindowOf(qint64 pid) const
{
    // xdotool prints one window id per line. value(0) gives the first id, or an empty string when
    // none matched.
    return Output(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .value(0);
}

QRect TXSession::ClientGeometry(const QString &window) const
{
    const QString out = Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    // ok stays true only when every label matched, so one missing field makes the whole result
    // null. A line such as "Width: 640" gives 640.
    auto field = [&out](const char *name, bool &ok) {
        const auto m = QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name))).match(out);
        ok = ok && m.hasMatch();
        return m.captured(1).toInt();
    };
    // A failed xwininfo run gives empty output and so a null rectangle.
    bool ok = !out.isEmpty();
    const QRect r(field("Absolute upper-left X", ok), field("Absolute upper-left Y", ok), field("Width", ok),
                  field("Height", ok));
    return ok ? r : QRect();
}

QMargins TXSession::FrameExtents(const QString &window) const
{
    const QString out = Output(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    // xprop lists left, right, top and bottom, while QMargins takes left, top, right and bottom.
    // So "= 1, 2, 20, 4" becomes QMargins(1, 20, 2, 4). Without a window manager, the property is
    // absent and the margins are zero.
    const auto m = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(out);
    if (!m.hasMatch())
        return QMargins();
    // left, right, top, bottom
    return QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}
