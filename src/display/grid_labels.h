#pragma once
// Row and column numbers at the grid's edges, counted from 0 as every text of the station
// counts them ("R1" beside the second row, "C2" over the third column), and the frame of the
// channel chosen from the keyboard.
#include "display/bar_geometry.h"

class QPainter;

namespace display {

// The tags: "R<row>" at the left edge of the row's first cell, half-way down; "C<col>" at the
// top right of the column's first cell. Empty for a grid of one unit, which needs no numbers.
Rect RowLabel(const FrameLayout& layout, int row);
Rect ColumnLabel(const FrameLayout& layout, int col);

void PaintGridLabels(QPainter& painter, const FrameLayout& layout);

// A frame around display slot `slot` of unit (row, col) divided into `slots` slots.
void PaintSlotFrame(QPainter& painter, const FrameLayout& layout, int row, int col, int slot, int slotCount);

}  // namespace display
