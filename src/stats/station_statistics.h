#pragma once
// The rolling windows of every display position, fed with filed readings.
#include <array>
#include <memory>

#include "engine/station_limits.h"
#include "stats/readings_inbox.h"
#include "stats/unit_window.h"

namespace stats {

class StationStatistics {
public:
    explicit StationStatistics(int windowLength = kDefaultWindowLength);

    // Every window starts afresh with the new length (clamped to 1..kMaxWindowLength).
    void SetWindowLength(int length);
    int WindowLength() const { return length_; }

    // Adds one filing to its position's window; positions outside the state are ignored.
    void Add(const FiledReadings& filed);
    // The window of a position; nullptr before its first filing or outside the state.
    const UnitWindow* Unit(int col, int row) const;

private:
    int length_;
    std::array<std::array<std::unique_ptr<UnitWindow>, engine::kMaxGridRows>, engine::kMaxGridCols> units_;
};

}  // namespace stats
