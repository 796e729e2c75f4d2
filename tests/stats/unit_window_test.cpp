// The rolling window's edges: filling, sliding, one-cycle windows, channel-count changes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "stats/station_statistics.h"
#include "stats/unit_window.h"

namespace {

std::array<std::uint16_t, 64> Cycle(std::uint16_t first, std::uint16_t second = 0) {
    std::array<std::uint16_t, 64> r{};
    r[0] = first;
    r[1] = second;
    return r;
}

TEST(UnitWindow, KeepsOnlyTheLastLengthCycles) {
    stats::UnitWindow w(3);
    // A spike, then three calm cycles: the spike leaves the window and the p-p with it.
    for (std::uint16_t v : {500, 100, 104, 102}) w.Push(Cycle(v), 0, 2);
    EXPECT_EQ(w.Filled(), 3);
    EXPECT_EQ(w.Cycles(), 4u);
    const stats::ChannelSums s = w.Sums(0);
    EXPECT_EQ(s.quietCount, 3);
    EXPECT_EQ(s.quietSum, 306);
    EXPECT_EQ(s.quietSumSq, 100u * 100 + 104u * 104 + 102u * 102);
    EXPECT_EQ(w.QuietPeakToPeak(0), 4);
    // Wrapping many times leaves exact sums.
    for (int i = 0; i < 1000; ++i) w.Push(Cycle(std::uint16_t(i % 7 + 1)), 0, 2);
    EXPECT_EQ(w.Sums(0).quietSum, 4 + 5 + 6);  // the last three read 4, 5 and 6
}

TEST(UnitWindow, TouchedReadingsLeaveTheirOwnSums) {
    stats::UnitWindow w(2);
    w.Push(Cycle(300, 10), 0b01, 2);  // channel 0 touched
    w.Push(Cycle(100, 10), 0, 2);
    EXPECT_EQ(w.Sums(0).touchedCount, 1);
    EXPECT_EQ(w.Sums(0).touchedSum, 300);
    EXPECT_EQ(w.Sums(1).touchedCount, 0);
    w.Push(Cycle(101, 10), 0, 2);  // the touched cycle slides out
    EXPECT_EQ(w.Sums(0).touchedCount, 0);
    EXPECT_EQ(w.Sums(0).touchedSum, 0);
    EXPECT_EQ(w.Sums(0).quietCount, 2);
    EXPECT_EQ(w.QuietPeakToPeak(0), 1);
}

TEST(UnitWindow, EdgeLengthsAndCounts) {
    stats::UnitWindow one(0);  // clamped to one cycle
    EXPECT_EQ(one.Length(), 1);
    one.Push(Cycle(7), 0, 1);
    one.Push(Cycle(9), 0, 1);
    EXPECT_EQ(one.Sums(0).quietSum, 9);
    EXPECT_EQ(one.QuietPeakToPeak(0), 0);
    EXPECT_EQ(stats::UnitWindow(1 << 30).Length(), stats::kMaxWindowLength);

    stats::UnitWindow w(10);
    EXPECT_FALSE(w.QuietPeakToPeak(0));  // no readings yet
    w.Push(Cycle(5, 6), 0, 2);
    w.Push(Cycle(5, 6), 0, 1);  // another channel count: the window starts afresh
    EXPECT_EQ(w.Filled(), 1);
    EXPECT_EQ(w.Sums(1).quietCount, 0);  // beyond the count: empty
    w.Push(Cycle(5), ~std::uint64_t{0}, 500);  // count clamped to 64, every channel touched
    EXPECT_EQ(w.ChannelCount(), 64);
    EXPECT_EQ(w.Sums(63).touchedCount, 1);
    EXPECT_EQ(w.Sums(64).quietCount + w.Sums(-1).quietCount, 0);
}

TEST(StationStatistics, WindowsPerPositionAndNewLengthStartsAfresh) {
    stats::StationStatistics station(4);
    stats::FiledReadings filed;
    filed.col = 2;
    filed.row = 1;
    filed.count = 2;
    filed.readings = Cycle(11, 12);
    station.Add(filed);
    ASSERT_NE(station.Unit(2, 1), nullptr);
    EXPECT_EQ(station.Unit(2, 1)->Length(), 4);
    EXPECT_EQ(station.Unit(1, 2), nullptr);
    filed.col = 99;  // outside what the state holds: ignored
    station.Add(filed);
    EXPECT_EQ(station.Unit(99, 1), nullptr);
    station.SetWindowLength(50);
    EXPECT_EQ(station.Unit(2, 1), nullptr);
}

}  // namespace
