#pragma once
// Notices every change of what judges a unit (baseline, limits, channel modes, order, similarity
// settings, channel count) between two judging passes, whatever made it: a settings dialog, One
// Key Setting, a double-click on a bar, a configuration file loaded and reloaded. A position is
// looked at only in passes where its unit has fresh readings (its set-up is loaded); the first
// look after start-up or a layout change only learns the set-up.
#include <array>
#include <optional>
#include <vector>

#include "display/frame_data.h"
#include "records/test_record.h"

namespace records {

class SetupWatch {
public:
    // Entries carry unit, what, before and after; the caller adds id, time, station, operator.
    std::vector<ChangeEntry> Observe(const display::FrameData& frame);

private:
    struct Setup {
        engine::ChannelValues baseline, high, low;
        engine::ChannelBytes modes, order;
        std::uint8_t pearsonEnabled = 0;
        double pearsonThreshold = 0;
        std::uint8_t channels = 0;
    };
    std::array<std::array<std::optional<Setup>, engine::kMaxGridRows>, engine::kMaxGridCols> seen_{};
    int rows_ = 0, cols_ = 0;
};

}  // namespace records
