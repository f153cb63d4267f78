#pragma once

#include <QRect>
#include <QRgb>

class QPainter;

// A percentage bar in `rect`, filled from its start to `percent` % of its length with a
// gradient of three colours (BGR) and the rest in the background colour. Direction 0 runs
// left to right, 1 bottom to top. Threshold 0: one colour (c1). Above 0: c1 up to
// threshold - 20 % (half the threshold at 20 %), turning into c2 at the threshold and into c3
// at the end. Below 0: the same with c3, c2, c1 and the threshold's size, the filled part then
// painted in the one colour of its level. A colour that is no colour (-1) leaves the bar
// unfilled. Percentages and threshold are clamped to -100..100.
void PaintPercentBar(QPainter &painter, const QRect &rect, int percent, int threshold, qint32 background, qint32 c1,
                     qint32 c2, qint32 c3, int direction);

// The colour (BGR) the gradient of a bar `length` pixels long has at pixel `position`
// (counted from the start of the bar).
qint32 GradientColour(int position, int length, int threshold, qint32 c1, qint32 c2, qint32 c3);
