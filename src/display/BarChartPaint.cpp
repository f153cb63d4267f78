/*
 * Paints percentage bars as runs of one colour along the bar. GradientColour picks each pixel's
 * colour from the threshold: plain c1 first, then a blend into c2 up to the threshold mark, then a
 * blend into c3 until the end. Blend moves each BGR channel in linear steps.
 */
#include "display/BarChartPaint.h"

#include "display/BgrColor.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

int Channel(qint32 bgr, int shift)
{
    return (bgr >> shift) & 0xff;
}

// Moves every channel from `from` towards `to` over `steps` pixels: at pixel i each channel is
// advanced by ceil(step * i), kept within 0..255.
qint32 Blend(qint32 from, qint32 to, int i, int steps)
{
    if (steps <= 0)
        return from;
    qint32 out = 0;
    for (int shift : {0, 8, 16}) {
        // Example: a channel going from 0 to 255 over 10 steps moves 25.5 per step, so pixel 3
        // gets ceil(76.5) = 77.
        const double step = double(Channel(to, shift) - Channel(from, shift)) / steps;
        const int v = std::clamp(Channel(from, shift) + int(std::ceil(step * i)), 0, 255);
        out |= v << shift;
    }
    return out;
}

} // namespace

qint32 GradientColour(int position, int length, int threshold, qint32 c1, qint32 c2, qint32 c3)
{
    // A negative threshold swaps c1 and c3 and uses its size. Any size below 20 is raised to 20,
    // where c1 ends at 10 %. Example: length 200 and threshold 60 give start 80 and mark 120, so
    // pixel 100 is 20 of the 40 steps from c1 to c2.
    int t = std::clamp(threshold, -100, 100);
    if (t == 0)
        return c1;
    if (t < 0) {
        std::swap(c1, c3);
        t = -t;
    }
    t = std::max(t, 20);
    const int ts = t <= 20 ? t / 2 : t - 20;
    const int start = length * ts / 100;
    const int mark = length * t / 100;
    if (position < start)
        return c1;
    if (position < mark)
        return Blend(c1, c2, position - start, mark - start);
    return Blend(c2, c3, position - mark, length - mark);
}

void PaintPercentBar(QPainter &p, const QRect &rect, int percent, int threshold, qint32 background, qint32 c1, qint32 c2,
                     qint32 c3, int direction)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const bool upwards = direction == 1;
    const int length = upwards ? rect.height() : rect.width();
    const int filled = length * std::clamp(percent, 0, 100) / 100;
    // Colours are usable when c1 is set and, for a gradient, c2 and c3 are set too.
    const bool colours = c1 != -1 && (threshold == 0 || (c2 != -1 && c3 != -1));
    // The pixels from `from` to `to` (exclusive) along the bar.
    const auto span = [&](int from, int to, const QColor &c) {
        if (to <= from)
            return;
        if (upwards)
            p.fillRect(rect.left(), rect.top() + rect.height() - to, rect.width(), to - from, c);
        else
            p.fillRect(rect.left() + from, rect.top(), to - from, rect.height(), c);
    };
    if (!colours || filled == 0) {
        span(0, length, BgrToColor(background));
        return;
    }
    if (threshold < 0) {
        // The whole filled part takes the colour of its end position, kept below length.
        span(0, filled, BgrToColor(GradientColour(std::min(filled, length - 1), length, threshold, c1, c2, c3)));
    } else {
        // Runs of one colour are painted at once.
        int runStart = 0;
        qint32 runColour = GradientColour(0, length, threshold, c1, c2, c3);
        for (int i = 1; i <= filled; ++i) {
            // At i == filled, ~runColour always differs from runColour, so the last run gets
            // painted.
            const qint32 c = i < filled ? GradientColour(i, length, threshold, c1, c2, c3) : ~runColour;
            if (c == runColour)
                continue;
            span(runStart, i, BgrToColor(runColour));
            runStart = i;
            runColour = c;
        }
    }
    span(filled, length, BgrToColor(background));
}
