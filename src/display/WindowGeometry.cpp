/*
 * Works out where the window goes from screen descriptions and options, using only plain
 * rectangles. ChooseWorkArea picks the area and WindowModeLayout or FullScreenLayout place the
 * content in it. FramePosition turns a layout into the frame's corner, and TopAfterHeightChange
 * moves the top when the content height changes.
 */
#include "display/WindowGeometry.h"

#include <cstdlib>

namespace {
// number·dpi/96 rounded to the nearest, halves away from zero: 400 at 144 dpi gives 600, 1 gives 2
// and -1 gives -2.
int Scaled(int number, int dpi, bool autoScale)
{
    if (!autoScale)
        return number;
    const long long n = (long long)number * dpi;
    return int(n >= 0 ? (n + 48) / 96 : -((-n + 48) / 96));
}
} // namespace

TEdges EdgesOf(const QRect &r)
{
    return TEdges{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

TEdges ChooseWorkArea(int monitorMode, int &monitorNum, const QList<TScreenDesc> &screens,
                      const std::optional<QRect> &primaryWorkArea, const TEdges &previous)
{
    if (monitorMode == 1) {
        if (screens.isEmpty())
            return previous;
        // The null rectangle takes the first monitor's geometry on the first union.
        QRect all;
        for (const TScreenDesc &s : screens)
            all = all.united(s.Geometry);
        return EdgesOf(all);
    }
    if (monitorMode != 0)
        return previous;
    if (monitorNum != 0) {
        // With two screens, monitor 3 resets the number to 0 and falls through to the primary work
        // area.
        if (monitorNum < 0 || monitorNum >= screens.size())
            monitorNum = 0;
        else
            return EdgesOf(screens.at(monitorNum).Geometry);
    }
    for (const TScreenDesc &s : screens) {
        if (!s.Primary)
            continue;
        // The desktop's work area spans every monitor; only its part on the primary one counts.
        if (primaryWorkArea && primaryWorkArea->isValid()) {
            const QRect part = primaryWorkArea->intersected(s.Geometry);
            if (part.isValid() && !part.isEmpty())
                return EdgesOf(part);
        }
        return EdgesOf(s.Available);
    }
    // No screen is marked primary.
    if (primaryWorkArea && primaryWorkArea->isValid())
        return EdgesOf(*primaryWorkArea);
    if (!screens.isEmpty())
        return EdgesOf(screens.first().Available);
    return previous;
}

TWModeResult WindowModeLayout(const TWModeInput &in)
{
    TWModeResult r;
    if (in.Width == 0)
        r.ContentWidth = in.MonitorWidth;
    else if (in.Width < 0)
        r.ContentWidth = Scaled(400, in.Dpi, in.AutoScale);
    else
        r.ContentWidth = Scaled(in.Width, in.Dpi, in.AutoScale);
    const int h = in.ContentHeight;
    r.LayoutLeft = in.Left;
    r.LayoutTop = in.Top;
    r.LayoutRight = in.Right;
    r.LayoutBottom = in.Bottom;
    // -1 on both opposite sides means no position was given, which centres as well.
    const bool centerH = in.CenterH || (r.LayoutLeft == -1 && r.LayoutRight == -1);
    const bool centerV = in.CenterV || (r.LayoutTop == -1 && r.LayoutBottom == -1);
    // Centred within the work area itself, so that a window on a second monitor is centred
    // on that monitor.
    if (centerV)
        r.LayoutTop = in.WorkArea.Top + std::abs(in.WorkArea.Height()) / 2 - h / 2;
    // With work area left 0 and width 1920, content 400 gets left 760.
    if (centerH) {
        r.LayoutLeft = in.WorkArea.Left + std::abs(in.WorkArea.Width()) / 2 - r.ContentWidth / 2;
    } else if (r.LayoutLeft < 0 && r.LayoutRight >= 0) {
        // With work area right 1920, content 400 and right 10, the left edge becomes 1510.
        r.LayoutLeft = in.WorkArea.Right - r.ContentWidth - r.LayoutRight;
        r.RightAnchored = true;
    }
    return r;
}

TFullScreenResult FullScreenLayout(const TEdges &workArea, int width, int height, int left, int top)
{
    TFullScreenResult r;
    const int waWidth = std::abs(workArea.Width());
    const int waHeight = std::abs(workArea.Height());
    // Without a width the content is 600 narrower than the area and keeps the given left.
    r.ContentWidth = waWidth - 600;
    r.ContentHeight = waHeight;
    if (width >= 0) {
        left = waWidth / 2 - width / 2;
        r.ContentWidth = width;
    }
    if (height >= 0) {
        top = waHeight / 2 - height / 2;
        r.ContentHeight = height;
    }
    r.LayoutLeft = left;
    r.LayoutTop = top;
    // The right-edge clamp comes last, so content wider than the area ends up against the right
    // edge, past the left one.
    if (r.LayoutLeft < workArea.Left)
        r.LayoutLeft = workArea.Left;
    if (r.LayoutLeft > workArea.Right - r.ContentWidth)
        r.LayoutLeft = workArea.Right - r.ContentWidth;
    if (r.LayoutTop < workArea.Top)
        r.LayoutTop = workArea.Top;
    if (r.LayoutTop > workArea.Bottom - r.ContentHeight)
        r.LayoutTop = workArea.Bottom - r.ContentHeight;
    return r;
}

QPoint FramePosition(const TWModeResult &layout, int frameExtraWidth)
{
    return QPoint(layout.RightAnchored ? layout.LayoutLeft - frameExtraWidth : layout.LayoutLeft, layout.LayoutTop);
}

std::optional<int> TopAfterHeightChange(const TEdges &workArea, bool centerV, int layoutTop, int layoutBottom,
                                        int clientHeight, int h)
{
    std::optional<int> top;
    if (centerV)
        top = workArea.Top + workArea.Height() / 2 - h / 2;
    // A bottom-anchored window that would run past the work area is pulled up, and this wins over
    // centring: bottom 1040, top 900 and height 200 give 840.
    if (layoutBottom >= 0 && layoutTop + clientHeight > workArea.Bottom)
        top = workArea.Bottom - clientHeight;
    return top;
}
