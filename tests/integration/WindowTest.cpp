#include "support/ImageProbe.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <climits>
#include <thread>

namespace {

const QByteArray SmallConfig = "[options]\n"
                               "left=0\ntop=0\nwidth=300\n"
                               "font-face=DejaVu Sans\nfont-size=10\nfont-quality=3\nformcolor=000000\n"
                               "[items]\n"
                               "SET=key:a,value:75,text:Hot,hidden:0,color:00ff00,alarms:(%2 ge 40 ff0000),display:%2\n"
                               "SET=key:b,value:10,text:Cool,hidden:0,color:00ff00,alarms:(%2 ge 40 ff0000),display:%2\n"
                               "SET=key:c,value:xx,text:Rule,hidden:0,color:00ffff,style:w,display:%2\n"
                               "SET=key:d,value:Right,text:Align,hidden:0,color:ff00ff,align:1,display:%2\n";

QProcessEnvironment BaseEnvironment(const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/xdg"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir + QStringLiteral("/state"));
    return env;
}

TEST(WindowRender, PictureShowsAlarmColourSeparatorAndRightAlignment)
{
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), SmallConfig);
    QProcess proc;
    proc.setWorkingDirectory(dir.path());
    QProcessEnvironment env = BaseEnvironment(dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.start(TProgramRun::Binary(), {QStringLiteral("-ini=t.ini"), QStringLiteral("-render=out.png")});
    ASSERT_TRUE(proc.waitForFinished(30000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    const QImage img(dir.filePath(QStringLiteral("out.png")));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 300);

    const QRgb green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), yellow = qRgb(255, 255, 0), magenta = qRgb(255, 0, 255);
    // Value over its alarm: blue; the labels and the value under the limit stay green.
    const QRect alarmed = ColourBox(img, blue);
    ASSERT_FALSE(alarmed.isNull());
    const QRect labels = ColourBox(img, green, QRect(0, 0, alarmed.left() - 2, img.height()));
    ASSERT_FALSE(labels.isNull());
    EXPECT_LT(labels.right(), alarmed.left());
    const QRect cool = ColourBox(img, green, QRect(alarmed.left() - 2, alarmed.bottom() + 1, 300, img.height()));
    ASSERT_FALSE(cool.isNull()) << "the second value keeps its colour";
    EXPECT_TRUE(ColourBox(img, blue, QRect(0, alarmed.bottom() + 1, 300, img.height())).isNull());

    // The separator: one row of yellow from 5 pixels in to 5 pixels from the right.
    const QRect rule = ColourBox(img, yellow);
    ASSERT_FALSE(rule.isNull());
    EXPECT_EQ(rule.left(), 5);
    EXPECT_EQ(rule.right(), 295);
    bool fullRow = false;
    for (int y = rule.top(); y <= rule.bottom() && !fullRow; ++y)
        fullRow = ColourBox(img, yellow, QRect(0, y, 300, 1)).width() == 291;
    EXPECT_TRUE(fullRow);

    // Right alignment: the value ends at the right margin.
    const QRect right = ColourBox(img, magenta, QRect(150, 0, 150, img.height()));
    ASSERT_FALSE(right.isNull());
    EXPECT_LE(right.right(), 295);
    EXPECT_GE(right.right(), 291);
}

TEST(WindowRender, UnwritablePictureFailsWithAMessage)
{
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), SmallConfig);
    QProcess proc;
    proc.setWorkingDirectory(dir.path());
    QProcessEnvironment env = BaseEnvironment(dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.start(TProgramRun::Binary(), {QStringLiteral("-ini=t.ini"), QStringLiteral("-render=no/such/folder/out.png")});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(proc.exitCode(), 1);
    EXPECT_TRUE(proc.readAllStandardError().contains("cannot write"));
}

// The program started on an X session with a configuration of the test's; its log (level
// "ui") lies beside the configuration.
class TWindowRun
{
public:
    TWindowRun(const TXSession &x, const QString &dir) : m_x(x), m_dir(dir)
    {
        m_proc.setWorkingDirectory(dir);
        m_proc.setProcessEnvironment(x.Environment(BaseEnvironment(dir)));
        m_proc.setStandardOutputFile(QProcess::nullDevice());
    }
    ~TWindowRun() { Stop(); }

    static QByteArray LogOptions(const QString &dir)
    {
        return "log=" + QDir(dir).filePath(QStringLiteral("orv.log")).toUtf8() + "\nlog-level=ui\n";
    }
    // Without arguments the program finds no configuration and shows its built-in one.
    bool Start(const QStringList &args = {QStringLiteral("-ini=t.ini")})
    {
        QFile::remove(QDir(m_dir).filePath(QStringLiteral("orv.log")));
        m_proc.start(TProgramRun::Binary(), args);
        return m_proc.waitForStarted(20000);
    }
    // Waits for the window to show with a client height of at least `minHeight`; its id. With
    // `untilFixed` the wait also ends when the program has taken its geometry as the user's.
    QString WaitForWindow(int minHeight, bool untilFixed = false, int ms = 30000)
    {
        QString id;
        WaitUntil(
            [&] {
                if (id.isEmpty())
                    id = m_x.WindowOf(m_proc.processId());
                return m_proc.state() != QProcess::Running ||
                       (untilFixed && Log().contains(QStringLiteral("[WMExitSizeMove]"))) ||
                       (!id.isEmpty() && m_x.ClientGeometry(id).height() >= minHeight);
            },
            ms);
        return id;
    }
    QString Log() const { return FromUtf16Le(ReadFileBytes(QDir(m_dir).filePath(QStringLiteral("orv.log")))); }
    int Count(const QString &text) const { return int(Log().count(text)); }
    int Stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return m_proc.exitCode();
        m_proc.terminate();
        if (!m_proc.waitForFinished(20000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
            return -1;
        }
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    }
    QByteArray Stderr() { return m_proc.readAllStandardError(); }

private:
    const TXSession &m_x;
    QString m_dir;
    QProcess m_proc;
};

// Presses the left button at `from` (with Shift held when asked), moves the pointer to `to` in
// a few steps and lets go, as a user's drag.
void Drag(const TXSession &x, const QPoint &from, const QPoint &to, bool shift)
{
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("sleep"), QStringLiteral("0.3")};
    if (shift)
        args << QStringLiteral("keydown") << QStringLiteral("shift");
    args << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.3");
    constexpr int Steps = 5;
    for (int i = 1; i <= Steps; ++i) {
        const QPoint p = from + (to - from) * i / Steps;
        args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y()) << QStringLiteral("sleep")
             << QStringLiteral("0.3");
    }
    // The button stays down a while at the end, as a hand lets go (and a busy program still
    // sees it down when it looks).
    args << QStringLiteral("sleep") << QStringLiteral("2") << QStringLiteral("mouseup") << QStringLiteral("1");
    if (shift)
        args << QStringLiteral("keyup") << QStringLiteral("shift");
    ASSERT_TRUE(x.Run(QStringLiteral("xdotool"), args)) << "xdotool drag failed";
}

enum class TUserAction {
    ShiftDrag,    // shift-drag by the content
    TitleBarDrag, // drag by the window manager's title bar
    CornerResize, // drag of the frame's bottom-right corner
};

struct TUserGeometryCase
{
    const char *name;
    bool windowManager;
    TUserAction action;
};

class WindowX11UserGeometry : public ::testing::TestWithParam<TUserGeometryCase>
{
};

TEST_P(WindowX11UserGeometry, OpensTitledWindowWhereConfiguredAndKeepsWhatTheUserDidAcrossAReload)
{
    const TUserGeometryCase c = GetParam();
    TXSession x(c.windowManager);
    if (!x.Started())
        GTEST_SKIP() << x.Error().toStdString();

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("t.ini"));
    const QByteArray options =
        "[options]\ninimonitortime=-1\nleft=100\ntop=80\nwidth=320\n" + TWindowRun::LogOptions(dir.path());
    const QByteArray items = "[items]\nSET=key:a,value:hello,text:Greeting,hidden:0,display:%2\n";
    WriteFileBytes(ini, options + items);
    TWindowRun run(x, dir.path());
    ASSERT_TRUE(run.Start());
    const QString id = run.WaitForWindow(6);
    ASSERT_FALSE(id.isEmpty()) << run.Stderr().toStdString();
    EXPECT_EQ(x.Output(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed(), QStringLiteral("Orvane"));
    // "left" and "top" place the window's outer edge: the frame, where there is one.
    const QMargins frame = x.FrameExtents(id);
    const QRect shown = x.ClientGeometry(id);
    EXPECT_EQ(shown.topLeft(), QPoint(100 + frame.left(), 80 + frame.top())) << run.Log().toStdString();
    EXPECT_EQ(shown.width(), 320);
    EXPECT_GE(shown.height(), 6) << "one row of text";

    // The user moves or sizes the window.
    QPoint grab;
    const QPoint by(c.action == TUserAction::CornerResize ? QPoint(100, 80) : QPoint(300, 250));
    QRect target = shown;
    switch (c.action) {
    case TUserAction::ShiftDrag:
        grab = QPoint(shown.left() + 20, shown.top() + shown.height() / 2);
        target.translate(by);
        break;
    case TUserAction::TitleBarDrag:
        ASSERT_GT(frame.top(), 4) << "a title bar to drag";
        grab = QPoint(shown.left() + 150, shown.top() - frame.top() / 2);
        target.translate(by);
        break;
    case TUserAction::CornerResize:
        ASSERT_GT(frame.bottom(), 2) << "a frame edge to drag";
        grab = QPoint(shown.x() + shown.width() - 3, shown.y() + shown.height() + frame.bottom() / 2);
        target.setSize(shown.size() + QSize(by.x(), by.y()));
        break;
    }
    Drag(x, grab, grab + by, c.action == TUserAction::ShiftDrag);
    EXPECT_TRUE(WaitUntil([&] { return x.ClientGeometry(id) == target; }, 20000))
        << "at " << x.ClientGeometry(id).x() << "," << x.ClientGeometry(id).y() << " "
        << x.ClientGeometry(id).width() << "x" << x.ClientGeometry(id).height();
    EXPECT_TRUE(WaitUntil([&] { return run.Count(QStringLiteral("[WMExitSizeMove]")) >= 1; }, 20000))
        << "the end of the move was seen";

    // The configuration changes and is reloaded: the window keeps the user's place and size,
    // even though it now has a second row.
    WriteFileBytes(ini, options + items + "SET=key:b,value:again,text:Second,hidden:0,display:%2\n");
    ASSERT_TRUE(WaitUntil([&] { return run.Count(QStringLiteral("[InitForm]")) >= 2; }, 30000)) << "no reload";
    QThread::msleep(1000);
    const QRect after = x.ClientGeometry(id);
    EXPECT_EQ(after.topLeft(), target.topLeft());
    EXPECT_EQ(after.size(), target.size());

    EXPECT_EQ(run.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, WindowX11UserGeometry,
    ::testing::Values(TUserGeometryCase{"ShiftDragWithoutWindowManager", false, TUserAction::ShiftDrag},
                      TUserGeometryCase{"ShiftDragUnderOpenbox", true, TUserAction::ShiftDrag},
                      TUserGeometryCase{"TitleBarDragUnderOpenbox", true, TUserAction::TitleBarDrag},
                      TUserGeometryCase{"CornerResizeUnderOpenbox", true, TUserAction::CornerResize}),
    [](const auto &info) { return std::string(info.param.name); });

// The window manager moves and sizes the window while it maps it; none of that is the user's,
// so the window always shows where the options put it and grows to its rows. Every start is a
// new chance for the race.
TEST(WindowX11Openbox, ShowsInPlaceAndGrowsToItsRowsAtEveryStart)
{
    TXSession x(true);
    if (!x.Started())
        GTEST_SKIP() << x.Error().toStdString();

    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")),
                   "[options]\ntoolbar=1\nleft=100\ntop=80\nwidth=320\nfont-face=DejaVu Sans\nfont-size=10\n" +
                       TWindowRun::LogOptions(dir.path()) +
                       "[items]\n"
                       "SET=key:a,value:one,text:First,hidden:0,display:%2\n"
                       "SET=key:b,value:two,text:Second,hidden:0,display:%2\n"
                       "SET=key:c,value:three,text:Third,hidden:0,display:%2\n");
    // The toolbar (30 pixels) and three rows of a 10-point font.
    constexpr int FullHeight = 30 + 3 * 12;
    constexpr int Starts = 20;
    int bad = 0;
    for (int i = 0; i < Starts; ++i) {
        TWindowRun run(x, dir.path());
        ASSERT_TRUE(run.Start());
        const QString id = run.WaitForWindow(FullHeight, true);
        const QRect r = id.isEmpty() ? QRect() : x.ClientGeometry(id);
        const QMargins frame = id.isEmpty() ? QMargins() : x.FrameExtents(id);
        // A move taken for the user's is fixed 400 ms after it: give it the time to show.
        QThread::msleep(600);
        const QString log = run.Log();
        const bool taken = log.contains(QStringLiteral("[WMExitSizeMove]"));
        const QPoint at = r.topLeft() - QPoint(frame.left(), frame.top());
        if (r.height() < FullHeight || taken || at != QPoint(100, 80)) {
            ++bad;
            ADD_FAILURE() << "start " << i << ": height " << r.height() << ", frame at " << at.x() << "," << at.y()
                          << (id.isEmpty() ? ", no window" : "") << (taken ? ", a move taken for the user's" : "")
                          << (bad == 1 ? "\n" + log.toStdString() : std::string());
        }
        EXPECT_EQ(run.Stop(), 0);
    }
    EXPECT_EQ(bad, 0) << "of " << Starts << " starts";
}

// A window placed from the right edge of the screen has its frame inside the screen from the
// moment it first shows, not only after a reload.
TEST(WindowX11Openbox, RightAnchoredFrameIsOnTheScreenFromTheFirstShow)
{
    TXSession x(true, 1280, 800);
    if (!x.Started())
        GTEST_SKIP() << x.Error().toStdString();

    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")),
                   "[options]\nright=0\ntop=100\nwidth=320\n" + TWindowRun::LogOptions(dir.path()) +
                       "[items]\nSET=key:a,value:hello,text:Greeting,hidden:0,display:%2\n");
    TWindowRun run(x, dir.path());
    ASSERT_TRUE(run.Start());
    const QString id = run.WaitForWindow(1);
    ASSERT_FALSE(id.isEmpty()) << run.Stderr().toStdString();
    const QRect first = x.ClientGeometry(id);
    const QMargins frame = x.FrameExtents(id);
    EXPECT_GT(frame.left() + frame.right(), 0) << "openbox draws a border";
    const QRect outer = first.marginsAdded(frame);
    EXPECT_EQ(outer.x() + outer.width(), 1280) << "the frame's right edge on the screen's";
    EXPECT_EQ(outer.top(), 100) << "the frame's top edge at \"top\"";
    EXPECT_EQ(first.width(), 320);
    // And it stays there.
    QThread::msleep(1500);
    EXPECT_EQ(x.ClientGeometry(id).topLeft(), first.topLeft());
    EXPECT_EQ(run.Stop(), 0);
}
// The built-in configuration's CPU line chart grows on the screen: every collection (each
// 3 s) adds a point at its right end and moves the older ones left.
TEST(WindowX11Openbox, BuiltInCpuChartGrowsOverRefreshes)
{
    TXSession x(true);
    if (!x.Started())
        GTEST_SKIP() << x.Error().toStdString();
    QTemporaryDir dir;
    // Busy work keeps the processor's load above zero, so the line has values to show.
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        volatile quint64 n = 0;
        while (!stop)
            n = n + 1;
    });
    struct TJoin
    {
        std::atomic<bool> &stop;
        std::thread &t;
        ~TJoin()
        {
            stop = true;
            t.join();
        }
    } join{stop, busy};

    TWindowRun run(x, dir.path());
    ASSERT_TRUE(run.Start({}));
    const QString id = run.WaitForWindow(100);
    ASSERT_FALSE(id.isEmpty()) << run.Stderr().toStdString();
    // The two series: total (00ff00) and kernel time (bb00bb), as the configuration writes them.
    const QRgb total = qRgb(0, 255, 0), kernel = qRgb(0xbb, 0, 0xbb);
    struct TChartPixels
    {
        QImage picture;
        int count = 0;
        int left = INT_MAX;
    };
    const auto look = [&] {
        TChartPixels c;
        c.picture = x.Screenshot(x.ClientGeometry(id));
        for (int y = 0; y < c.picture.height(); ++y)
            for (int px = 0; px < c.picture.width(); ++px) {
                const QRgb p = c.picture.pixel(px, y) & 0xffffff;
                if (p == (total & 0xffffff) || p == (kernel & 0xffffff)) {
                    ++c.count;
                    c.left = qMin(c.left, px);
                }
            }
        return c;
    };
    TChartPixels first;
    ASSERT_TRUE(WaitUntil([&] { return (first = look()).count > 0; }, 30000)) << "no chart line shown";
    TChartPixels later;
    EXPECT_TRUE(WaitUntil([&] { return (later = look()).left < first.left; }, 20000))
        << "the line did not grow: left edge " << first.left << " then " << later.left;
    EXPECT_NE(later.picture, first.picture);
    EXPECT_GT(later.count, 0);
    // The line stays within the value column, right of the labels, and inside the window.
    EXPECT_GT(later.left, 20);
    EXPECT_EQ(run.Stop(), 0);
}

// A click on a page button shows the next page; a click on a link whose target is a script runs
// it with its arguments as separate words, a user variable's ";" and "$(...)" as plain text.
TEST(WindowX11Openbox, ButtonsSwitchPagesAndLinksRunTheirTargetWithoutAShell)
{
    TXSession x(true);
    if (!x.Started())
        GTEST_SKIP() << x.Error().toStdString();
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("record.sh"));
    WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv.txt\"\n");
    QFile(script).setPermissions(QFile(script).permissions() | QFileDevice::ExeOwner);
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")),
                   "[options]\nleft=50\ntop=50\nwidth=300\nheight=120\nfont-face=DejaVu Sans\nfont-size=10\nfont-quality=3\n"
                   "formcolor=000000\n" +
                       TWindowRun::LogOptions(dir.path()) +
                       "[items]\n"
                       "SET=key:v,value:a; $(touch pwned)\n"
                       "SET=key:a,value:1,text:A,hidden:0,display:WWWW,color:00ffff\n"
                       "BUTTON=x:10,y:40,width:60,height:24,display:Next,uri:{page},args:next,global:-1\n"
                       "HYPERLINK=x:10,y:80,display:Run,color:ffffff,uri:" + script.toUtf8() +
                       ",args:one %v% \"two words\",global:-1\n"
                       "PAGE=2\n"
                       "SET=key:b,value:2,text:B,hidden:0,display:WWWW,color:808000\n");
    TWindowRun run(x, dir.path());
    ASSERT_TRUE(run.Start());
    const QString id = run.WaitForWindow(100);
    ASSERT_FALSE(id.isEmpty());
    const QRect client = x.ClientGeometry(id);
    auto shows = [&](QRgb colour) {
        const QImage shot = x.Screenshot(client);
        return !shot.isNull() && !ColourBox(shot, colour).isNull();
    };
    ASSERT_TRUE(WaitUntil([&] { return shows(qRgb(255, 255, 0)); }, 20000)) << "page 1 shown";
    auto click = [&](int cx, int cy) {
        const QPoint at = client.topLeft() + QPoint(cx, cy);
        ASSERT_TRUE(x.Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                      QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
    };
    click(40, 52);
    EXPECT_TRUE(WaitUntil([&] { return shows(qRgb(0, 128, 128)) && !shows(qRgb(255, 255, 0)); }, 10000))
        << "page 2 after the click\n" << run.Log().toStdString();

    click(16, 88);
    const QString argv = dir.filePath(QStringLiteral("argv.txt"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(argv) && !ReadFileBytes(argv).isEmpty(); }, 10000))
        << run.Log().toStdString();
    QThread::msleep(200);
    EXPECT_EQ(ReadFileBytes(argv), QByteArray("one\na; $(touch pwned)\ntwo words\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_EQ(run.Stop(), 0);
}
} // namespace
