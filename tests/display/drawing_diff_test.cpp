// Changed areas between two drawings of one unit, and the tile grid that gathers them.
#include "display/drawing_diff.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using display::DamageTiles;
using display::PartedOps;
using display::Rect;

// The pixels the rectangles cover, each counted once.
std::set<std::pair<int, int>> Pixels(const std::vector<Rect>& rects) {
    std::set<std::pair<int, int>> pixels;
    for (const Rect& r : rects)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) pixels.insert({x, y});
    return pixels;
}

TEST(DamageTiles, CoverWholeTilesOfEveryAreaClippedToThePicture) {
    DamageTiles tiles(50, 40, 16);
    EXPECT_TRUE(tiles.Rects().empty());
    tiles.Add({3, 3, 5, 5});        // tile (0, 0)
    tiles.Add({20, 20, 40, 22});    // tiles (1, 1) and (2, 1)
    tiles.Add({45, 35, 90, 90});    // tiles (2, 2) and (3, 2), cut at the picture's edge
    tiles.Add({-20, -20, -1, -1});  // outside: nothing
    const std::vector<Rect> rects = tiles.Rects();
    std::vector<Rect> expected = {{0, 0, 16, 16}, {16, 16, 48, 32}, {32, 32, 50, 40}};
    EXPECT_EQ(Pixels(rects), Pixels(expected));
    size_t area = 0;
    for (const Rect& r : rects) area += (r.right - r.left) * (r.bottom - r.top);
    EXPECT_EQ(area, Pixels(rects).size());  // no pixel twice

    // A column of marked tiles comes back as one rectangle.
    DamageTiles column(64, 64, 16);
    column.Add({17, 1, 20, 63});
    EXPECT_EQ(column.Rects(), (std::vector<Rect>{{16, 0, 32, 64}}));
}

PartedOps Drawing(std::vector<std::pair<std::uint16_t, display::SpanOp>> parts) {
    PartedOps d;
    for (const auto& [part, op] : parts) {
        d.ops.push_back(op);
        d.EndPart(part);
    }
    return d;
}

TEST(ChangedAreas, OnlyWhatDrawsDifferently) {
    using display::FillOp;
    const display::Rgb blue = display::MakeRgb(0, 0, 255), red = display::MakeRgb(255, 0, 0);
    const PartedOps before = Drawing({{0, FillOp({10, 50, 15, 100}, blue)},
                                      {0x100, FillOp({10, 70, 15, 71}, red)},
                                      {0x200, FillOp({30, 0, 40, 10}, red)}});
    std::vector<Rect> out;
    display::AddChangedAreas(before, before, out);
    EXPECT_TRUE(out.empty());

    // The bar grew by five rows, the mark stayed, the third part is gone and a fourth is new.
    const PartedOps after = Drawing({{0, FillOp({10, 45, 15, 100}, blue)},
                                     {0x100, FillOp({10, 70, 15, 71}, red)},
                                     {0x300, FillOp({60, 0, 70, 10}, red)}});
    display::AddChangedAreas(before, after, out);
    EXPECT_EQ(Pixels(out), Pixels({{10, 45, 15, 50}, {30, 0, 40, 10}, {60, 0, 70, 10}}));

    // A bar that changed colour changes every pixel it covers.
    out.clear();
    const PartedOps recoloured = Drawing({{0, FillOp({10, 50, 15, 100}, red)},
                                          {0x100, FillOp({10, 70, 15, 71}, red)},
                                          {0x200, FillOp({30, 0, 40, 10}, red)}});
    display::AddChangedAreas(before, recoloured, out);
    EXPECT_EQ(Pixels(out), Pixels({{10, 50, 15, 100}}));
}

}  // namespace
