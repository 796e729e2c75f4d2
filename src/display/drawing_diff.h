#pragma once
// Where two drawings of the same unit can give different pixels, and the damaged areas of a
// frame gathered on a coarse grid. A unit's drawings come in parts (its bars, marks, labels,
// boxes, similarity and verdict, each per slot) numbered in the order they are drawn.
#include <cstdint>
#include <vector>

#include "display/bar_geometry.h"
#include "display/raster.h"

namespace display {

// A unit's drawings in the repaint's order with, for each, the number of the part that drew
// it; the numbers never decrease along the list.
struct PartedOps {
    std::vector<SpanOp> ops;
    std::vector<std::uint16_t> parts;
    // Numbers the drawings appended since the last call as `part`.
    void EndPart(std::uint16_t part) { parts.resize(ops.size(), part); }
    void Clear() {
        ops.clear();
        parts.clear();
    }
};

// Appends to `out` the rectangles outside which drawing `before` and drawing `after` over the
// same picture gives the same pixels. Drawings of one part are paired in order; a solid bar
// that only grew or shrank adds just the rows between its old and new ends.
void AddChangedAreas(const PartedOps& before, const PartedOps& after, std::vector<Rect>& out);

// Damaged areas of a width x height picture, each widened to whole tiles so a few rectangles
// stand for many small changes.
class DamageTiles {
public:
    DamageTiles(int width, int height, int tile = 16);
    void Add(const Rect& r);
    // The marked tiles as rectangles (runs of a tile row, joined down the rows while they stay
    // the same), clipped to the picture.
    std::vector<Rect> Rects() const;

private:
    int width_, height_, tile_, columns_, rows_;
    std::vector<std::uint8_t> marked_;
};

}  // namespace display
