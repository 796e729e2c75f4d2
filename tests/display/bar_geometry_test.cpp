// The numbers of a frame worked out by hand for one layout, the guards on degenerate layouts,
// the hit test and the double-click mode cycle.
#include "display/bar_geometry.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "display/frame_data.h"
#include "station_fixture.h"

namespace {

using display::FrameLayout;
using display::Point;
using display::Rect;
using display::UnitLayout;

// One unit in a 401 x 401 window: cells 400 x 400, 8 slots of 50, bar area 324 from row 3,
// view range 0..1000 (0.324 pixels per count).
UnitLayout Unit(bool showVerdict, double viewMin = 0, double viewMax = 1000) {
    return UnitLayout::Make(FrameLayout::Make(401, 401, 1, 1, showVerdict), 0, 0, 8, viewMin,
                            viewMax);
}

TEST(BarGeometry, MatchesHandWorkedNumbers) {
    const UnitLayout u = Unit(true);
    EXPECT_EQ(u.top0, 3);
    EXPECT_EQ(u.bb, 327);
    EXPECT_EQ(u.SlotLeft(1), 53);
    EXPECT_EQ(u.SlotRight(1), 98);
    EXPECT_EQ(u.ZoneAbove(1, 750), (Rect{53, 3, 98, 84}));
    EXPECT_EQ(u.ZoneBelow(1, 250), (Rect{53, 246, 98, 327}));
    EXPECT_EQ(u.ZoneBetween(1, 750, 250), (Rect{53, 84, 98, 246}));
    EXPECT_EQ(u.Bar(1, 500), (Rect{62, 165, 88, 327}));
    EXPECT_EQ(u.BaselineMark(1, 500), (Rect{53, 163, 98, 165}));
    EXPECT_EQ(u.StripBox(1), (Rect{53, 332, 98, 347}));
    EXPECT_EQ(u.StripFont(), (display::FontSize{19, 12}));
    EXPECT_EQ(u.LabelFont(1), (display::FontSize{33, 8}));
    EXPECT_EQ(u.ReadingLabel(1), (Point{59, 326}));
    EXPECT_EQ(u.DifferenceLabel(1), (Point{92, 4}));
    EXPECT_EQ(u.VerdictFill(), (Rect{4, 352, 397, 397}));
    EXPECT_EQ(u.VerdictText(), (Point{110, 351}));
    EXPECT_EQ(u.VerdictFont(), (display::FontSize{49, 30}));
    EXPECT_EQ(u.LogoRect(), (Rect{7, 355, 106, 390}));
    EXPECT_EQ(u.CorrelationAnchor(), (Point{3, 30}));

    // The settings preview (no verdict): e = 50 lower for bars, the lower zone, hidden columns,
    // reading labels and the number strip.
    const UnitLayout p = Unit(false);
    EXPECT_EQ(p.Bar(1, 500), (Rect{62, 165, 88, 377}));
    EXPECT_EQ(p.HiddenColumn(1), (Rect{53, 3, 98, 377}));
    EXPECT_EQ(p.ZoneBelow(1, 250).bottom, 377);
    EXPECT_EQ(p.ReadingLabel(1), (Point{59, 376}));
    EXPECT_EQ(p.StripBox(1), (Rect{53, 382, 98, 397}));

    const FrameLayout screen = FrameLayout::Make(1920, 1080, 2, 2, true);
    EXPECT_EQ(screen.OverlayFont(), (display::FontSize{216, 213}));
    EXPECT_EQ(screen.OverlayAnchor(), (Point{406, 378}));
    // Grid lines at every cell edge, the last one on the window's last row and column.
    EXPECT_EQ(screen.HorizontalLines(), (std::vector<int>{0, 539, 1079}));
    EXPECT_EQ(FrameLayout::Make(1920, 1080, 2, 4, true).VerticalLines(),
              (std::vector<int>{0, 479, 959, 1439, 1919}));
}

TEST(BarGeometry, DegenerateLayoutsStayBounded) {
    struct Case {
        double viewMin, viewMax, value, level;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {0, 1000, 1000, 0},   {0, 1000, 5000, 0},    // at and above the top of the range
        {0, 1000, 0, 324},    {100, 1000, 0, 324},   // at and below the bottom
        {0, 1000, 250, 243},                         // inside
        {500, 500, 600, 0},   {500, 500, 500, 324},  // zero-width range: above it, at it
        {500, 500, 0, 324},                          // ... and below it
        {1000, 0, 250, 81},   {1000, 0, 5000, 324},  // reversed range: inverted, clamped
    };
    // clang-format on
    for (const Case& c : cases) {
        const UnitLayout u = Unit(true, c.viewMin, c.viewMax);
        EXPECT_DOUBLE_EQ(u.Level(c.value), c.level)
            << c.viewMin << ".." << c.viewMax << " @ " << c.value;
        // Every rectangle of the slot stays in the unit's 400 x 400 cell.
        for (const Rect& r : {u.Bar(7, static_cast<std::uint16_t>(c.value)), u.ZoneAbove(7, 0),
                              u.ZoneBelow(7, 65535), u.ZoneBetween(7, 0, 65535)})
            if (!r.Empty()) {
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 400 && r.bottom <= 400);
            }
    }
    // A cell too small for a bar area (negative span) keeps every level at 0.
    const UnitLayout tiny = UnitLayout::Make(FrameLayout::Make(9, 6, 1, 1, true), 0, 0, 8, 0, 1000);
    EXPECT_LT(tiny.barSpan, 0);
    EXPECT_EQ(tiny.Level(0), 0);
    EXPECT_TRUE(tiny.Bar(0, 500).Empty());

    // No units: only the lines along the top and left edges. A one-pixel-high window has a
    // step of 0: one line, not an endless loop.
    EXPECT_EQ(FrameLayout::Make(1920, 1080, 0, 0, true).HorizontalLines(), (std::vector<int>{0}));
    EXPECT_EQ(FrameLayout::Make(1920, 1080, 0, 0, true).VerticalLines(), (std::vector<int>{0}));
    EXPECT_EQ(FrameLayout::Make(100, 1, 4, 4, true).HorizontalLines(), (std::vector<int>{0}));
    EXPECT_TRUE(FrameLayout::Make(0, 0, 2, 2, true).VerticalLines().empty());
}

TEST(HitTest, FindsUnitAndSlotUnderThePointer) {
    struct Case {
        int mx, my, channels, previousSlot;
        int row, col, slot;
    };
    // 2 x 2 units in 801 x 801: cells of 400, 8 slots of 50 (slot k spans k*50+2 < x < k*50+49).
    const std::vector<Case> cases = {
        {75, 10, 8, 0, 0, 0, 1},  {400 + 375, 450, 8, 0, 1, 1, 7},
        {50, 10, 8, 3, 0, 0, 3},   // on the gap between slots 0 and 1: previous slot kept
        {70, 10, 0, 0, 0, 0, 5},   // no channel count: 32 slots of 12.5
        {75, 10, 1, 0, 0, 0, 0},   // one channel: one slot over the whole cell
        {800, 10, 8, 4, 0, 2, 4},  // the last pixel column lies one column past the grid
    };
    for (const Case& c : cases) {
        engine::StationData d = display_test::Station(2, 2, c.channels);
        d.display.selectedSlot = c.previousSlot;
        display::HitTest(d, {801, 801, c.mx, c.my});
        EXPECT_EQ(std::tie(d.display.selectedRow, d.display.selectedCol, d.display.selectedSlot),
                  std::tie(c.row, c.col, c.slot))
            << "at " << c.mx << "," << c.my;
    }
    // An empty grid divides by nothing: selection at the origin, no crash.
    engine::StationData empty = display_test::Station(0, 0);
    display::HitTest(empty, {801, 801, 300, 300});
    EXPECT_EQ(empty.display.selectedCol, 0);
}

TEST(DoubleClick, StepsTheModeOfTheSelectedChannel) {
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> steps = {
        {0, 1}, {1, 2}, {2, 4}, {4, 8}, {8, 0}, {3, 3}, {255, 255}};
    for (auto [from, to] : steps) {
        engine::StationData d = display_test::Station(2, 2);
        d.records[1][1].CHANNELORDER[2] = 5;  // slot 2 shows channel 5
        d.records[1][1].MASK[5] = from;
        d.display.selectedRow = 1, d.display.selectedCol = 1, d.display.selectedSlot = 2;
        EXPECT_EQ(display::CycleSelectedChannelMode(d), from != to);
        EXPECT_EQ(d.records[1][1].MASK[5], to) << int{from};
        EXPECT_EQ(d.records[1][1].MASK[2], 0);
    }
    // Selections that name no channel change nothing.
    engine::StationData d = display_test::Station(2, 2);
    d.records[0][0].CHANNELORDER[1] = 200;
    d.display.selectedSlot = 1;
    EXPECT_FALSE(display::CycleSelectedChannelMode(d));
    d.display.selectedSlot = 64;
    EXPECT_FALSE(display::CycleSelectedChannelMode(d));
    d.display.selectedSlot = 0, d.display.selectedCol = 2;  // past the grid
    EXPECT_FALSE(display::CycleSelectedChannelMode(d));
    engine::StationData untouched = display_test::Station(2, 2);
    untouched.records[0][0].CHANNELORDER[1] = 200;
    EXPECT_EQ(d.records[0][0].MASK, untouched.records[0][0].MASK);
}

}  // namespace
