/*
 * Renders a configuration of picture, box, button, navigation and paged text items once into a PNG
 * through the program's -render option. The test then checks, colour by colour, where each item
 * was drawn. Render fixes the window, font and form colour and keeps the run away from the user's
 * settings. The test compares the areas ColourBox returns for each probed colour.
 */
#include "support/ImageProbe.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <climits>

namespace {

QImage Render(const QTemporaryDir &dir, const QByteArray &items)
{
    // formcolor 000000 keeps the form black, so none of the probed colours can come from the
    // background.
    const QByteArray ini = "[options]\nleft=0\ntop=0\nwidth=300\nfont-face=DejaVu Sans\nfont-size=10\nfont-quality=3\n"
                           "formcolor=000000\ncolumn1width=60\n[items]\n" + items;
    WriteFileBytes(dir.filePath(QStringLiteral("t.ini")), ini);
    QProcess proc;
    proc.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Private XDG directories keep the user's settings out, and the offscreen platform lets the
    // program run without a display.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.start(TProgramRun::Binary(), {QStringLiteral("-ini=t.ini"), QStringLiteral("-render=out.png")});
    EXPECT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    // If the program wrote no image this QImage is null, which the caller checks.
    return QImage(dir.filePath(QStringLiteral("out.png")));
}

TEST(ItemRender, PictureBoxButtonNavigationAndOnlyThePageShown)
{
    QTemporaryDir dir;
    // A 20 x 10 blue picture, shown 40 wide: 20 high by its aspect.
    QImage pic(20, 10, QImage::Format_RGB32);
    pic.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(pic.save(dir.filePath(QStringLiteral("pic.png"))));
    // Colours without '#' are read blue, green, red. So color:00ffff is probed as yellow
    // (255,255,0), 0000ff as red, and 808000 as (0,128,128).
    const QImage img = Render(dir, "SET=key:a,value:1,text:A,hidden:0,display:WWWW,color:00ffff\n"
                                   "IMAGE=file:" + dir.filePath(QStringLiteral("pic.png")).toUtf8() + ",x:10,y:30,width:40\n"
                                   "BOX=x:100,y:30,width:60,height:30,fill-color:00ff00,color:0000ff\n"
                                   "BUTTON=x:10,y:80,display:Go,color:ffffff,button-color:#ff00ff,button-bevel:1\n"
                                   "NAV=x:100,y:80\n"
                                   "PAGE=2\n"
                                   "SET=key:b,value:2,text:B,hidden:0,display:WWWW,color:808000\n");
    ASSERT_FALSE(img.isNull());

    EXPECT_EQ(ColourBox(img, qRgb(0, 0, 255)), QRect(10, 30, 40, 20)) << "the picture at its place and size";

    EXPECT_EQ(ColourBox(img, qRgb(255, 0, 0)), QRect(100, 30, 60, 30)) << "the box frame";
    // A one-pixel frame leaves 60−2 by 30−2 pixels inside, starting at 101,31.
    EXPECT_EQ(ColourBox(img, qRgb(0, 255, 0)), QRect(101, 31, 58, 28)) << "filled inside it";

    const QRect face = ColourBox(img, qRgb(255, 0, 255));
    ASSERT_FALSE(face.isNull()) << "the button's face";
    EXPECT_EQ(face.topLeft(), QPoint(10, 80));
    const QRect caption = ColourBox(img, qRgb(255, 255, 255), face);
    ASSERT_FALSE(caption.isNull()) << "its caption";
    EXPECT_TRUE(face.contains(caption));

    // Three navigation buttons of 32 pixels, each with its grey shape.
    for (int i = 0; i < 3; ++i) {
        // The navigation row starts at x 100, with buttons at 100, 132 and 164.
        const QRect button(100 + 32 * i, 80, 32, 24);
        EXPECT_FALSE(ColourBox(img, qRgb(0xaa, 0xaa, 0xaa), button).isNull()) << "button " << i;
    }

    EXPECT_FALSE(ColourBox(img, qRgb(255, 255, 0)).isNull()) << "the row of the page shown";
    EXPECT_TRUE(ColourBox(img, qRgb(0, 128, 128)).isNull()) << "nothing of page 2";
}

} // namespace
