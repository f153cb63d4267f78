#include "support/ImageProbe.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <climits>
#include <vector>

namespace {

constexpr int ChartWidth = 120;
constexpr QRgb White = 0xffffff;

// The frames of the inline charts, top to bottom: each is a pair of rows holding a white run
// exactly ChartWidth long.
std::vector<QRect> Frames(const QImage &img)
{
    std::vector<QRect> frames;
    int pendingTop = -1;
    int left = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if ((img.pixel(x, y) & 0xffffff) != White)
                continue;
            int end = x;
            while (end < img.width() && (img.pixel(end, y) & 0xffffff) == White)
                ++end;
            if (end - x == ChartWidth) {
                if (pendingTop < 0) {
                    pendingTop = y;
                    left = x;
                } else {
                    frames.emplace_back(QPoint(left, pendingTop), QPoint(x + ChartWidth - 1, y));
                    pendingTop = -1;
                }
            }
            x = end;
        }
    }
    return frames;
}

struct TChartRow
{
    const char *name;
    const char *spec;
    QRgb colour; // the series colour as painted
};

// Every chart is fed the value 50 of a SET item on each collection, on a scale of 0 to 100
// (the log chart: 1024 on a scale to 20, so 10); the bar of 95 has a threshold of 80.
const TChartRow Rows[] = {
    {"line", "line max:100 points:10 color1:00ff00", qRgb(0, 255, 0)},
    {"vbar", "vbar max:100 points:10 color1:ff0000", qRgb(0, 0, 255)},
    {"vbarf", "vbarfilled max:100 points:10 color1:0000ff", qRgb(255, 0, 0)},
    {"scatter", "scatter max:100 points:10 color1:ffff00", qRgb(0, 255, 255)},
    {"filled", "filled max:100 points:10 color1:ff00ff", qRgb(255, 0, 255)},
    {"3d", "3d max:100 points:10 color1:00ffff", qRgb(255, 255, 0)},
    {"bar", "bar color1:0080ff", qRgb(255, 128, 0)},
    {"thr", "bar threshold:80", qRgb(0, 170, 0)},
    {"log", "line scale:log max:20 points:10 color1:80ff80", qRgb(128, 255, 128)},
};

TEST(ChartRender, ChartsOfEveryKindAtTheirPlaces)
{
    // A hidden item that answers late holds the picture back, so that the charts are fed a
    // few times first (the SET items are collected every second).
    TTestHttpServer server;
    server.route("/slow", {200, {}, "ok", 4500});
    QTemporaryDir dir;
    QByteArray ini = "[options]\nleft=0\ntop=0\nwidth=300\nfont-face=DejaVu Sans\nfont-size=10\nfont-quality=3\n"
                     "formcolor=000000\ncolumn1width=60\n[items]\n";
    for (const TChartRow &r : Rows) {
        const QByteArray value = QByteArray(r.name) == "log" ? "1024" : QByteArray(r.name) == "thr" ? "95" : "50";
        ini += "SET=key:" + QByteArray(r.name) + ",value:" + value + ",text:" + r.name +
               ",hidden:0,color:ffffff,text-color:777777,display:%chart%,chart:" + r.spec + " series1:2 width:120\n";
    }
    // A CHART item placed at x 195, y 0 draws the bar of another item.
    ini += "SET=key:src,value:50,id:src,hidden:1\n"
           "CHART=x:195,y:0,width:95,height:20,data-id:src,color:ffffff,chart:bar series1:2 color1:ff8000\n"
           "HTTPGET=hidden:1,thread:1,timeout:30000,source:" + server.url(QStringLiteral("/slow")).toUtf8() + "\n";
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), ini);

    QProcess proc;
    proc.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.start(TProgramRun::Binary(), {QStringLiteral("-ini=t.ini"), QStringLiteral("-render=out.png")});
    ASSERT_TRUE(proc.waitForFinished(60000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    const QImage img(dir.filePath(QStringLiteral("out.png")));
    ASSERT_FALSE(img.isNull());

    const std::vector<QRect> frames = Frames(img);
    ASSERT_EQ(frames.size(), std::size(Rows));
    for (size_t i = 0; i < frames.size(); ++i) {
        const TChartRow &r = Rows[i];
        const QRect &f = frames[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(f.left(), 65) << "the value column: 5 + the label column";
        if (i > 0) {
            EXPECT_GT(f.top(), frames[i - 1].bottom()) << "one row each";
        }
        // The series colour inside the frame, and nowhere else.
        const QRect inside = f.adjusted(1, 1, -1, -1);
        const QRect series = ColourBox(img, r.colour);
        ASSERT_FALSE(series.isNull());
        EXPECT_TRUE(inside.contains(series)) << series.x() << "," << series.y() << " " << series.width() << "x"
                                             << series.height();
    }

    // Trend values of 50 on 0..100 (and 10 on 0..20 for the log scale) lie halfway up: the
    // zero line is 2 above the bottom edge, 58 % of the plot height is the range.
    for (size_t i : {size_t(0), size_t(8)}) {
        const QRect &f = frames[i];
        const int ph = f.height() - 2;
        const int expected = (f.bottom() - 1) - (50 * (ph - 2)) / 100;
        const QRect line = ColourBox(img, Rows[i].colour, f);
        EXPECT_NEAR(line.top(), expected, 1) << Rows[i].name;
        EXPECT_EQ(line.top(), line.bottom()) << Rows[i].name;
    }

    // The bar of 50: the colour over half of the inside, the rest black.
    const QRect bar = ColourBox(img, Rows[6].colour, frames[6]);
    EXPECT_EQ(bar.left(), frames[6].left() + 1);
    EXPECT_EQ(bar.width(), (ChartWidth - 2) / 2);
    EXPECT_EQ(img.pixel(bar.right() + 1, bar.top()) & 0xffffff, 0u);

    // The threshold of 80 at 95: green to 60 %, turning olive up to 80 %, then towards red;
    // black after 95 %.
    const QRect thr = frames[7].adjusted(1, 1, -1, -1);
    const int mid = thr.center().y();
    const auto at = [&](int percent) { return QColor(img.pixel(thr.left() + thr.width() * percent / 100, mid)); };
    EXPECT_EQ(at(30).rgb() & 0xffffff, qRgb(0, 170, 0) & 0xffffff);
    EXPECT_EQ(at(50).rgb() & 0xffffff, qRgb(0, 170, 0) & 0xffffff);
    EXPECT_GT(at(70).red(), 0);
    EXPECT_LT(at(70).red(), 170);
    EXPECT_GT(at(90).red(), 170) << "past the mark, towards red";
    EXPECT_LT(at(90).green(), 170);
    EXPECT_EQ(at(98).rgb() & 0xffffff, 0u);

    // The CHART item: its frame at 195,0, 95 wide and 20 + 2 high, the source's 50 % in its
    // own colour.
    const QRect placed = ColourBox(img, White, QRect(190, 0, 110, 30));
    EXPECT_EQ(placed, QRect(195, 0, 95, 22));
    const QRect placedBar = ColourBox(img, qRgb(0, 128, 255));
    EXPECT_EQ(placedBar, QRect(196, 1, 93 / 2, 20));
}

} // namespace
