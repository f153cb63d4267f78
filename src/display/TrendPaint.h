#pragma once

#include "core/Trend.h"

#include <QRect>

class QPainter;

// Paints `trend` in its style into `rect`: the background, a frame, a grey zero line when zero
// is above the bottom, and the stored values of every series in its colour. A series whose
// colour is invalid (-1) is left out; a trend without series shows only background and
// frame. Nothing is painted outside `rect`, and the values stay inside the frame.
void PaintTrend(QPainter &painter, const TTrend &trend, const QRect &rect, qint32 frameColour, qint32 backgroundColour);
