#pragma once
// The station the display tests judge and lay out (no Qt: the bar geometry tests use it too).
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/station_state.h"

namespace display_test {

// A grid of units with `count` channels each: limits 250..750 on a view range of 0..1000,
// baseline 500, readings 500 (all pass), filed as fresh readings.
inline engine::StationData Station(int rows, int cols, int count = 8) {
    engine::StationData d;
    EXPECT_TRUE(d.SetGrid(rows, cols));
    for (int col = 0; col < cols; ++col)
        for (int row = 0; row < rows; ++row) {
            engine::UnitChannelRecord& u = d.records[col][row];
            u.channelCount = static_cast<std::uint8_t>(count);
            u.VIEWDATARANGE_MIN = 0;
            u.VIEWDATARANGE_MAX = 1000;
            u.THRESHOLD_HIGH.fill(750);
            u.THRESHOLD_LOW.fill(250);
            u.REFERENCE.fill(500);
            u.readings.fill(500);
            u.freshReadings = true;
        }
    return d;
}

}  // namespace display_test
