/*
 * A self-painted button widget: a coloured face with a bevel, an optional picture or arrow/house
 * glyph, and a caption that can be embossed. Every setter stores its value and calls Changed,
 * which schedules a repaint unless FInUpdate batches the changes (Assign batches all its copies
 * into one). paintEvent draws through PaintTo, either straight onto the widget or, when
 * see-through, into an image whose black pixels become clear. Mouse, Space, Return/Enter and the
 * Alt speed key move FState between up, down and disabled, and end in Click, which emits clicked.
 */
#include "display/ColorButton.h"

#include "core/Logging.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>
#include <QPalette>
#include <QShortcutEvent>

namespace {

QColor Shifted(const QColor &c, int delta)
{
    // Each channel is moved and kept within 0..255: (200, 100, 30) shifted by 64 gives (255, 164,
    // 94).
    auto ch = [delta](int v) { return qBound(0, v + delta, 255); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

int TextFlags(const TColorButton &b)
{
    int flags = b.HasStyle(bsMultiLine) ? Qt::TextWordWrap : Qt::TextSingleLine;
    if (b.HasStyle(bsSpeedKey))
        flags |= Qt::TextShowMnemonic;
    // The alignment value's remainder by three picks the column (0 left, 2 right, otherwise
    // centre). PaintTo takes its quotient for the row.
    switch (int(b.Alignment()) % 3) {
    case 0:
        flags |= Qt::AlignLeft;
        break;
    case 2:
        flags |= Qt::AlignRight;
        break;
    default:
        flags |= Qt::AlignHCenter;
        break;
    }
    return flags | Qt::AlignAbsolute | Qt::AlignTop;
}

// The letter after a single "&" of a caption, or a null character.
QChar SpeedKey(const QString &caption)
{
    // A doubled "&&" is a literal ampersand and is skipped whole, and a trailing "&" has no
    // letter. Example: "Save && &Quit" gives 'Q'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (caption.at(i + 1) != QLatin1Char('&'))
                return caption.at(i + 1).toUpper();
            ++i;
        }
    }
    return QChar();
}

} // namespace

TColorButton::TColorButton(QWidget *parent) : QWidget(parent)
{
    const QPalette pal = QApplication::palette();
    // SetColor derives a shadow and a highlight from the face, and the palette's own dark and
    // light colours then replace them.
    SetColor(pal.color(QPalette::Button));
    FShadowColor = pal.color(QPalette::Dark);
    FHighlightColor = pal.color(QPalette::Light);
    FFontColor = pal.color(QPalette::ButtonText);
    resize(75, 25);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TColorButton::Changed()
{
    // While FInUpdate is set a change is only stored; EndUpdate clears the flag and repaints once.
    if (FInUpdate)
        return;
    ++m_repaints;
    update();
}

void TColorButton::EndUpdate()
{
    FInUpdate = false;
    Changed();
}

void TColorButton::SetAlignment(TAlignment value)
{
    FAlignment = value;
    Changed();
}

void TColorButton::SetBevelStyle(TButtonBevel value)
{
    FBevelStyle = value;
    Changed();
}

void TColorButton::SetBevelSize(int value)
{
    // A negative bevel size counts as none.
    FBevelSize = qMax(value, 0);
    Changed();
}

void TColorButton::SetCaption(const QString &value)
{
    FCaption = value;
    // The speed key depends on both the caption and the style, so both setters register it again.
    UpdateShortcut();
    Changed();
}

void TColorButton::SetColor(const QColor &value)
{
    FColor = value.toRgb();
    FShadowColor = Shifted(FColor, -64);
    FHighlightColor = Shifted(FColor, 64);
    Changed();
}

void TColorButton::SetFontColor(const QColor &value)
{
    FFontColor = value;
    Changed();
}

void TColorButton::SetPicture(const QPixmap &value)
{
    FPicture = value;
    Changed();
}

void TColorButton::SetSpacing(int value)
{
    // Spacing can go down to -2 because the inset of the caption, picture and focus frame is bevel
    // plus spacing. This lets them reach up to two pixels into the bevel.
    FSpacing = qMax(value, -2);
    Changed();
}

void TColorButton::SetStyle(TButtonStyle value)
{
    FStyle = value;
    UpdateShortcut();
    Changed();
}

void TColorButton::SetFontStyle(TFontStyle value)
{
    FFontStyle = value;
    Changed();
}

void TColorButton::SetTransparent(bool value)
{
    FTransparent = value;
    // See-through pixels show the parent, so the widget must not claim to be opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    Changed();
}

void TColorButton::SetValue(bool value)
{
    // Only multi-state buttons hold a value, and a disabled one keeps its state.
    if (!HasStyle(bsMultiState) || FState == bsDisabled)
        return;
    FState = value ? bsDown : bsUp;
    Changed();
}

void TColorButton::SetButtonFont(const QFont &font)
{
    setFont(font);
}

void TColorButton::Assign(const TColorButton &source)
{
    // Fields are copied directly, so the batch yields a single repaint at EndUpdate. The shortcut
    // is registered again because the caption and style bypassed their setters.
    BeginUpdate();
    FAlignment = source.FAlignment;
    FBevelStyle = source.FBevelStyle;
    FBevelSize = source.FBevelSize;
    FColor = source.FColor;
    FShadowColor = source.FShadowColor;
    FHighlightColor = source.FHighlightColor;
    FFontColor = source.FFontColor;
    FPicture = source.FPicture;
    FSpacing = source.FSpacing;
    FStyle = source.FStyle;
    FFontStyle = source.FFontStyle;
    FFocused = source.FFocused;
    FState = source.FState;
    FCaption = source.FCaption;
    setFont(source.font());
    setEnabled(source.isEnabled());
    setGeometry(source.geometry());
    SetTransparent(source.FTransparent);
    UpdateShortcut();
    EndUpdate();
}

void TColorButton::MeasureText(const QString &fontFace, int fontSize, bool fontRtl, const QString &text, int &width,
                               int &height) const
{
    width = 0;
    height = 0;
    try {
        QFont f = font();
        if (!fontFace.isEmpty())
            f.setFamily(fontFace);
        // Points are converted to pixels with rounding: 10 points at 96 dpi give (960 + 36) / 72 =
        // 13 pixels, and never less than 1.
        if (fontSize > 0)
            f.setPixelSize(qMax(1, (fontSize * logicalDpiY() + 36) / 72));
        const QFontMetrics fm(f);
        int flags = HasStyle(bsMultiLine) ? Qt::TextWordWrap : Qt::TextSingleLine;
        if (HasStyle(bsSpeedKey))
            flags |= Qt::TextShowMnemonic;
        (void)fontRtl; // reading order does not change the extent of the text
        // Multi-line text wraps at the widget's width (at least 1 pixel). Single-line text gets a
        // practically unbounded box, so its extent is its natural size.
        const QRect bound(0, 0, HasStyle(bsMultiLine) ? qMax(this->width(), 1) : 0x7fffff, 0x7fffff);
        const QRect r = fm.boundingRect(bound, flags, text);
        width = r.width();
        height = r.height();
    } catch (const std::exception &e) {
        // On an exception the extent stays 0 by 0 and the error is logged.
        WriteLog(QStringLiteral("TColorButton.MeasureText"), QString(), e, logError);
    }
}

QSize TColorButton::SingleLineExtent(const QString &text) const
{
    int flags = Qt::TextSingleLine;
    if (HasStyle(bsSpeedKey))
        flags |= Qt::TextShowMnemonic;
    return fontMetrics().boundingRect(QRect(0, 0, 0x7fffff, 0x7fffff), flags, text).size();
}

void TColorButton::Click()
{
    emit clicked();
}

void TColorButton::UpdateShortcut()
{
    // Only one shortcut is held at a time. The old one is released before the caption's letter is
    // grabbed as Alt plus that letter.
    if (m_shortcutId) {
        releaseShortcut(m_shortcutId);
        m_shortcutId = 0;
    }
    const QChar key = SpeedKey(FCaption);
    if (HasStyle(bsSpeedKey) && !key.isNull())
        m_shortcutId = grabShortcut(QKeySequence(Qt::ALT | QKeyCombination::fromCombined(key.unicode()).key()));
}

// m is the inset from the widget's edges (bevel plus spacing). A stretched picture fills the
// widget inside it.
QRect TColorButton::PictureRect(int m) const
{
    const int w = FPicture.width();
    const int h = FPicture.height();
    const int W = width();
    const int H = height();
    if (HasStyle(bsStretch))
        return QRect(m, m, W - 2 * m, H - 2 * m);
    const QRect centred((W - w) / 2, (H - h) / 2, w, h);
    if (HasStyle(bsCenter))
        return centred;
    switch (FAlignment) {
    case alMiddleLeft:
        return QRect(W - m - w, (H - h) / 2, w, h);
    case alMiddleRight:
        return QRect(m, (H - h) / 2, w, h);
    case alBottomLeft:
    case alBottomCenter:
    case alBottomRight:
        return QRect((W - w) / 2, m, w, h);
    case alTopLeft:
    case alTopCenter:
    case alTopRight:
        return QRect((W - w) / 2, H - m - h, w, h);
    default:
        return centred;
    }
}

void TColorButton::SetGlyph(TGlyph glyph)
{
    m_glyph = glyph;
    Changed();
}

void TColorButton::PaintGlyph(QPainter &p, const QRect &area) const
{
    if (m_glyph == glNone || area.width() < 3 || area.height() < 3)
        return;
    // A square as high as the font's capitals, centred in the button.
    const int side = qBound(3, qMin(qMin(area.width(), area.height()), p.fontMetrics().capHeight() + 2), 64);
    // The side is clamped to 3..64 pixels and never exceeds the area. The square is centred with
    // fractional offsets.
    const QRectF r(area.left() + (area.width() - side) / 2.0, area.top() + (area.height() - side) / 2.0, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    // A disabled button draws its glyph in the shadow colour.
    p.setBrush(isEnabled() ? FFontColor : FShadowColor);
    QPolygonF shape;
    switch (m_glyph) {
    case glLeftArrow:
        shape << QPointF(r.right(), r.top()) << QPointF(r.left(), r.center().y()) << QPointF(r.right(), r.bottom());
        break;
    case glRightArrow:
        shape << QPointF(r.left(), r.top()) << QPointF(r.right(), r.center().y()) << QPointF(r.left(), r.bottom());
        break;
    default: {
        // A house: the roof and the walls in one outline.
        const qreal wall = r.top() + r.height() * 0.45;
        shape << QPointF(r.center().x(), r.top()) << QPointF(r.right(), wall) << QPointF(r.right() - side * 0.15, wall)
              << QPointF(r.right() - side * 0.15, r.bottom()) << QPointF(r.left() + side * 0.15, r.bottom())
              << QPointF(r.left() + side * 0.15, wall) << QPointF(r.left(), wall);
        break;
    }
    }
    p.drawPolygon(shape);
    p.restore();
}

void TColorButton::PaintBevel(QPainter &p, bool sunken) const
{
    const QColor topLeft = sunken ? FShadowColor : FHighlightColor;
    const QColor bottomRight = sunken ? FHighlightColor : FShadowColor;
    const int W = width();
    const int H = height();
    // Rings stop at half the width or height, so opposite edges never cross. The top and left
    // strips are one pixel shorter, leaving the corners to the bottom-right colour.
    for (int i = 0; i < FBevelSize && i < W / 2 && i < H / 2; ++i) {
        // Top and left edges, then bottom and right ones, each ring one pixel further in.
        p.fillRect(i, i, W - 2 * i - 1, 1, topLeft);
        p.fillRect(i, i, 1, H - 2 * i - 1, topLeft);
        p.fillRect(i, H - i - 1, W - 2 * i, 1, bottomRight);
        p.fillRect(W - i - 1, i, 1, H - 2 * i, bottomRight);
    }
}

void TColorButton::PaintTo(QPainter &p)
{
    // The state follows the enabled flag here as well as in changeEvent, so painting always shows
    // disabled for a disabled button.
    if (!isEnabled())
        FState = bsDisabled;
    else if (FState == bsDisabled)
        FState = bsUp;
    // Auto-size fits the widget to the picture plus the bevel on each side. Resizing raises
    // resizeEvent, which schedules another paint.
    if (HasStyle(bsAutoSize) && !FPicture.isNull()) {
        const QSize want(FPicture.width() + 2 * FBevelSize, FPicture.height() + 2 * FBevelSize);
        if (size() != want)
            resize(want);
    }
    const QRect client(0, 0, width(), height());
    p.setFont(font());
    // A pointer over an enabled button lightens its face a little.
    const QColor face = (m_hover && FState == bsUp) ? Shifted(FColor, 24) : FColor;
    p.fillRect(client, face);
    // The bevel is sunken when pressed, or when the lowered style is at rest, so a lowered button
    // that is pressed looks raised.
    if (FBevelStyle != bbNone)
        PaintBevel(p, (FState == bsDown) != (FBevelStyle == bbLowered));
    const int m = FBevelSize + FSpacing;
    if (FFocused && HasStyle(bsShowFocus) && isEnabled()) {
        const QRect focus = client.adjusted(FBevelSize + FSpacing, FBevelSize + FSpacing, -(FBevelSize + FSpacing) - 1,
                                            -(FBevelSize + FSpacing) - 1);
        QPen pen(FFontColor, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(focus);
    }
    if (!FPicture.isNull())
        p.drawPixmap(PictureRect(m), FPicture);
    else
        p.fillRect(client.adjusted(FBevelSize, FBevelSize, -FBevelSize, -FBevelSize), face);
    if (FCaption.isEmpty()) {
        PaintGlyph(p, client.adjusted(m, m, -m, -m));
        return;
    }
    // At most the first 255 characters are drawn.
    const QString text = FCaption.left(255);
    const int flags = TextFlags(*this);
    const QRect inner = client.adjusted(m, m, -m, -m);
    const int textHeight = p.fontMetrics().boundingRect(inner, flags, text).height();
    int top;
    switch (int(FAlignment) / 3) {
    case 0:
        top = inner.top();
        break;
    case 2:
        top = inner.top() + inner.height() - textHeight;
        break;
    default:
        // Middle rows centre the text in the height less one bevel width: height 25, bevel 2 and
        // text height 13 give a top of (25 - 2 - 13) / 2 = 5.
        top = (height() - FBevelSize - textHeight) / 2;
        break;
    }
    // The text box is the taller of the text and the room left down to the inner bottom.
    const QRect r(inner.left(), top, inner.width(), qMax(textHeight, inner.bottom() - top + 1));
    auto draw = [&](const QColor &c, int dx, int dy) {
        p.setPen(c);
        p.drawText(r.translated(dx, dy), flags, text);
    };
    // Disabled text is etched: the highlight one pixel down-right with the shadow over it. The
    // raised and lowered styles put highlight and shadow on opposite diagonals under the font
    // colour.
    if (FState == bsDisabled) {
        draw(FHighlightColor, 1, 1);
        draw(FShadowColor, 0, 0);
    } else if (FFontStyle == fnRaised) {
        draw(FHighlightColor, -1, -1);
        draw(FShadowColor, 1, 1);
        draw(FFontColor, 0, 0);
    } else if (FFontStyle == fnLowered) {
        draw(FHighlightColor, 1, 1);
        draw(FShadowColor, -1, -1);
        draw(FFontColor, 0, 0);
    } else {
        draw(FFontColor, 0, 0);
    }
}

void TColorButton::paintEvent(QPaintEvent *)
{
    try {
        if (!FTransparent) {
            QPainter p(this);
            PaintTo(p);
            return;
        }
        // See-through: paint into a picture, make its black pixels clear, then show it over
        // whatever the parent has painted.
        QImage img(size(), QImage::Format_ARGB32);
        // Black is the key colour: any pixel whose red, green and blue are all zero becomes fully
        // transparent, whether left from this fill or painted by PaintTo.
        img.fill(Qt::black);
        {
            QPainter ip(&img);
            PaintTo(ip);
        }
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if ((line[x] & 0x00ffffff) == 0)
                    line[x] = 0;
            }
        }
        QPainter p(this);
        p.drawImage(0, 0, img);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TColorButton.Paint"), QString(), e, logError);
    }
}

void TColorButton::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    // A multi-state button that is down goes up on a press; any other button goes down.
    FState = (HasStyle(bsMultiState) && FState == bsDown) ? bsUp : bsDown;
    Changed();
    QWidget::mousePressEvent(event);
}

void TColorButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    if (!HasStyle(bsMultiState))
        FState = bsUp;
    Changed();
    // A click needs the left button released inside the widget, so moving off before releasing
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}

void TColorButton::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeated presses are ignored, so holding Space does not toggle a multi-state button
    // again.
    if (isEnabled() && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        FState = (HasStyle(bsMultiState) && FState == bsDown) ? bsUp : bsDown;
        Changed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TColorButton::keyReleaseEvent(QKeyEvent *event)
{
    if (!isEnabled() || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (!HasStyle(bsMultiState))
            FState = bsUp;
        Changed();
        Click();
        return;
    }
    // Return and Enter act on release only, and a multi-state button is set down rather than
    // toggled.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (HasStyle(bsMultiState)) {
            FState = bsDown;
            Changed();
        }
        Click();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TColorButton::focusInEvent(QFocusEvent *event)
{
    FFocused = true;
    Changed();
    QWidget::focusInEvent(event);
}

void TColorButton::focusOutEvent(QFocusEvent *event)
{
    FFocused = false;
    Changed();
    QWidget::focusOutEvent(event);
}

void TColorButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Enabling always returns the button to up, dropping a held multi-state down.
        FState = isEnabled() ? bsUp : bsDisabled;
        Changed();
    } else if (event->type() == QEvent::FontChange) {
        Changed();
    }
    QWidget::changeEvent(event);
}

void TColorButton::resizeEvent(QResizeEvent *event)
{
    Changed();
    QWidget::resizeEvent(event);
}

bool TColorButton::event(QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        // Hover counts only for an enabled button, and Leave always clears it.
        m_hover = event->type() == QEvent::Enter && isEnabled();
        Changed();
    }
    if (event->type() == QEvent::Shortcut) {
        auto *se = static_cast<QShortcutEvent *>(event);
        // Only the shortcut grabbed by UpdateShortcut clicks, and only while the button is
        // enabled. Other shortcut events go on to QWidget.
        if (se->shortcutId() == m_shortcutId && isEnabled()) {
            Click();
            return true;
        }
    }
    return QWidget::event(event);
}
