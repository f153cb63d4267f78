#pragma once

#include <QPixmap>
#include <QWidget>

// The program's own push button, drawn entirely by itself: a face colour with bevel colours
// derived from it, an optional glyph, an embossed caption, a multi-state mode and a
// see-through mode in which its black pixels show what lies behind it.

enum TAlignment {
    alTopLeft, alTopCenter, alTopRight,
    alMiddleLeft, alMiddleCenter, alMiddleRight,
    alBottomLeft, alBottomCenter, alBottomRight,
};
enum TButtonBevel { bbLowered, bbNone, bbRaised };
enum TButtonStyles { bsAutoSize, bsCenter, bsStretch, bsShowFocus, bsSpeedKey, bsMultiState, bsMultiLine };
using TButtonStyle = unsigned; // bit n set = TButtonStyles n present
constexpr TButtonStyle ButtonStyle(TButtonStyles s) { return 1u << unsigned(s); }
enum TFontStyle { fnNormal, fnRaised, fnLowered };
enum TButtonState { bsUp, bsDown, bsDisabled };

class TColorButton : public QWidget
{
    Q_OBJECT
public:
    explicit TColorButton(QWidget *parent = nullptr);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TButtonBevel BevelStyle() const { return FBevelStyle; }
    void SetBevelStyle(TButtonBevel value);
    int BevelSize() const { return FBevelSize; }
    void SetBevelSize(int value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &value);
    // Face colour; also sets the shadow (every channel - 64) and highlight (+ 64) colours.
    QColor Color() const { return FColor; }
    void SetColor(const QColor &value);
    QColor ShadowColor() const { return FShadowColor; }
    QColor HighlightColor() const { return FHighlightColor; }
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &value);
    const QPixmap &Picture() const { return FPicture; }
    void SetPicture(const QPixmap &value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value); // never below -2
    TButtonStyle Style() const { return FStyle; }
    void SetStyle(TButtonStyle value);
    bool HasStyle(TButtonStyles s) const { return FStyle & ButtonStyle(s); }
    TFontStyle FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyle value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TButtonState State() const { return FState; }
    // True when down; can be written only in the multi-state style.
    bool Value() const { return FState == bsDown; }
    void SetValue(bool value);
    void SetButtonFont(const QFont &font);
    // A shape drawn in the caption colour while the caption is empty (the navigation buttons').
    enum TGlyph { glNone, glLeftArrow, glHome, glRightArrow };
    TGlyph Glyph() const { return m_glyph; }
    void SetGlyph(TGlyph glyph);

    void BeginUpdate() { FInUpdate = true; }
    void EndUpdate();
    // Copies every setting of `source`.
    void Assign(const TColorButton &source);
    // Measures text as the caption would be laid out: word-breaking in the multi-line style,
    // else on one line; right-to-left reading when fontRtl.
    void MeasureText(const QString &fontFace, int fontSize, bool fontRtl, const QString &text, int &width,
                     int &height) const;
    // The extent of `text` laid out on a single line in the button's font, whatever the style:
    // what a button must offer inside its margins to show the text unbroken.
    QSize SingleLineExtent(const QString &text) const;
    // Paints the button as it looks now into `painter` (the widget paints through this too).
    void PaintTo(QPainter &painter);
    // Repaints counted for tests (BeginUpdate suppresses them).
    int RepaintRequests() const { return m_repaints; }

    void Click();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void Changed();
    void UpdateShortcut();
    QRect PictureRect(int m) const;
    void PaintBevel(QPainter &p, bool sunken) const;
    void PaintGlyph(QPainter &p, const QRect &area) const;

    TAlignment FAlignment = alMiddleCenter;
    TButtonBevel FBevelStyle = bbRaised;
    int FBevelSize = 2;
    QColor FColor;
    QColor FShadowColor;
    QColor FHighlightColor;
    QColor FFontColor = Qt::black;
    QPixmap FPicture;
    int FSpacing = 2;
    TButtonStyle FStyle = ButtonStyle(bsCenter) | ButtonStyle(bsShowFocus) | ButtonStyle(bsSpeedKey) |
                          ButtonStyle(bsMultiLine);
    TFontStyle FFontStyle = fnNormal;
    bool FFocused = false;
    TButtonState FState = bsUp;
    bool FTransparent = false;
    bool FInUpdate = false;
    bool m_hover = false; // the pointer is over the button
    QString FCaption;
    int m_shortcutId = 0;
    int m_repaints = 0;
    TGlyph m_glyph = glNone;
};
