/*
 * Rasterises chart shapes straight into a 32-bit QImage covering one area of the canvas. Each call
 * normalises its corners and clips to m_clip. It then converts canvas coordinates to picture ones
 * (columns minus area.left, rows through Row). Every pixel is written with alpha forced to 0xff,
 * so the picture stays opaque.
 */
#include "display/ChartRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TChartRaster::TChartRaster(const QRect &area)
    : m_area(area), m_clip(area), m_picture(area.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32)
{
    m_bits = m_picture.bits();
    m_stride = m_picture.bytesPerLine();
}

void TChartRaster::Fill(int x1, int y1, int x2, int y2, QRgb colour)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // Clipped; columns in the picture's own coordinates.
    const int left = std::max(x1, m_clip.left()) - m_area.left();
    // The clip's right and bottom are inclusive, hence + 1 to turn them into exclusive ends.
    const int right = std::min(x2, m_clip.right() + 1) - m_area.left();
    const int top = std::max(y1, m_clip.top());
    const int bottom = std::min(y2, m_clip.bottom() + 1);
    if (left >= right || top >= bottom)
        return;
    for (int y = top; y < bottom; ++y) {
        QRgb *line = Row(y);
        std::fill(line + left, line + right, colour | 0xff000000u);
    }
}

void TChartRaster::Outline(int x1, int y1, int x2, int y2, QRgb colour)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // A box too thin to have an inside is filled. Otherwise the four one-pixel edges share their
    // corner pixels.
    if (x2 - x1 <= 2 || y2 - y1 <= 2) {
        Fill(x1, y1, x2, y2, colour);
        return;
    }
    Fill(x1, y1, x2, y1 + 1, colour);
    Fill(x1, y2 - 1, x2, y2, colour);
    Fill(x1, y1, x1 + 1, y2, colour);
    Fill(x2 - 1, y1, x2, y2, colour);
}

void TChartRaster::Column(int x, int ya, int yb, QRgb colour)
{
    Fill(x, std::min(ya, yb), x + 1, std::max(ya, yb) + 1, colour);
}

namespace {

// Cuts the segment a-b to `r` (Liang-Barsky); false when nothing of it is inside.
bool ClipSegment(QPoint &a, QPoint &b, const QRect &r)
{
    const double x0 = a.x(), y0 = a.y();
    const double dx = double(b.x()) - x0, dy = double(b.y()) - y0;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    // Liang-Barsky terms per edge (left, right, top, bottom), with inclusive right and bottom. A p
    // of 0 means the segment runs parallel to that edge and lies outside when q is negative.
    // Entering edges raise t0 and leaving edges lower t1.
    const double q[4] = {x0 - r.left(), r.right() - x0, y0 - r.top(), r.bottom() - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The cut ends are rounded to the nearest pixel, halves upward.
    const QPoint from(int(std::floor(x0 + t0 * dx + 0.5)), int(std::floor(y0 + t0 * dy + 0.5)));
    const QPoint to(int(std::floor(x0 + t1 * dx + 0.5)), int(std::floor(y0 + t1 * dy + 0.5)));
    a = from;
    b = to;
    return true;
}

} // namespace

void TChartRaster::Line(QPoint a, QPoint b, QRgb colour)
{
    // Only the part inside the clip is walked, so a line far outside costs nothing.
    if (!ClipSegment(a, b, m_clip))
        return;
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), sx = x < b.x() ? 1 : -1;
    const int dy = -std::abs(b.y() - y), sy = y < b.y() ? 1 : -1;
    // Bresenham with a combined error term. Because dy is negative, one test steps x and the other
    // steps y, and both step on diagonals. Plot still checks the clip for each pixel.
    int err = dx + dy;
    for (;;) {
        Plot(x, y, colour);
        if (x == b.x() && y == b.y())
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}
