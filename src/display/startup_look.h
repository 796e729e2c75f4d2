#pragma once
// The look of a unit whose set-up has not been loaded yet (the bring-up reads the units one
// after another, up to seconds at 8 x 8): an empty grey cell with only its verdict box, which
// says WAIT. Bars, channel numbers and a similarity drawn from a record that holds nothing yet
// would only alarm the operator.
#include "display/bar_geometry.h"
#include "display/raster.h"
#include "engine/unit_channel_record.h"

namespace display {

inline constexpr Rgb kPendingCell = MakeRgb(228, 228, 232);

inline bool AwaitsSetup(const engine::UnitChannelRecord& unit) {
    return unit.setupPending;
}

// The cell's pixels inside the grid lines.
Rect CellInterior(const FrameLayout& layout, int row, int col);

// The unit's part of the cached layer: the grey cell and its verdict box's frame.
void DrawPendingUnit(const Canvas& canvas, const FrameLayout& layout, const UnitLayout& u, int row,
                     int col);

}  // namespace display
