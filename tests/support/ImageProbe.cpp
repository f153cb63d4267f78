/*
 * Scans each pixel of the area clipped to the image, comparing RGB only, and grows a box around
 * every match; x1 still at -1 means nothing matched.
 */
#include "support/ImageProbe.h"

#include <climits>

QRect ColourBox(const QImage &img, QRgb colour, const QRect &area)
{
    const QRect r = area.isNull() ? img.rect() : area.intersected(img.rect());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) {
                x0 = qMin(x0, x);
                y0 = qMin(y0, y);
                x1 = qMax(x1, x);
                y1 = qMax(y1, y);
            }
    // Matches at (3,5) and (7,2), for example, give a rectangle from (3,2) to (7,5), which is 5
    // wide and 4 high.
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}
