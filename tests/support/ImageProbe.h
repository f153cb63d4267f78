#pragma once

#include <QImage>
#include <QRect>

// The smallest rectangle holding every pixel of `colour` (alpha ignored) inside `area` (the
// whole picture when null); a null rectangle when there is none.
QRect ColourBox(const QImage &img, QRgb colour, const QRect &area = QRect());
