/*
 * Draws cell text through QStaticText layouts that are cached across two frames and keyed by text
 * and font. Anything the cached path cannot reproduce goes to QPainter::drawText. NextFrame
 * rotates the caches, so a layout lives on only while it keeps being drawn in consecutive frames.
 */
#include "display/CellText.h"

#include <QPainter>

namespace {

// False for any character the static path would draw differently from drawText: '&' (mnemonic),
// control characters such as tab and newline, the 0x0590..0x08FF block, surrogate halves,
// right-to-left characters and the Unicode line and paragraph separators.
bool PlainLine(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'&' || u < 0x20 || (u >= 0x0590 && u < 0x0900) || c.isSurrogate() || c.direction() == QChar::DirR ||
            c.direction() == QChar::DirAL || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

} // namespace

void TCellText::NextFrame()
{
    m_previous.swap(m_current);
    m_current.clear();
}

const QStaticText &TCellText::Prepared(const QString &text, const QFont &font)
{
    TKey key{text, font};
    if (const auto found = m_current.constFind(key); found != m_current.cend())
        return *found;
    // A layout from the previous frame is copied into the current one, so it survives the next
    // NextFrame.
    if (const auto old = m_previous.find(key); old != m_previous.end())
        return *m_current.insert(key, *old);
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    st.setTextOption(option);
    st.setPerformanceHint(QStaticText::ModerateCaching);
    // Laid out for an identity transform, which is why Draw falls back whenever the painter's
    // transform is anything but none.
    st.prepare(QTransform(), font);
    return *m_current.insert(key, st);
}

void TCellText::Draw(QPainter &painter, const QRect &rect, int horizontalAlign, const QString &text)
{
    const int flags = Qt::TextSingleLine | Qt::AlignTop | Qt::AlignAbsolute | Qt::TextShowMnemonic | horizontalAlign;
    if (text.isEmpty() || rect.isEmpty() || painter.layoutDirection() != Qt::LeftToRight ||
        painter.transform().type() != QTransform::TxNone || !PlainLine(text)) {
        painter.drawText(rect, flags, text);
        return;
    }
    const QStaticText &st = Prepared(text, painter.font());
    const QSizeF size = st.size();
    if (size.width() > rect.width() || size.height() > rect.height()) {
        painter.drawText(rect, flags, text); // clipped to its cell
        return;
    }
    qreal x = rect.left();
    if (horizontalAlign & Qt::AlignRight)
        x += rect.width() - size.width();
    else if (horizontalAlign & Qt::AlignHCenter)
        x += (rect.width() - size.width()) / 2;
    painter.drawStaticText(QPointF(x, rect.top()), st);
}
