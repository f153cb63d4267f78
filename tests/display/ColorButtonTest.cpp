/*
 * Checks TColorButton by sending it mouse and key events directly with QApplication::sendEvent,
 * counting its clicked signal and reading back pixels it paints into an offscreen image. Each test
 * creates its own button. The tests cover bevel colours derived from the face, which edge is
 * shadowed for each bevel style and press, click and multi-state toggling by mouse and keyboard,
 * batched repaints, caption looks by font style and enabled state, transparency over a parent and
 * text measurement.
 */
#include "display/ColorButton.h"

#include <QImage>
#include <QPainter>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Builds a left-button event at a widget-local point, with its global position from mapToGlobal.
// On a release the held-buttons set is empty, as after a real release. sendEvent delivers it
// synchronously, so its effect can be checked as soon as the call returns.
void Mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void Press(QWidget *w, QPoint at) { Mouse(w, QEvent::MouseButtonPress, at); }
void Release(QWidget *w, QPoint at) { Mouse(w, QEvent::MouseButtonRelease, at); }
void Click(QWidget *w, QPoint at)
{
    Press(w, at);
    Release(w, at);
}
void Key(QWidget *w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// The lambda captures this, so the counter must stay where it was built while the button can still
// emit; each test declares it right after its button.
struct TClicks
{
    explicit TClicks(TColorButton &b) { QObject::connect(&b, &TColorButton::clicked, [this] { ++n; }); }
    int count() const { return n; }
    int n = 0;
};

// The image is filled with magenta first, so any pixel PaintTo leaves untouched cannot be mistaken
// for the face, bevel or caption colours checked below.
QImage Picture(TColorButton &b)
{
    QImage img(b.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    b.PaintTo(p);
    return img;
}

TEST(ColorButton, FaceColourDerivesBevelColours)
{
    struct Case
    {
        QColor face, shadow, highlight;
    };
    // Each channel moves by 64 and is clamped to 0..255. Grey 128 gives 64 and 192; for 10,100,250
    // the shadow's red is 10-64, clamped to 0, and the highlight's blue is 250+64, clamped to 255.
    const Case cases[] = {
        {QColor(128, 128, 128), QColor(64, 64, 64), QColor(192, 192, 192)},
        {QColor(255, 255, 255), QColor(191, 191, 191), QColor(255, 255, 255)},
        {QColor(10, 100, 250), QColor(0, 36, 186), QColor(74, 164, 255)},
    };
    TColorButton b;
    for (const Case &c : cases) {
        b.SetColor(c.face);
        EXPECT_EQ(b.ShadowColor(), c.shadow) << c.face.name().toStdString();
        EXPECT_EQ(b.HighlightColor(), c.highlight) << c.face.name().toStdString();
    }
}

// Sunken means lowered style XOR held down: shadow at the top-left, highlight at the bottom-right.
// On the 40 by 20 button, (1,1) lies in the top-left edge and (38,18) in the bottom-right edge,
// while (20,3) is expected to be face already.
TEST(ColorButton, BevelIsSunkenWhenExactlyOneOfPressedAndLowered)
{
    TColorButton b;
    b.resize(40, 20);
    b.SetColor(QColor(128, 128, 128));
    struct Case
    {
        TButtonBevel bevel;
        bool pressed;
        bool sunken;
    };
    const Case cases[] = {
        {bbRaised, false, false},
        {bbRaised, true, true},
        {bbLowered, false, true},
        {bbLowered, true, false},
    };
    for (const Case &c : cases) {
        b.SetBevelStyle(c.bevel);
        // The press comes before painting and the release only after it, so the picture shows the
        // held state; releasing inside the button also clicks, which nothing counts here.
        if (c.pressed)
            Press(&b, QPoint(20, 10));
        const QImage img = Picture(b);
        const QColor topLeft = c.sunken ? b.ShadowColor() : b.HighlightColor();
        const QColor bottomRight = c.sunken ? b.HighlightColor() : b.ShadowColor();
        EXPECT_EQ(QColor(img.pixel(1, 1)), topLeft) << c.bevel << c.pressed;
        EXPECT_EQ(QColor(img.pixel(38, 18)), bottomRight) << c.bevel << c.pressed;
        EXPECT_EQ(QColor(img.pixel(20, 3)), b.Color()) << "face inside the bevel";
        if (c.pressed)
            Release(&b, QPoint(20, 10));
    }
    b.SetBevelStyle(bbNone);
    EXPECT_EQ(QColor(Picture(b).pixel(0, 0)), b.Color());
}

// A plain button clicks on release and springs back to bsUp. Once bsMultiState is set, each click
// toggles Value, so the two clicks bring the count to 3. A release at (100,100), outside the 40 by
// 20 button, adds no click, and neither does a click on a disabled button.
TEST(ColorButton, ClickAndMultiState)
{
    TColorButton b;
    b.resize(40, 20);
    TClicks clicks(b);
    Click(&b, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(b.State(), bsUp) << "a plain button springs back";
    b.SetValue(true);
    EXPECT_FALSE(b.Value()) << "Value is written only in the multi-state style";

    // Style is a set of flags, so the multi-state bit is ORed in and the other bits stay.
    b.SetStyle(b.Style() | ButtonStyle(bsMultiState));
    Click(&b, QPoint(5, 5));
    EXPECT_TRUE(b.Value()) << "stays down";
    Click(&b, QPoint(5, 5));
    EXPECT_FALSE(b.Value()) << "second click releases";
    EXPECT_EQ(clicks.count(), 3);
    b.SetValue(true);
    EXPECT_TRUE(b.Value());

    Click(&b, QPoint(100, 100));
    EXPECT_EQ(clicks.count(), 3) << "released outside: no click";

    b.setEnabled(false);
    EXPECT_EQ(b.State(), bsDisabled);
    Click(&b, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 3) << "a disabled button does not click";
}

TEST(ColorButton, SpaceAndEnterKeys)
{
    TColorButton b;
    TClicks clicks(b);
    Key(&b, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(b.State(), bsUp);
    b.SetStyle(b.Style() | ButtonStyle(bsMultiState));
    Key(&b, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_TRUE(b.Value()) << "Enter sets a multi-state button down";
}

// Three setters between BeginUpdate and EndUpdate leave the repaint counter as it was; EndUpdate
// then asks for exactly one repaint. SetSpacing clamps, storing -7 as -2.
TEST(ColorButton, UpdatesBracketedDoNotRepaint)
{
    TColorButton b;
    const int before = b.RepaintRequests();
    b.BeginUpdate();
    b.SetColor(Qt::red);
    b.SetCaption(QStringLiteral("x"));
    b.SetBevelSize(3);
    EXPECT_EQ(b.RepaintRequests(), before);
    b.EndUpdate();
    EXPECT_EQ(b.RepaintRequests(), before + 1);
    b.SetSpacing(-7);
    EXPECT_EQ(b.Spacing(), -2) << "spacing never below -2";
}

// Anti-aliasing is off, so glyph pixels carry exactly the font colour and can be counted. The
// bevel is off, so on the grey face any shadow or highlight pixels can only come from the caption.
TEST(ColorButton, CaptionLooksByState)
{
    TColorButton b;
    b.resize(80, 30);
    b.SetColor(QColor(128, 128, 128));
    b.SetFontColor(QColor(255, 0, 0));
    b.SetBevelStyle(bbNone);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(16);
    f.setStyleStrategy(QFont::NoAntialias);
    b.SetButtonFont(f);
    b.SetCaption(QStringLiteral("WWW"));
    auto count = [](const QImage &img, const QColor &c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += QColor(img.pixel(x, y)) == c;
        return n;
    };
    QImage img = Picture(b);
    EXPECT_GT(count(img, QColor(255, 0, 0)), 20) << "normal: the font colour";
    EXPECT_EQ(count(img, b.ShadowColor()), 0);

    b.SetFontStyle(fnRaised);
    img = Picture(b);
    EXPECT_GT(count(img, QColor(255, 0, 0)), 20);
    EXPECT_GT(count(img, b.ShadowColor()), 0);
    EXPECT_GT(count(img, b.HighlightColor()), 0);

    b.setEnabled(false);
    img = Picture(b);
    EXPECT_EQ(count(img, QColor(255, 0, 0)), 0) << "disabled: no font colour, whatever the font style";
    EXPECT_GT(count(img, b.ShadowColor()), 20);
    EXPECT_GT(count(img, b.HighlightColor()), 0);
}

// Pixel (40,25) of the parent falls inside the button's area (x 10..69, y 10..39). It shows the
// black face until SetTransparent is called and the parent's blue background after.
TEST(ColorButton, TransparentBlackShowsTheParent)
{
    QWidget parent;
    parent.resize(100, 50);
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    parent.setPalette(pal);
    // The parent owns the child and deletes it, so the button is created with new and never freed
    // here.
    auto *b = new TColorButton(&parent);
    b->setGeometry(10, 10, 60, 30);
    b->SetColor(Qt::black);
    b->SetBevelStyle(bbNone);
    QImage shot = parent.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(40, 25)), QColor(Qt::black));
    b->SetTransparent(true);
    shot = parent.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(40, 25)), QColor(0, 0, 255)) << "black of a see-through button shows the parent";
}

// The first measurement uses the button's default style; clearing bsMultiLine must give a lower
// and wider result, so the default one wraps.
TEST(ColorButton, MeasureTextWrapsOnlyInMultiLineStyle)
{
    TColorButton b;
    b.resize(60, 25);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const QString text = QStringLiteral("several words that wrap");
    b.MeasureText(QStringLiteral("DejaVu Sans"), 10, false, text, w1, h1);
    b.SetStyle(b.Style() & ~ButtonStyle(bsMultiLine));
    b.MeasureText(QStringLiteral("DejaVu Sans"), 10, false, text, w2, h2);
    EXPECT_GT(h1, h2);
    EXPECT_GT(w2, w1);
}

} // namespace
