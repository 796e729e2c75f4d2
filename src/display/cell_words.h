#pragma once
// Words a feature puts on a unit's cell about the station itself, not the panel: "golden check
// due", "GOLDEN OK", "GOLDEN FAIL CH7 +12 %", "contacts 48 200 / 50 000". Drawn on a coloured
// band across the middle of the cell, one or two lines, at the largest size that fits.
#include <QColor>
#include <QString>
#include <array>

#include "display/bar_geometry.h"
#include "engine/station_limits.h"

class QPainter;

namespace display {

struct CellWord {
    QString text;  // empty: nothing on this cell; a '\n' starts a second line
    QColor fill;   // the band's colour (the text is white or black, whichever reads better)
    bool operator==(const CellWord&) const = default;
};

struct CellWords {
    std::array<std::array<CellWord, engine::kMaxGridRows>, engine::kMaxGridCols> cells{};  // [col][row]
    bool Empty() const;
    bool operator==(const CellWords&) const = default;
};

// The band a cell's words take: across the middle of the cell, a third of its height but at
// most 64 pixels, inside the grid lines.
Rect WordBand(const FrameLayout& layout, int row, int col);

void PaintCellWords(QPainter& painter, const FrameLayout& layout, const CellWords& words);

}  // namespace display
