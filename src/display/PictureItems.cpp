/*
 * Places and draws IMAGE and BOX items. ReadImageRequest turns an item's options into a
 * TImageRequest. FlowingImagePlace uses that request to fit a picture into a text row between the
 * label and value columns, and counts the rows the picture covers. PositionedImageRect sizes a
 * picture anchored at an explicit point, and DrawPicture paints into either kind of rectangle.
 * DrawBox reads, expands and scales its own options, then paints an outlined or filled box with
 * optional wrapped text.
 */
#include "display/PictureItems.h"

#include "core/Colors.h"
#include "core/OptionStore.h"
#include "core/Scale.h"
#include "display/BgrColor.h"
#include "engine/Expressions.h"
#include "engine/UserVariables.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace {

// Rounds to the nearest whole number, halves to the even one.
int RoundEven(double v)
{
    // In the default rounding mode, std::nearbyint rounds halves to even. Clamping to ±1e9 keeps
    // the conversion to int in range when a ratio produces a huge value.
    return int(std::clamp(std::nearbyint(v), -1e9, 1e9));
}

int IntOption(const TConfigItem &item, const char *name, int def)
{
    const QString key = QLatin1String(name);
    // A missing option gives the default. An option that is present but not an integer throws, and
    // the layout code that calls these functions catches and logs the exception.
    if (!OptionExists(item, key))
        return def;
    bool ok = false;
    const int v = OptionText(item, key).trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("option %1 is no integer").arg(key).toStdString());
    return v;
}

} // namespace

TImageRequest ReadImageRequest(const TConfigItem &item)
{
    TImageRequest r;
    r.Column = IntOption(item, "column", 1);
    r.Offset = IntOption(item, "offset", 0);
    r.Align = OptionInt(item, QStringLiteral("align"), 0);
    r.Width = IntOption(item, "width", 0);
    r.Height = IntOption(item, "height", 0);
    r.Aspect = OptionBool(item, QStringLiteral("aspect"), true);
    r.HeightRound = IntOption(item, "height-round", 0);
    return r;
}

TImagePlace FlowingImagePlace(const TImageRequest &request, QSize picture, int rowHeight, int y, int offsetLeft,
                              int valueLeft, int right, bool wide, QChar letter)
{
    TImagePlace place;
    const int pw = picture.width();
    const int ph = picture.height();
    if (pw <= 0 || ph <= 0)
        return place;
    int width = request.Width;
    int height = request.Height;
    // Rounding snaps the height to whole text rows: with a picture 50 high and rows of 20,
    // rounding up gives 50 + 20 - 10 = 60 and rounding down gives 40.
    if (rowHeight >= 1) {
        if (request.HeightRound == 1)
            height = ph + rowHeight - (ph % rowHeight);
        else if (request.HeightRound == -1)
            height = ph - (ph % rowHeight);
    }
    // Pictures in the label column or in wide rows start at offsetLeft; all others start at
    // valueLeft.
    const int x0 = (request.Column == 0 || wide) ? offsetLeft : valueLeft;
    // A width of -1 takes the width of the column the picture sits in. With a Column other than 0
    // or 1 it stays -1, and the rectangle is then dropped by the size check below.
    if (width == -1) {
        if (wide)
            width = right - offsetLeft;
        else if (request.Column == 0)
            width = valueLeft - offsetLeft;
        else if (request.Column == 1)
            width = right - valueLeft;
    }
    // A zero dimension is derived from the other one through the picture's ratio: a 200×100
    // picture asked for height 50 gets width 100. With aspect off, or no usable other dimension,
    // the natural size is taken.
    if (width == 0)
        width = (!request.Aspect || height < 1) ? pw : RoundEven(double(height) * pw / ph);
    if (height == 0)
        height = (!request.Aspect || width < 1) ? ph : RoundEven(double(width) * ph / pw);
    int align = request.Align;
    const QChar l = letter.toLower();
    if (l == QLatin1Char('l'))
        align = -1;
    else if (l == QLatin1Char('c'))
        align = 0;
    else if (l == QLatin1Char('r'))
        align = 1;
    int left = x0;
    if (wide || request.Column == 1 || request.Column == 0) {
        const int areaStart = x0;
        const int areaEnd = (wide || request.Column == 1) ? right : valueLeft;
        // Centring example: an area from 100 to 300 with width 80 gives left = 100 + 100 - 40 =
        // 160. Left and right alignment step Offset in from the area's edges.
        if (align == 0)
            left = areaStart + (areaEnd - areaStart) / 2 - width / 2;
        else if (align == -1)
            left = x0 + request.Offset;
        else if (align == 1)
            left = areaEnd - width - request.Offset;
    }
    if (width <= 0 || height <= 0)
        return place;
    place.Rect = QRect(left, y, width, height);
    // Rows is the height divided by the row height, rounded up and computed in 64 bits: a height
    // of 45 with rows of 20 covers 3 rows.
    place.Rows = rowHeight >= 1 ? int((qint64(height) + rowHeight - 1) / rowHeight) : 1;
    return place;
}

QRect PositionedImageRect(int width, int height, bool aspect, QSize natural, int x, int y, int fullWidth, QChar letter)
{
    if (natural.width() <= 0 || natural.height() <= 0)
        return QRect();
    if (width == -1)
        width = fullWidth;
    const double ratio = double(natural.width()) / natural.height();
    // A zero dimension follows the other one through the natural ratio. It falls back to the
    // natural size when aspect is off or the other dimension is not positive.
    if (width == 0)
        width = (aspect && height > 0) ? RoundEven(height * ratio) : natural.width();
    if (height == 0)
        height = (aspect && width > 0) ? RoundEven(width / ratio) : natural.height();
    if (width <= 0 || height <= 0)
        return QRect();
    int left = x;
    const QChar l = letter.toLower();
    if (l == QLatin1Char('c'))
        left = x - width / 2;
    else if (l == QLatin1Char('r'))
        left = x - width;
    return QRect(left, y, width, height);
}

void DrawPicture(QPainter &painter, const QImage &picture, const QRect &rect)
{
    if (picture.isNull() || rect.isEmpty())
        return;
    painter.save();
    // Smooth transforms give filtered scaling, and save/restore keeps this hint from affecting
    // later drawing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect, picture);
    painter.restore();
}

int DrawBox(QPainter &painter, const TConfigItem &item, int x, int y, int fullWidth)
{
    auto expanded = [&](const char *name) {
        // Width, fill colour and display text go through user-variable replacement and then
        // expression evaluation before they are used.
        return EvaluateExpressions(ReplaceUserVariables(OptionText(item, QLatin1String(name))));
    };
    bool ok = false;
    int width = expanded("width").trimmed().toInt(&ok);
    if (!ok)
        width = 0;
    // A width that does not parse counts as 0. A width of -1 spans fullWidth unscaled; any other
    // value is scaled.
    width = width == -1 ? fullWidth : ScaleValue(width);
    const int height = ScaleValue(IntOption(item, "height", 0));
    const int r = ScaleValue(EvalInt(OptionText(item, QStringLiteral("r"), QStringLiteral("0")), 0));
    const QString fillText = HtmlColorToBgr(expanded("fill-color").trimmed());
    // The fill is parsed as a hexadecimal BGR value. Anything that does not parse, or falls
    // outside 24 bits, becomes 0, which draws an outline only.
    qint64 fill = fillText.toLongLong(&ok, 16);
    if (!ok || fill < 0 || fill > 0xFFFFFF)
        fill = 0;
    int left = x;
    const QChar l = item.Align.toLower();
    if (l == QLatin1Char('c'))
        left = x - width / 2;
    else if (l == QLatin1Char('r'))
        left = x - width;
    const QRect box(left, y, width, height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(BgrToColor(item.ColourRight));
    // Black cannot fill: 0 means an outline only.
    painter.setBrush(fill == 0 ? QBrush(Qt::NoBrush) : QBrush(BgrToColor(qint32(fill))));
    // The outline as the pixels of the rectangle's edge, the corners rounded by r.
    painter.drawRoundedRect(QRectF(box).adjusted(0, 0, -1, -1), r / 2.0, r / 2.0);
    // The display text splits on the two-character sequence backslash n. A single empty piece
    // means there is no text to draw.
    const QStringList lines = expanded("display").split(QStringLiteral("\\n"));
    if (!(lines.size() == 1 && lines.first().isEmpty())) {
        // The text area is inset 5 pixels from the top left. Each line is measured with an
        // effectively unbounded height, drawn at the measured height, and the next line starts
        // below it, so wrapped lines stack.
        QRect text(box.left() + 5, box.top() + 5, box.width() - 15, box.height() - 15);
        painter.setPen(BgrToColor(item.ColourRight));
        for (const QString &line : lines) {
            const QRect used = painter.boundingRect(QRect(text.left(), text.top(), qMax(text.width(), 1), 0x7fffff),
                                                    Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, line);
            painter.drawText(QRect(text.left(), text.top(), qMax(text.width(), 1), used.height()),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, line);
            text.setTop(text.top() + used.height());
        }
    }
    painter.restore();
    // The returned scaled height is stored by the layout as the item's row height.
    return height;
}
