#include "display/TrendPaint.h"

#include "display/BgrColor.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Inset = 1;
constexpr qint32 ZeroLineColour = 0x808080;
constexpr int Depth3d = 4;

// Pixel coordinates computed in real numbers stay far inside int, whatever the values.
int ToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::trunc(v), -1.0e6, 1.0e6));
}

// The box of pixels x1..x2-1, y1..y2-1 (corners in any order): its outline, or filled.
void Box(QPainter &p, int x1, int y1, int x2, int y2, const QColor &c, bool filled)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const int w = x2 - x1;
    const int h = y2 - y1;
    if (w <= 0 || h <= 0)
        return;
    if (filled || w <= 2 || h <= 2) {
        p.fillRect(x1, y1, w, h, c);
        return;
    }
    p.fillRect(x1, y1, w, 1, c);
    p.fillRect(x1, y2 - 1, w, 1, c);
    p.fillRect(x1, y1, 1, h, c);
    p.fillRect(x2 - 1, y1, 1, h, c);
}

QColor Shade(qint32 bgr, int delta)
{
    const auto ch = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return QColor(ch(bgr & 0xff), ch((bgr >> 8) & 0xff), ch((bgr >> 16) & 0xff));
}

// The vertical scale of one paint.
struct TScale
{
    int y0 = 0;          // the zero line
    double range = 0;    // max - min

    int Y(qint64 v, double span, int shift = 0) const
    {
        if (!(range > 0))
            return y0 + shift;
        return ToPixel(double(y0) - double(v) * span / range) + shift;
    }
};

} // namespace

void PaintTrend(QPainter &p, const TTrend &t, const QRect &rect, qint32 frameColour, qint32 backgroundColour)
{
    const int L = rect.left();
    const int T = rect.top();
    const int R = rect.left() + rect.width();
    const int B = rect.top() + rect.height();
    if (R - L <= 0 || B - T <= 0)
        return;
    p.save();
    p.setClipRect(rect);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(rect, BgrToColor(backgroundColour));
    Box(p, L, T, R, B, BgrToColor(frameColour), false);

    const int series = t.NumSeries();
    const int divisions = t.Divisions();
    const int pw = R - L - 1;
    const int ph = B - T - 2;
    if (series <= 0 || divisions <= 0 || pw <= 2 || ph <= 2) {
        p.restore();
        return;
    }
    const double step = double(pw - 2) / divisions;

    TScale s;
    s.range = double(t.MaxVal()) - double(t.MinVal());
    if (t.MaxVal() == t.MinVal())
        s.y0 = B - 1;
    else
        s.y0 = (B - 2) - ToPixel(std::fabs(double(t.MinVal())) * ph / s.range);
    if (s.y0 != B - 2) {
        p.fillRect(L + 1, s.y0, std::max(0, R - L - 2), 1, BgrToColor(ZeroLineColour));
    }
    // The values stay inside the frame.
    p.setClipRect(rect.adjusted(1, 1, -1, -1));
    const double span = ph - 2 * Inset;
    const auto centre = [&](int i) { return L + Inset + int(i * step) + int(step / 2); };

    switch (t.Style) {
    case tsBar:
    case tsBarFilled: {
        const bool filled = t.Style == tsBarFilled;
        const int bw = int(step / series);
        for (int k = 0; k < series; ++k) {
            if (t.Colors(k) == -1)
                continue;
            const QColor c = BgrToColor(t.Colors(k));
            for (int i = t.FirstAssigned(k); i < divisions; ++i) {
                const int left = L + Inset + int(std::ceil(i * step));
                Box(p, left + bw * k, s.y0, left + bw * (k + 1) - 1, s.Y(t.Get(k, i), span), c, filled);
            }
        }
        break;
    }
    case tsLine:
        for (int k = 0; k < series; ++k) {
            if (t.Colors(k) == -1)
                continue;
            p.setPen(QPen(BgrToColor(t.Colors(k)), 0));
            const int first = t.FirstAssigned(k);
            if (first >= divisions)
                continue;
            QPoint at(centre(first), s.Y(t.Get(k, first), span));
            for (int i = first + 1; i < divisions; ++i) {
                const QPoint to(centre(i), s.Y(t.Get(k, i), span));
                // A point on the bottom row draws no line; the next one starts where the line
                // stopped.
                if (to.y() == B - 1)
                    continue;
                p.drawLine(at, to);
                at = to;
            }
        }
        break;
    case tsScatter: {
        const int d = std::max(1, int(step / 4));
        const double scatterSpan = ph - 2 * Inset - 2 * d;
        for (int k = 0; k < series; ++k) {
            if (t.Colors(k) == -1)
                continue;
            const QColor c = BgrToColor(t.Colors(k));
            for (int i = t.FirstAssigned(k); i < divisions; ++i) {
                const int x = L + Inset + int(i * step) + 2 * d;
                const int y = s.Y(t.Get(k, i), scatterSpan, d);
                Box(p, x - d, y - d, x + d + 1, y + d + 1, c, false);
            }
        }
        break;
    }
    case ts3D: {
        const int w = int((double(pw) / (divisions + 1)) / series);
        if (w <= 0)
            break;
        int x = L + Inset + (pw - w * divisions * series) / 2 - Depth3d;
        for (int i = 0; i < divisions; ++i) {
            for (int k = 0; k < series; ++k, x += w) {
                if (!t.Assigned(k, i) || t.Colors(k) == -1)
                    continue;
                const qint32 colour = t.Colors(k);
                const int y = s.Y(t.Get(k, i), span);
                const int top = std::min(y, s.y0);
                const int bottom = std::max(y, s.y0);
                const QColor front = BgrToColor(colour);
                const QColor side = Shade(colour, -60);
                const QColor lid = Shade(colour, 60);
                p.setPen(front);
                p.setBrush(front);
                if (bottom > top)
                    p.fillRect(x, top, w, bottom - top, front);
                p.setPen(side);
                p.setBrush(side);
                p.drawPolygon(QPolygon({QPoint(x + w, top), QPoint(x + w + Depth3d, top - Depth3d),
                                        QPoint(x + w + Depth3d, bottom - Depth3d), QPoint(x + w, bottom)}));
                p.setPen(lid);
                p.setBrush(lid);
                p.drawPolygon(QPolygon({QPoint(x, top), QPoint(x + Depth3d, top - Depth3d),
                                        QPoint(x + w + Depth3d, top - Depth3d), QPoint(x + w, top)}));
            }
            x += 2;
        }
        break;
    }
    case tsFilled:
        for (int k = 0; k < series; ++k) {
            if (t.Colors(k) == -1)
                continue;
            const QColor c = BgrToColor(t.Colors(k));
            p.setPen(c);
            p.setBrush(c);
            for (int i = std::max(t.FirstAssigned(k), 0); i + 1 < divisions; ++i) {
                const QPoint a(centre(i), s.Y(t.Get(k, i), span));
                const QPoint b(centre(i + 1), s.Y(t.Get(k, i + 1), span));
                p.drawPolygon(QPolygon({a, b, QPoint(b.x(), s.y0), QPoint(a.x(), s.y0)}));
            }
        }
        break;
    }
    p.restore();
}
