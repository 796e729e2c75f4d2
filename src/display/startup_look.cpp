/*
 * Draws the placeholder of a unit awaiting set-up: the grey interior of its grid cell and, outside
 * preview, its verdict box framed in the grid pen on white.
 */
#include "display/startup_look.h"

#include "display/bar_colours.h"

namespace display {

Rect CellInterior(const FrameLayout& layout, int row, int col) {
    // One pixel in from the left and top grid lines; the far edges never pass the layout's right
    // and bottom.
    return {Trunc(layout.CellX(col)) + 1, Trunc(layout.CellY(row)) + 1,
            std::min(Trunc(layout.CellX(col + 1)), layout.right),
            std::min(Trunc(layout.CellY(row + 1)), layout.bottom)};
}

void DrawPendingUnit(const Canvas& canvas, const FrameLayout& layout, const UnitLayout& u, int row,
                     int col) {
    FillRect(canvas, CellInterior(layout, row, col), kPendingCell);
    if (!layout.preview) FrameRect(canvas, u.VerdictFrame(), colours::kGridPen, colours::kWhite);
}

}  // namespace display
