/*
 * Rasterises one trend into an off-screen picture and copies the part that lies on the canvas onto
 * the painter. PaintTrend fills and frames the rectangle and derives the vertical scale from the
 * trend's minimum and maximum. It then draws the zero line, clips to the inside of the frame, and
 * draws each series that has a valid colour in the trend's style, mapping every value to a row
 * through TScale. The helpers keep real-valued coordinates inside int and turn colours stored with
 * red in the low byte into QRgb.
 */
#include "display/TrendPaint.h"

#include "display/ChartRaster.h"

#include <QPainter>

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
    // Truncates toward zero and clamps to plus or minus 1e6, so 1e12 becomes 1000000 and NaN
    // becomes 0 instead of overflowing the conversion.
    return int(std::clamp(std::trunc(v), -1.0e6, 1.0e6));
}

QRgb Rgb(qint32 bgr)
{
    // Red sits in the low byte and blue in bits 16 to 23, so 0x0000FF gives pure red.
    return qRgb(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

QRgb Shade(qint32 bgr, int delta)
{
    const auto ch = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return qRgb(ch(bgr & 0xff), ch((bgr >> 8) & 0xff), ch((bgr >> 16) & 0xff));
}

// The vertical scale of one paint.
struct TScale
{
    int y0 = 0;          // the zero line
    double range = 0;    // max - min

    int Y(qint64 v, double span, int shift = 0) const
    {
        // A range that is zero or NaN puts every value on the zero line; otherwise each unit moves
        // span/range pixels up, so y0 100, span 50, range 200 and v 40 give row 90.
        if (!(range > 0))
            return y0 + shift;
        return ToPixel(double(y0) - double(v) * span / range) + shift;
    }
};

} // namespace

void PaintTrend(QPainter &painter, const TTrend &t, const QRect &rect, qint32 frameColour, qint32 backgroundColour)
{
    const int L = rect.left();
    const int T = rect.top();
    const int R = rect.left() + rect.width();
    const int B = rect.top() + rect.height();
    if (R - L <= 0 || B - T <= 0)
        return;
    // Drawn off screen, then copied: the picture holds the part of the chart the canvas has.
    const QRect visible = painter.device() ? rect.intersected(QRect(0, 0, painter.device()->width(), painter.device()->height()))
                                           : rect;
    if (visible.isEmpty())
        return;
    TChartRaster p(visible);
    p.Fill(L, T, R, B, Rgb(backgroundColour));
    p.Outline(L, T, R, B, Rgb(frameColour));

    const int series = t.NumSeries();
    const int divisions = t.Divisions();
    const int pw = R - L - 1;
    const int ph = B - T - 2;
    if (series <= 0 || divisions <= 0 || pw <= 2 || ph <= 2) {
        painter.drawImage(visible.topLeft(), p.Picture());
        return;
    }
    // The plot width between the inset columns, split into equal slots: a rect 102 wide gives pw
    // 101 and, with 10 divisions, a step of 9.9.
    const double step = double(pw - 2) / divisions;

    TScale s;
    s.range = double(t.MaxVal()) - double(t.MinVal());
    // Equal extremes leave no scale and put the zero line on the bottom row; otherwise it sits
    // |min|·ph/range rows above B-2, so min -50, max 150 and ph 100 put it 25 rows up.
    if (t.MaxVal() == t.MinVal())
        s.y0 = B - 1;
    else
        s.y0 = (B - 2) - ToPixel(std::fabs(double(t.MinVal())) * ph / s.range);
    // The grey line is left out only when the zero line lands on row B-2.
    if (s.y0 != B - 2)
        p.Fill(L + 1, s.y0, R - 1, s.y0 + 1, Rgb(ZeroLineColour));
    // The values stay inside the frame.
    p.SetClip(rect.adjusted(1, 1, -1, -1));
    const double span = ph - 2 * Inset;
    const auto centre = [&](int i) { return L + Inset + int(i * step) + int(step / 2); };

    switch (t.Style) {
    case tsBar:
    case tsBarFilled: {
        const bool filled = t.Style == tsBarFilled;
        // Each slot is split into one sub-slot per series: with step 9.9 and two series bw is 4,
        // so series 0 takes left..left+3 and series 1 takes left+4..left+7. A bw of 0 makes x2
        // fall below x1, and nothing is drawn.
        const int bw = int(step / series);
        for (int k = 0; k < series; ++k) {
            if (t.Colors(k) == -1)
                continue;
            const QRgb c = Rgb(t.Colors(k));
            for (int i = t.FirstAssigned(k); i < divisions; ++i) {
                const int left = L + Inset + int(std::ceil(i * step));
                const int x1 = left + bw * k, x2 = left + bw * (k + 1) - 1;
                const int y = s.Y(t.Get(k, i), span);
                if (x2 <= x1 || y == s.y0)
                    continue;
                if (filled)
                    p.Fill(x1, s.y0, x2, y, c);
                else
                    p.Outline(x1, s.y0, x2, y, c);
            }
        }
        break;
    }
    case tsLine:
        for (int k = 0; k < series; ++k) {
            if (t.Colors(k) == -1)
                continue;
            const QRgb c = Rgb(t.Colors(k));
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
                p.Line(at, to, c);
                at = to;
            }
        }
        break;
    case tsScatter: {
        // Box half-size is a quarter slot, at least 1 (step 9.9 gives 2); the span shrinks by 2d
        // and rows shift down by d so boxes at either extreme stay inside the frame.
        const int d = std::max(1, int(step / 4));
        const double scatterSpan = ph - 2 * Inset - 2 * d;
        for (int k = 0; k < series; ++k) {
            if (t.Colors(k) == -1)
                continue;
            const QRgb c = Rgb(t.Colors(k));
            for (int i = t.FirstAssigned(k); i < divisions; ++i) {
                const int x = L + Inset + int(i * step) + 2 * d;
                const int y = s.Y(t.Get(k, i), scatterSpan, d);
                p.Outline(x - d, y - d, x + d + 1, y + d + 1, c);
            }
        }
        break;
    }
    case ts3D: {
        const int w = int((double(pw) / (divisions + 1)) / series);
        if (w <= 0)
            break;
        // With pw 101, 4 divisions and 2 series, w is 10 and the bars cover 80 pixels, so they
        // start (101-80)/2 = 10 pixels in, moved Depth3d left to leave room for the side faces.
        int x = L + Inset + (pw - w * divisions * series) / 2 - Depth3d;
        for (int i = 0; i < divisions; ++i) {
            // x advances in the loop step, so a series skipped as unassigned or colourless still
            // leaves its gap; each division's group ends with a two-pixel gap.
            for (int k = 0; k < series; ++k, x += w) {
                if (!t.Assigned(k, i) || t.Colors(k) == -1)
                    continue;
                const qint32 colour = t.Colors(k);
                const int y = s.Y(t.Get(k, i), span);
                const int top = std::min(y, s.y0);
                const int bottom = std::max(y, s.y0);
                // The front face, the side face going back up to the right, the top face
                // above both; for a negative value the top sits on the zero line.
                p.Fill(x, top, x + w, bottom, Rgb(colour));
                const QRgb side = Shade(colour, -60);
                for (int dx = 0; dx <= Depth3d; ++dx)
                    p.Column(x + w + dx, top - dx, bottom - dx, side);
                const QRgb lid = Shade(colour, 60);
                for (int dy = 0; dy <= Depth3d; ++dy)
                    p.Fill(x + dy, top - dy, x + w + dy + 1, top - dy + 1, lid);
            }
            x += 2;
        }
        break;
    }
    case tsFilled:
        for (int k = 0; k < series; ++k) {
            if (t.Colors(k) == -1)
                continue;
            const QRgb c = Rgb(t.Colors(k));
            // Between neighbouring values: every column from the line joining them down (or
            // up) to the zero line.
            for (int i = std::max(t.FirstAssigned(k), 0); i + 1 < divisions; ++i) {
                const QPoint a(centre(i), s.Y(t.Get(k, i), span));
                const QPoint b(centre(i + 1), s.Y(t.Get(k, i + 1), span));
                const int from = std::max(a.x(), visible.left()), to = std::min(b.x(), visible.right());
                for (int x = from; x <= to; ++x) {
                    // Linear interpolation along the segment, rounded to the nearest row: with a
                    // at (10,50) and b at (20,30), column 15 is filled from row 40 to the zero
                    // line.
                    const double f = b.x() == a.x() ? 0 : double(x - a.x()) / (b.x() - a.x());
                    p.Column(x, int(std::floor(a.y() + f * (b.y() - a.y()) + 0.5)), s.y0, c);
                }
            }
        }
        break;
    }
    painter.drawImage(visible.topLeft(), p.Picture());
}
