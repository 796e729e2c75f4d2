#pragma once
// What the bar graph shows of barcode scans, from plain inputs: the serial of the part at each
// position, written whole across the top of its cell in letters readable from two metres; the
// position the next scan goes to, framed; and the positions whose parts were just recorded,
// covered by a "recorded" cue for about a second.
#include <QString>
#include <array>
#include <bitset>

#include "display/bar_geometry.h"
#include "engine/station_limits.h"

class QPainter;

namespace display {

struct ScanMarks {
    std::array<std::array<QString, engine::kMaxGridRows>, engine::kMaxGridCols> serials{};  // [col][row]
    int nextRow = -1, nextCol = -1;  // where the next scan goes; -1: nowhere shown
    std::bitset<engine::kMaxGridCols * engine::kMaxGridRows> recorded;  // [col * rows + row]
    QString nextWord, recordedWord;  // "next scan", "recorded" in the station's language

    static std::size_t Index(int col, int row) {
        return static_cast<std::size_t>(col * engine::kMaxGridRows + row);
    }
    bool Empty() const;
    bool operator==(const ScanMarks&) const = default;
};

// The band across the top of a unit's cell that holds its serial: a third of the cell, at most
// 40 pixels, inside the grid lines.
Rect SerialBand(const FrameLayout& layout, int row, int col);

// Draws the marks of the grid's positions over a frame painted at layout's size.
void PaintScanMarks(QPainter& painter, const FrameLayout& layout, const ScanMarks& marks);

}  // namespace display
