#pragma once
// Units and stations shared by the evaluation tests.
#include <cstdint>

#include <gtest/gtest.h>

#include "display/evaluation.h"

namespace display_test {

inline engine::StationData Station(int rows, int cols) {
    engine::StationData station;
    EXPECT_TRUE(station.SetGrid(rows, cols));
    return station;
}

// A unit whose MODE_BOTH channels 0..count-1 read 1000 between limits 500..1500; the slots above
// keep the defaults (MODE_BOTH, limits 0/0, reading 0), which pass as well. Its readings are
// fresh, as after the measurement filed them.
inline engine::UnitChannelRecord PassingUnit(int count) {
    engine::UnitChannelRecord unit;
    unit.channelCount = static_cast<std::uint8_t>(count);
    unit.freshReadings = true;
    for (int k = 0; k < count; ++k) {
        unit.THRESHOLD_HIGH[k] = 1500;
        unit.THRESHOLD_LOW[k] = 500;
        unit.readings[k] = 1000;
    }
    return unit;
}

}  // namespace display_test
