#pragma once

#include "core/ItemModel.h"

#include <QRect>
#include <QSize>

class QPainter;

// How an IMAGE item asks its picture to be placed (its options).
struct TImageRequest
{
    int Column = 1;     // 0 the label column, 1 the value column
    int Offset = 0;     // from the column edge when placed left or right
    int Align = 0;      // -1 left, 0 centre, 1 right; an anchor letter overrides
    int Width = 0;      // 0: from the height and the aspect, or the picture's; -1: the whole column
    int Height = 0;     // 0: from the width and the aspect, or the picture's
    bool Aspect = true;
    int HeightRound = 0; // 1 up, -1 down to whole rows of text
};

// The picture's place in a flowing row and the rows it takes.
struct TImagePlace
{
    QRect Rect;   // empty: nothing to draw
    int Rows = 0; // rows of text the picture covers (at least 1 when drawn)
};

// The rectangle of a picture of `picture` pixels (already scaled to the density) in a flowing
// row at `y`, between offsetLeft (the label column), valueLeft (the value column) and right.
// A row height below 1 leaves heights unrounded and counts one row; a picture of no size is
// not drawn.
TImagePlace FlowingImagePlace(const TImageRequest &request, QSize picture, int rowHeight, int y, int offsetLeft,
                              int valueLeft, int right, bool wide, QChar letter);
// The rectangle of a positioned picture at x, y: `width` and `height` as the options give them
// (already scaled; -1 width is fullWidth); 0 takes the natural size, or keeps the aspect.
QRect PositionedImageRect(int width, int height, bool aspect, QSize natural, int x, int y, int fullWidth, QChar letter);

// The item's request read from its options (integers that do not convert raise).
TImageRequest ReadImageRequest(const TConfigItem &item);

// Draws an IMAGE item's picture stretched into `rect`.
void DrawPicture(QPainter &painter, const QImage &picture, const QRect &rect);

// Draws a BOX item at x, y (a width of -1 is fullWidth) and returns its height.
int DrawBox(QPainter &painter, const TConfigItem &item, int x, int y, int fullWidth);
