/*
 * Tests the main window through a TWindowFrontEnd built on a configuration file written into a
 * temporary directory and driven by calling refreshes, ticks and events directly. Start writes the
 * file, points the loader at it, creates the front end and runs one data refresh. TearDown shuts
 * the cycle down and resets the process-wide chosen file, item list and current page, so a test
 * does not see the previous one's state. PagesTest writes a three-page file the same way to test
 * page navigation and the automatic return home.
 */
#include "display/ColorButton.h"
#include "display/MainForm.h"
#include "display/WindowFrontEnd.h"

#include "config/ConfigLoad.h"
#include "config/Options.h"
#include "core/PageModel.h"
#include "core/Scale.h"
#include "core/Ticks.h"
#include "core/SharedState.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The options are joined to the fixed text with no separator, so the caller's lines must end in
// CRLF. A failed ASSERT here returns from this helper only.
void WriteIni(const QString &path, const QByteArray &options)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[options]\r\n" + options + "font-face=DejaVu Sans\r\nfont-size=10\r\n[items]\r\nCOMMENT=text:Row,display:value\r\n");
}

class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath(QStringLiteral("orvane.ini"));
        SetCurrentDpi(96);
    }
    void TearDown() override
    {
        // The cycle is shut down while the front end still exists; the globals are reset only
        // after it is gone.
        if (frontEnd)
            frontEnd->Cycle().Shutdown();
        frontEnd.reset();
        SetChosenConfigFile(QString());
        ConfigItems().clear();
        CurrentPage() = -1;
    }
    void Start(const QByteArray &options)
    {
        WriteIni(ini, options);
        SetChosenConfigFile(ini);
        frontEnd = std::make_unique<TWindowFrontEnd>(false);
        frontEnd->Cycle().DoDataRefresh();
    }

    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<TWindowFrontEnd> frontEnd;
};

TEST_F(MainFormTest, PlacedByTheOptionsAndKeptWhereTheUserMovedItAcrossAReload)
{
    Start("left=60\r\ntop=50\r\nwidth=300\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    EXPECT_EQ(form.pos(), QPoint(60, 50));
    EXPECT_EQ(form.width(), 300);
    EXPECT_GE(form.ContentHeight(), 1);

    // The user drags the window elsewhere and makes it wider; the move loop ends.
    form.move(400, 300);
    form.resize(420, 150);
    // The form reacts to moveFinished by setting PositionFixed on the cycle, and the reload below
    // honours it.
    emit form.moveFinished();
    EXPECT_TRUE(frontEnd->Cycle().PositionFixed);

    // The configuration changes and is reloaded: the user's geometry stays.
    WriteIni(ini, "left=10\r\ntop=10\r\nwidth=200\r\n");
    // A reload is OnRestart followed by a refresh; while PositionFixed holds, the new file's left,
    // top and width do not replace the user's geometry.
    frontEnd->Cycle().OnRestart();
    frontEnd->Cycle().DoDataRefresh();
    EXPECT_EQ(form.pos(), QPoint(400, 300));
    EXPECT_EQ(form.size(), QSize(420, 150));
}

TEST_F(MainFormTest, RightAnchoredOnTheWorkArea)
{
    Start("top=0\r\nright=20\r\nwidth=250\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    // With right=20, x + width equals WorkArea.Right - 20.
    EXPECT_EQ(form.x() + form.width(), form.WorkArea.Right - 20);
    EXPECT_EQ(form.y(), 0);
}

TEST_F(MainFormTest, WindowTakesTheHeightOfItsContentAndTheToolbar)
{
    Start("left=0\r\ntop=0\r\nwidth=300\r\ntoolbar=1\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    // No row is collected yet: the content is one pixel high under the toolbar.
    EXPECT_EQ(form.ToolbarHeight(), TOrvaneMainForm::ToolbarShownHeight);
    EXPECT_EQ(form.height(), form.ToolbarHeight() + form.ContentHeight());
    ASSERT_NE(form.NavButton(1), nullptr);
    EXPECT_EQ(form.NavButton(1)->Caption(), TextStrings()->navHome);

    // Once a row has values the window grows to hold it.
    ASSERT_FALSE(ConfigItems().isEmpty());
    // Filling the first item's Text and Results by hand gives it one row with no provider; the
    // next refresh measures it, and the content becomes that row's TextHeight plus the configured
    // line spacing.
    ConfigItems()[0].RawData.Text = QStringList{QStringLiteral("Row")};
    ConfigItems()[0].RawData.Results = QStringList{QStringLiteral("value")};
    frontEnd->Cycle().DoDataRefresh();
    EXPECT_EQ(form.ContentHeight(), ConfigItems()[0].TextHeight + Options()->lineSpacing);
    EXPECT_EQ(form.Bitmap.size(), form.size()) << "the canvas has the client size";
}

// The box around the pixels of a button's caption (those far from its face colour), inside
// its bevel.
QRect CaptionInk(TColorButton &b)
{
    const QImage img = b.grab().toImage();
    const QColor face = b.Color();
    const int inset = b.BevelSize();
    QRect box;
    for (int y = inset; y < img.height() - inset; ++y)
        for (int x = inset; x < img.width() - inset; ++x) {
            const QColor c = img.pixelColor(x, y);
            // A pixel counts as caption ink when its summed RGB distance from the face exceeds
            // 150, which leaves out edge pixels close to the face. Pixels within BevelSize of the
            // border are skipped, and the box stays empty if no pixel passes.
            if (qAbs(c.red() - face.red()) + qAbs(c.green() - face.green()) + qAbs(c.blue() - face.blue()) > 150)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST_F(MainFormTest, ToolbarCaptionsShowOnOneLineInsideTheirButtons)
{
    Start("left=0\r\ntop=0\r\nwidth=400\r\ntoolbar=1\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    for (int i = 0; i < 3; ++i) {
        TColorButton *b = form.NavButton(i);
        ASSERT_NE(b, nullptr);
        const QFontMetrics fm(b->font());
        const QRect ink = CaptionInk(*b);
        ASSERT_FALSE(ink.isEmpty()) << b->Caption().toStdString();
        EXPECT_LE(ink.height(), fm.height()) << b->Caption().toStdString() << ": one line";
        // The whole caption shows: its ink is as wide as the text and nothing of it is cut.
        EXPECT_GE(ink.width(), fm.horizontalAdvance(b->Caption()) - 4) << b->Caption().toStdString();
        EXPECT_GT(ink.left(), b->BevelSize()) << b->Caption().toStdString();
        EXPECT_LT(ink.right(), b->width() - 1 - b->BevelSize()) << b->Caption().toStdString();
    }
    // The buttons stand side by side, two pixels apart.
    EXPECT_EQ(form.NavButton(1)->x(), form.NavButton(0)->x() + form.NavButton(0)->width() + 2);
    EXPECT_EQ(form.NavButton(2)->x(), form.NavButton(1)->x() + form.NavButton(1)->width() + 2);
}

// A tick repaints, and sends to the display, only the area whose pixels changed.
TEST_F(MainFormTest, RepaintsOnlyTheChangedArea)
{
    Start("left=0\r\ntop=0\r\nwidth=300\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    // Changing the Bitmap size makes the next call report the whole rect, and a second call with
    // no drawing reports nothing, so each call compares against what the previous one saw. The
    // fills at 10,24 (5 by 3) and 40,30 (2 by 2) give one bounding box from x 10 to 41 and y 24 to
    // 31, which is QRect(10, 24, 32, 8).
    form.Bitmap = QImage(300, 60, QImage::Format_RGB32);
    form.Bitmap.fill(Qt::white);
    EXPECT_EQ(form.UpdateChangedArea(), form.Bitmap.rect()) << "a new size is new everywhere";
    EXPECT_TRUE(form.UpdateChangedArea().isEmpty()) << "nothing changed";
    QPainter(&form.Bitmap).fillRect(QRect(10, 24, 5, 3), QColor(1, 2, 3));
    QPainter(&form.Bitmap).fillRect(QRect(40, 30, 2, 2), QColor(1, 2, 3));
    EXPECT_EQ(form.UpdateChangedArea(), QRect(10, 24, 32, 8));
    EXPECT_TRUE(form.UpdateChangedArea().isEmpty());
}

TEST_F(MainFormTest, DisplayChangesSettleAfterTheLastOne)
{
    Start("left=0\r\ntop=0\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    int changes = 0;
    // The form's existing connections are removed first, so only this counter reacts to the
    // signal.
    QObject::disconnect(&form, &TOrvaneMainForm::displayChanged, nullptr, nullptr);
    QObject::connect(&form, &TOrvaneMainForm::displayChanged, [&changes] { ++changes; });
    // A burst of notifications: one change, 1.8 s after the last of them.
    form.SignalDisplayChange();
    QThread::msleep(1000);
    form.SignalDisplayChange();
    form.Tick();
    QThread::msleep(1000);
    form.Tick();
    EXPECT_EQ(changes, 0) << "not before 1.8 s after the last one";
    QThread::msleep(900);
    form.Tick();
    EXPECT_EQ(changes, 1);
    form.Tick();
    EXPECT_EQ(changes, 1);
}

TEST_F(MainFormTest, EnterAndAltF4AreSwallowed)
{
    Start("left=0\r\ntop=0\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    for (auto [key, mods] : {std::pair{int(Qt::Key_Return), Qt::NoModifier}, std::pair{int(Qt::Key_F4), Qt::AltModifier}}) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        // Each event starts out ignored, so coming back accepted shows the form consumed it.
        e.ignore();
        QCoreApplication::sendEvent(&form, &e);
        EXPECT_TRUE(e.isAccepted()) << key;
    }
}

} // namespace

namespace {

class PagesTest : public MainFormTest
{
protected:
    // Three COMMENT items separated by PAGE=2 and PAGE=3 make pages 1 to 3, with the toolbar on.
    // The file is closed before the loader reads it.
    void StartPages(const QByteArray &options)
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[options]\r\nleft=0\r\ntop=0\r\nwidth=300\r\ntoolbar=1\r\n" + options +
                "[items]\r\nCOMMENT=text:One\r\nPAGE=2\r\nCOMMENT=text:Two\r\nPAGE=3\r\nCOMMENT=text:Three\r\n");
        f.close();
        SetChosenConfigFile(ini);
        frontEnd = std::make_unique<TWindowFrontEnd>(false);
        frontEnd->Cycle().DoDataRefresh();
    }
};

TEST_F(PagesTest, ToolbarButtonsStepWithWrapAround)
{
    StartPages("initial-page=3\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    ASSERT_EQ(CurrentPage(), 3);
    struct Step
    {
        int button;
        int expected;
    };
    // The step constants double as toolbar button indices. From page 3 of 3: Next wraps to 1,
    // Previous wraps to 3, Previous gives 2, Home gives 1 and Next gives 2.
    const Step steps[] = {{psNext, 1}, {psPrevious, 3}, {psPrevious, 2}, {psHome, 1}, {psNext, 2}};
    for (const Step &s : steps) {
        ASSERT_NE(form.NavButton(s.button), nullptr);
        form.NavButton(s.button)->Click();
        EXPECT_EQ(CurrentPage(), s.expected) << "button " << s.button;
    }
}

TEST_F(PagesTest, ReturnsHomeAfterTheQuietTime)
{
    StartPages("initial-page=2\r\nauto-home=10\r\n");
    TOrvaneMainForm &form = frontEnd->Form();
    ASSERT_EQ(CurrentPage(), 2);
    EXPECT_EQ(form.AutoHome, 10u);
    // auto-home is in seconds and TickCount64 in milliseconds: backdating the last event by 9000
    // ms leaves page 2, while 10000 ms reaches the limit and Tick goes to page 1.
    form.AutoHomeLastEvent = TickCount64() - 9000;
    form.Tick();
    EXPECT_EQ(CurrentPage(), 2) << "not yet";
    form.AutoHomeLastEvent = TickCount64() - 10000;
    form.Tick();
    EXPECT_EQ(CurrentPage(), 1);
    EXPECT_GE(form.AutoHomeLastEvent, TickCount64() - 1000) << "the selection restarts the clock";
}

} // namespace
