#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <climits>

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
    return env;
}

QRect ColourBox(const QImage &img, QRgb colour, const QRect &area = QRect())
{
    const QRect r = area.isNull() ? img.rect() : area.intersected(img.rect());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) {
                x0 = qMin(x0, x);
                y0 = qMin(y0, y);
                x1 = qMax(x1, x);
                y1 = qMax(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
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

// A private X server for one test; Started() is false when there is none to be had.
class TXvfb
{
public:
    TXvfb()
    {
        for (int n = 90; n < 140; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_display = QStringLiteral(":%1").arg(n);
            m_proc.start(QStringLiteral("Xvfb"), {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp")});
            if (!m_proc.waitForStarted(3000))
                return;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 5000 && m_proc.state() == QProcess::Running) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                    return;
                QThread::msleep(50);
            }
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
        m_display.clear();
    }
    ~TXvfb()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
    }
    bool Started() const { return !m_display.isEmpty() && m_proc.state() == QProcess::Running; }
    QString Display() const { return m_display; }

    // Runs an X client; its standard output, or a null string when it failed.
    QString Run(const QString &program, const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(5000) || p.exitCode() != 0)
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    QProcess m_proc;
    QString m_display;
};

struct TWinInfo
{
    int x = -1, y = -1, width = -1, height = -1;
};

TWinInfo WinInfo(const TXvfb &x, const QString &id)
{
    const QString out = x.Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    auto field = [&out](const char *name) {
        const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        const auto m = re.match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return TWinInfo{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

TEST(WindowX11, OpensTitledWindowWhereConfiguredAndKeepsAUserMoveAcrossAReload)
{
    TXvfb x;
    if (!x.Started())
        GTEST_SKIP() << "no Xvfb";
    if (x.Run(QStringLiteral("xdotool"), {QStringLiteral("version")}).isNull() ||
        x.Run(QStringLiteral("xwininfo"), {QStringLiteral("-root")}).isNull())
        GTEST_SKIP() << "xdotool or xwininfo missing";

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("t.ini"));
    const QByteArray options = "[options]\ninimonitortime=-1\nleft=100\ntop=80\nwidth=320\n";
    const QByteArray items = "[items]\nSET=key:a,value:hello,text:Greeting,hidden:0,display:%2\n";
    WriteFileBytes(ini, options + items);
    QProcess proc;
    proc.setWorkingDirectory(dir.path());
    QProcessEnvironment env = BaseEnvironment(dir.path());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    proc.setProcessEnvironment(env);
    proc.start(TProgramRun::Binary(), {QStringLiteral("-ini=t.ini")});
    ASSERT_TRUE(proc.waitForStarted(5000));

    QString id;
    TWinInfo info;
    QElapsedTimer t;
    t.start();
    // Wait for the window, placed and grown to its content.
    while (t.elapsed() < 15000) {
        id = x.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QStringLiteral("^Orvane$")})
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                 .value(0);
        if (!id.isEmpty()) {
            info = WinInfo(x, id);
            if (info.height > 5)
                break;
        }
        QThread::msleep(200);
    }
    ASSERT_FALSE(id.isEmpty()) << proc.readAllStandardError().toStdString();
    EXPECT_EQ(x.Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed(), QStringLiteral("Orvane"));
    EXPECT_EQ(info.x, 100);
    EXPECT_EQ(info.y, 80);
    EXPECT_EQ(info.width, 320);
    EXPECT_GT(info.height, 5) << "one row of text";

    // The user moves the window; then the configuration changes and is reloaded.
    x.Run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), id, QStringLiteral("500"), QStringLiteral("400")});
    QThread::msleep(2500);
    WriteFileBytes(ini, options + items + "SET=key:b,value:again,text:Second,hidden:0,display:%2\n");
    t.restart();
    TWinInfo after;
    while (t.elapsed() < 8000) {
        QThread::msleep(300);
        after = WinInfo(x, id);
    }
    EXPECT_EQ(after.x, 500);
    EXPECT_EQ(after.y, 400);
    EXPECT_EQ(after.width, 320);

    proc.terminate();
    EXPECT_TRUE(proc.waitForFinished(5000));
    EXPECT_EQ(proc.exitCode(), 0);
}

} // namespace
