/*
 * Tests for the pure functions that place the window. ChooseWorkArea picks a work area from a
 * monitor mode, a monitor number, the screen list and an optional window-manager area.
 * WindowModeLayout turns the width and edge options into a content width and position inside that
 * area. FramePosition, TopAfterHeightChange and FullScreenLayout handle the follow-up steps. Each
 * is fed plain values and compared against hand-worked coordinates; areas are left, top, right,
 * bottom edges.
 */
#include "display/WindowGeometry.h"

#include <gtest/gtest.h>

namespace {

// Two monitors side by side; the primary one has a 30-pixel panel at the top.
const QList<TScreenDesc> TwoScreens{
    {QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050), true},
    {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024), false},
};

TEST(WorkArea, ChosenByMonitorModeAndNumber)
{
    const TEdges previous{1, 2, 3, 4};
    struct Case
    {
        const char *name;
        int mode;
        int num;
        std::optional<QRect> x11;
        TEdges expected;
        int numAfter;
    };
    // Mode 1 takes the union of all monitors (0..3200 wide, 1080 high); mode 0 takes monitor num.
    // A number past the last monitor falls back to the primary's work area and is reset to 0.
    const Case cases[] = {
        {"virtual screen", 1, 0, std::nullopt, {0, 0, 3200, 1080}, 0},
        {"second monitor, whole", 0, 1, std::nullopt, {1920, 0, 3200, 1024}, 1},
        {"monitor past the last becomes the primary work area", 0, 5, std::nullopt, {0, 30, 1920, 1080}, 0},
        {"primary work area from the window manager wins", 0, 0, QRect(0, 0, 1920, 1040), {0, 0, 1920, 1040}, 0},
        {"a work area spanning both monitors is cut to the primary", 0, 0, QRect(0, 0, 3200, 1040),
         {0, 0, 1920, 1040}, 0},
        {"primary work area from the screen", 0, 0, std::nullopt, {0, 30, 1920, 1080}, 0},
        {"unknown mode keeps the previous area", 3, 0, std::nullopt, previous, 0},
    };
    for (const Case &c : cases) {
        int num = c.num;
        EXPECT_EQ(ChooseWorkArea(c.mode, num, TwoScreens, c.x11, previous), c.expected) << c.name;
        EXPECT_EQ(num, c.numAfter) << c.name;
    }
    int num = 0;
    // With no screens at all, even mode 0 returns the previous area.
    EXPECT_EQ(ChooseWorkArea(0, num, {}, std::nullopt, previous), previous) << "no screens at all";
}

TEST(WindowModeLayout, PlacesTheWindowByTheEdgeOptions)
{
    const TEdges wa{0, 30, 1920, 1080};
    struct Case
    {
        const char *name;
        int width, left, top, right, bottom;
        bool autoScale;
        int dpi;
        int contentWidth, layoutLeft, layoutTop;
        bool rightAnchored;
    };
    const Case cases[] = {
        // Centred both ways within the area, including its top edge.
        {"all edges -1: centred", 400, -1, -1, -1, -1, false, 96, 400, 760, 30 + 525 - 50, false},
        {"left -1, right 20: right-anchored", 300, -1, 0, 20, -1, false, 96, 300, 1920 - 300 - 20, 0, true},
        {"explicit left and top kept", 300, 10, 40, -1, -1, false, 96, 300, 10, 40, false},
        {"width 0: as wide as the monitor", 0, 0, 0, -1, -1, false, 96, 2560, 0, 0, false},
        {"negative width: 400", -5, 0, 0, -1, -1, false, 144, 400, 0, 0, false},
        {"negative width: 400 scaled", -5, 0, 0, -1, -1, true, 144, 600, 0, 0, false},
        {"width scaled at 120 dpi", 340, 0, 0, -1, -1, true, 120, 425, 0, 0, false},
        // The right anchor uses the width the window will have, not the one it has now.
        {"right-anchored with scaling", 300, -1, 0, 0, -1, true, 192, 600, 1920 - 600, 0, true},
    };
    for (const Case &c : cases) {
        TWModeInput in;
        in.WorkArea = wa;
        in.MonitorWidth = 2560;
        in.Width = c.width;
        in.Left = c.left;
        in.Top = c.top;
        in.Right = c.right;
        in.Bottom = c.bottom;
        in.ContentHeight = 100;
        in.AutoScale = c.autoScale;
        in.Dpi = c.dpi;
        const TWModeResult r = WindowModeLayout(in);
        EXPECT_EQ(r.ContentWidth, c.contentWidth) << c.name;
        EXPECT_EQ(r.LayoutLeft, c.layoutLeft) << c.name;
        EXPECT_EQ(r.LayoutTop, c.layoutTop) << c.name;
        EXPECT_EQ(r.RightAnchored, c.rightAnchored) << c.name;
    }
}

TEST(WindowModeLayout, CentresOnTheChosenMonitor)
{
    TWModeInput in;
    in.WorkArea = TEdges{1920, 0, 3200, 1024};
    in.Width = 400;
    in.ContentHeight = 200;
    const TWModeResult r = WindowModeLayout(in);
    // Centred on the second monitor: 1920 + (1280 - 400) / 2 = 2360.
    EXPECT_EQ(r.LayoutLeft, 1920 + 640 - 200);
    // (1024 - 200) / 2 = 412.
    EXPECT_EQ(r.LayoutTop, 512 - 100);
}

TEST(WindowModeLayout, CentreOptionsOverrideEdges)
{
    TWModeInput in;
    in.WorkArea = TEdges{0, 0, 1000, 800};
    in.Width = 200;
    in.Left = 5;
    in.Top = 5;
    in.CenterH = true;
    in.ContentHeight = 100;
    TWModeResult r = WindowModeLayout(in);
    // CenterH overrides left 5: (1000 - 200) / 2 = 400, while top stays 5.
    EXPECT_EQ(r.LayoutLeft, 400);
    EXPECT_EQ(r.LayoutTop, 5);
    in.CenterH = false;
    in.CenterV = true;
    r = WindowModeLayout(in);
    EXPECT_EQ(r.LayoutLeft, 5);
    // CenterV gives (800 - 100) / 2 = 350 and restores the explicit left of 5.
    EXPECT_EQ(r.LayoutTop, 350);
}

TEST(FramePosition, RightAnchoredFrameStaysInsideTheArea)
{
    TWModeResult right{300, 1600, 0, 20, -1, true};
    // A right-anchored window moves left by the frame width, 1600 - 8 = 1592, so the frame does
    // not cross the area's edge. Otherwise the position is kept.
    EXPECT_EQ(FramePosition(right, 8), QPoint(1592, 0));
    TWModeResult left{300, 0, 0, -1, -1, false};
    EXPECT_EQ(FramePosition(left, 8), QPoint(0, 0));
}

TEST(HeightFollowUp, RecentresOrKeepsTheBottomInside)
{
    const TEdges wa{0, 0, 1000, 800};
    // Centred vertically: (800 - 300) / 2 = 250.
    EXPECT_EQ(TopAfterHeightChange(wa, true, 350, -1, 300, 300), 250);
    // A bottom at 700 + 300 = 1000 is past 800, so the top moves up to 800 - 300 = 500. Returning
    // nullopt means the top stays as it is.
    EXPECT_EQ(TopAfterHeightChange(wa, false, 700, 0, 300, 300), 500) << "bottom-anchored and past the edge";
    EXPECT_EQ(TopAfterHeightChange(wa, false, 100, 0, 300, 300), std::nullopt) << "still inside";
    EXPECT_EQ(TopAfterHeightChange(wa, false, 700, -1, 300, 300), std::nullopt) << "not bottom-anchored";
}

TEST(FullScreenLayout, CentresGivenSizesAndClampsToTheArea)
{
    const TEdges wa{0, 0, 1600, 900};
    TFullScreenResult r = FullScreenLayout(wa, 400, 300, -1, -1);
    EXPECT_EQ(r.ContentWidth, 400);
    EXPECT_EQ(r.ContentHeight, 300);
    // (1600 - 400) / 2 = 600 and (900 - 300) / 2 = 300.
    EXPECT_EQ(r.LayoutLeft, 600);
    EXPECT_EQ(r.LayoutTop, 300);
    r = FullScreenLayout(wa, -1, -1, 5000, -50);
    EXPECT_EQ(r.ContentWidth, 1000);
    EXPECT_EQ(r.ContentHeight, 900);
    // A left of 5000 is clamped so the 1000-wide content ends at 1600, giving 600. A negative top
    // is clamped to 0.
    EXPECT_EQ(r.LayoutLeft, 600) << "clamped to the right";
    EXPECT_EQ(r.LayoutTop, 0) << "clamped to the top";
}

} // namespace
