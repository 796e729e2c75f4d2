/*
 * Keeps one rolling window per grid position. A window is created on the first filing at its
 * position and is discarded when the window length changes.
 */
#include "stats/station_statistics.h"

namespace stats {

namespace {
bool Inside(int col, int row) {
    return col >= 0 && row >= 0 && col < engine::kMaxGridCols && row < engine::kMaxGridRows;
}
}  // namespace

StationStatistics::StationStatistics(int windowLength) : length_(ClampWindowLength(windowLength)) {}

void StationStatistics::SetWindowLength(int length) {
    length_ = ClampWindowLength(length);
    // Windows are dropped, not resized. Each one is created again at the new length on its next
    // filing.
    for (auto& column : units_)
        for (auto& unit : column) unit.reset();
}

void StationStatistics::Add(const FiledReadings& filed) {
    // A position outside the grid bounds is ignored, so units_ is never indexed out of range.
    if (!Inside(filed.col, filed.row)) return;
    auto& unit = units_[filed.col][filed.row];
    if (!unit) unit = std::make_unique<UnitWindow>(length_);
    unit->Push(filed.readings, filed.touched, filed.count);
}

const UnitWindow* StationStatistics::Unit(int col, int row) const {
    return Inside(col, row) ? units_[col][row].get() : nullptr;
}

}  // namespace stats
