/*
 * Checks that TCellText draws single-line cell text with exactly the pixels QPainter::drawText
 * gives for the same flags. The check covers the first pass and later passes drawn from its cache.
 * Each case is drawn on two fresh canvases, one per method, and the whole images are compared, so
 * any difference in position, clipping or glyphs fails. NextFrame is called before each pass.
 */
#include "display/CellText.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Both images start from the same fill, so they differ only by what is drawn.
QImage Canvas()
{
    QImage image(260, 40, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x30, 0x40));
    return image;
}

// A cell drawn from the cache gives the very pixels drawText gives, whatever the text,
// font, alignment and cell; texts it cannot draw as a plain line go to drawText.
TEST(CellText, SamePixelsAsDrawText)
{
    struct Case { const char *text; int pointSize; bool bold; int align; int width; };
    const Case cases[] = {
        {"Cpu", 10, false, Qt::AlignLeft, 120},
        {"Tot: 12%, Q: 3", 10, false, Qt::AlignLeft, 200},
        {"1.1GiB / 23.5GiB", 9, true, Qt::AlignRight, 200},
        {"r: 1.2MiB, w: 0B", 11, false, Qt::AlignHCenter, 201},
        {"centred", 10, false, Qt::AlignHCenter, 100},
        {"far too long a value for its cell", 10, false, Qt::AlignLeft, 60}, // clipped
        {"R&D &&more", 10, false, Qt::AlignLeft, 200},                    // mnemonics
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 10, false, Qt::AlignRight, 200},  // right-to-left
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac 5", 10, false, Qt::AlignLeft, 200},
    };
    TCellText cells;
    for (int frame = 0; frame < 2; ++frame) { // laid out, then from the cache
        cells.NextFrame();
        for (const Case &c : cases) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(c.pointSize);
            font.setBold(c.bold);
            const QRect cell(7, 3, c.width, 24);
            const QString text = QString::fromUtf8(c.text);
            // Draw gets only the alignment, so it must reproduce these other flags itself. Because
            // of TextShowMnemonic, "&D" shows D underlined and "&&" shows one ampersand.
            const int flags = Qt::TextSingleLine | Qt::AlignTop | Qt::AlignAbsolute | Qt::TextShowMnemonic | c.align;
            QImage expected = Canvas();
            {
                QPainter p(&expected);
                p.setFont(font);
                p.setPen(QColor(0xf0, 0xe0, 0xd0));
                p.drawText(cell, flags, text);
            }
            QImage drawn = Canvas();
            {
                QPainter p(&drawn);
                p.setFont(font);
                p.setPen(QColor(0xf0, 0xe0, 0xd0));
                cells.Draw(p, cell, c.align, text);
            }
            EXPECT_EQ(drawn, expected) << c.text << " frame " << frame;
        }
    }
}

} // namespace
