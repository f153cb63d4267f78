#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <QString>

class QPainter;

// Draws the single-line text of a cell as QPainter::drawText(rect, flags, text) does, with
// flags Qt::TextSingleLine | Qt::AlignTop | Qt::AlignAbsolute | Qt::TextShowMnemonic and one
// of Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter. A text drawn in the frame before is
// not laid out again: most labels never change, and most values change only now and then.
// Texts that need more than a plain line (mnemonics, line breaks, tabs, right-to-left, a
// text wider or taller than its cell) are drawn by drawText itself.
class TCellText
{
public:
    // Starts a frame: texts not drawn in the frame before are forgotten.
    void NextFrame();
    void Draw(QPainter &painter, const QRect &rect, int horizontalAlign, const QString &text);

private:
    struct TKey
    {
        QString Text;
        QFont Font;
        bool operator==(const TKey &o) const { return Text == o.Text && Font == o.Font; }
    };
    friend size_t qHash(const TKey &key, size_t seed) { return qHash(key.Text, seed); }

    const QStaticText &Prepared(const QString &text, const QFont &font);

    QHash<TKey, QStaticText> m_current;
    QHash<TKey, QStaticText> m_previous;
};
