#pragma once

#include <QObject>

#include <array>

class QWidget;
class TColorButton;

// A NAV item's control: three colour buttons (previous, home, next) side by side, tags 0, 1, 2.
// The symbol font the captions were made for does not exist here: without captions of their
// own the buttons draw a left arrow, a house and a right arrow in the caption colour.
class TNavigation : public QObject
{
    Q_OBJECT
public:
    explicit TNavigation(QWidget *window);
    ~TNavigation() override;

    TColorButton *Button(int index) const;
    int ButtonWidth() const;
    void SetButtonWidth(int width);
    int Width() const { return 3 * ButtonWidth(); }
    int Height() const;
    void SetVisible(bool visible);
    bool IsVisible() const;
    // Places the three buttons from (x, y) leftwards to right.
    void SetButtons(int x, int y);
    int Left() const;
    int Top() const;

signals:
    // A button was clicked: its tag (TPageStep).
    void stepRequested(int direction);

private:
    std::array<TColorButton *, 3> m_buttons{};
};
