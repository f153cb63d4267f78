#pragma once

#include <QList>
#include <QRect>

#include <optional>

// The window's placement rules, free of any window system so that they run against made-up
// screens. Rectangles are in virtual-desktop pixels; QRect::right() is inclusive, so the
// exclusive edges the rules speak of are taken as x() + width() and y() + height().

struct TScreenDesc
{
    QRect Geometry;   // whole monitor
    QRect Available;  // its work area as the platform reports it
    bool Primary = false;
};

// Left/top/right/bottom with exclusive right and bottom edges.
struct TEdges
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TEdges &) const = default;
};
TEdges EdgesOf(const QRect &r);

// The area the window is laid out in, by "monitor-mode": 1 the whole virtual screen; 0 with a
// monitor number the whole of that monitor (a number past the last monitor becomes 0, written
// back to `monitorNum`); 0 with monitor 0 the primary work area (`primaryWorkArea`, or the
// primary screen's available area when that is not given); otherwise, or when nothing is
// known, `previous`.
TEdges ChooseWorkArea(int monitorMode, int &monitorNum, const QList<TScreenDesc> &screens,
                      const std::optional<QRect> &primaryWorkArea, const TEdges &previous);

// What the window-mode layout reads.
struct TWModeInput
{
    TEdges WorkArea;
    int MonitorWidth = 0;   // full width of the window's monitor ("width" 0)
    int Width = -1;         // "width" option
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    bool CenterH = false, CenterV = false;
    int ContentHeight = 0;  // total content height (CalculateTotalHeight)
    int Dpi = 96;           // for ScaleValue of the width
    bool AutoScale = false;
};

struct TWModeResult
{
    int ContentWidth = 0;
    int LayoutLeft = -1, LayoutTop = -1, LayoutRight = -1, LayoutBottom = -1;
    bool RightAnchored = false; // placed from the right edge: the frame goes inside the area
};

TWModeResult WindowModeLayout(const TWModeInput &in);

// The full-screen layout, used when the window's monitor reports no density.
struct TFullScreenResult
{
    int ContentWidth = 0;
    int ContentHeight = 0;
    int LayoutLeft = 0, LayoutTop = 0;
};
TFullScreenResult FullScreenLayout(const TEdges &workArea, int width, int height, int left, int top);

// The top-left of the window's frame for a layout: the frame's right edge stays where the
// client's would be for a window anchored on the right.
QPoint FramePosition(const TWModeResult &layout, int frameExtraWidth);

// The window top after the content height changed to `h` (nullopt: leave it).
std::optional<int> TopAfterHeightChange(const TEdges &workArea, bool centerV, int layoutTop, int layoutBottom,
                                        int clientHeight, int h);
