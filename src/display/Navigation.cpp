/*
 * Creates three TColorButton widgets on the given window and manages them as one navigation strip.
 * The buttons are named BackButton, HomeButton and NextButton, and each shows a drawn glyph
 * instead of a caption. A click emits stepRequested with the button's index, 0, 1 or 2. The size
 * and position queries read only the first button, because SetButtonWidth and SetButtons keep all
 * three the same size and lay them out side by side.
 */
#include "display/Navigation.h"

#include "display/ColorButton.h"

#include <QWidget>

TNavigation::TNavigation(QWidget *window)
{
    static const char *const names[] = {"BackButton", "HomeButton", "NextButton"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new TColorButton(window);
        b->setObjectName(QLatin1String(names[i]));
        b->SetStyle(ButtonStyle(bsCenter));
        b->SetBevelStyle(bbNone);
        b->SetFontColor(QColor(0xAA, 0xAA, 0xAA));
        b->setCursor(Qt::PointingHandCursor);
        b->resize(32, 24);
        b->hide();
        // The lambda captures the loop index by value, so each button reports its own index rather
        // than the index left over when the loop ends.
        connect(b, &TColorButton::clicked, this, [this, i] { emit stepRequested(i); });
        m_buttons[size_t(i)] = b;
    }
    // The shapes stand in for the symbol font's arrows and house (see TColorButton's glyphs).
    m_buttons[0]->SetGlyph(TColorButton::glLeftArrow);
    m_buttons[1]->SetGlyph(TColorButton::glHome);
    m_buttons[2]->SetGlyph(TColorButton::glRightArrow);
}

TNavigation::~TNavigation()
{
    for (TColorButton *b : m_buttons)
        delete b;
}

TColorButton *TNavigation::Button(int index) const
{
    // Indexes outside 0 to 2 yield nullptr instead of reading past the three-element array.
    return index >= 0 && index < 3 ? m_buttons[size_t(index)] : nullptr;
}

int TNavigation::ButtonWidth() const
{
    return m_buttons[0]->width();
}

void TNavigation::SetButtonWidth(int width)
{
    if (width <= 0)
        return;
    for (TColorButton *b : m_buttons)
        b->resize(width, b->height());
}

int TNavigation::Height() const
{
    return m_buttons[0]->height();
}

void TNavigation::SetVisible(bool visible)
{
    for (TColorButton *b : m_buttons)
        b->setVisible(visible);
}

bool TNavigation::IsVisible() const
{
    return !m_buttons[0]->isHidden();
}

void TNavigation::SetButtons(int x, int y)
{
    int left = x;
    for (TColorButton *b : m_buttons) {
        b->move(left, y);
        // Each button starts where the one before it ends: 32-pixel buttons placed from x = 10 sit
        // at 10, 42 and 74.
        left += b->width();
    }
    SetVisible(true);
}

int TNavigation::Left() const
{
    return m_buttons[0]->x();
}

int TNavigation::Top() const
{
    return m_buttons[0]->y();
}
