// The station state: defaults, bounds and safe sharing between threads.
#include <gtest/gtest.h>

#include <thread>

#include "engine/station_state.h"

namespace {

using engine::StationState;

// Record(3, 3) exists outside the default 2 by 2 grid, because records are bounded by their
// storage and not by the grid.
TEST(StationState, DefaultsAreTheDocumentedOnes) {
    StationState state;
    const auto d = state.Snapshot();
    EXPECT_EQ(d.GUIROW, 2);
    EXPECT_EQ(d.GUICOL, 2);
    const auto& r = *d.Record(3, 3);
    EXPECT_EQ(r.VIEWDATARANGE_MAX, 8000.0);
    EXPECT_EQ(r.CHANNELORDER[63], 63);
    EXPECT_EQ(r.channelCount, 0);
    EXPECT_EQ(d.Settings(63)->USERGAIN, 7);
    EXPECT_EQ(d.display.BAR, headlink::MakeColour(150, 150, 255));
    EXPECT_TRUE(d.display.ENABLEBAR);
    EXPECT_FALSE(d.display.ENABLEMASK);
    EXPECT_EQ(d.display.showVerdict, 1);
    EXPECT_EQ(state.running.load(), 0);
}

// SetGrid takes rows, then columns: 9 by 7 and 8 by 8 are accepted, but 9 by 9 and ten rows are
// not.
TEST(StationState, EveryAcceptedLayoutFitsAndNothingElseIsHeld) {
    StationState state;
    state.Locked([](engine::StationData& d) {
        EXPECT_TRUE(d.SetGrid(9, 7));
        EXPECT_TRUE(d.SetGrid(1, 8));
        EXPECT_TRUE(d.SetGrid(8, 8));
        EXPECT_TRUE(d.SetGrid(0, 0));
        EXPECT_FALSE(d.SetGrid(9, 9)) << "81 units exceed the unit table";
        EXPECT_FALSE(d.SetGrid(10, 1));
        EXPECT_FALSE(d.SetGrid(-1, 2));
        // The refused calls left the last accepted layout, 0 by 0, in place.
        EXPECT_EQ(d.GUIROW, 0);
        // Record's bounds stay fixed whatever the grid is: (8, 8) exists but column 9 and row 15
        // do not.
        EXPECT_NE(d.Record(8, 8), nullptr);
        EXPECT_EQ(d.Record(9, 0), nullptr);
        EXPECT_EQ(d.Record(0, 15), nullptr);
        EXPECT_EQ(d.Record(-1, 0), nullptr);
        EXPECT_NE(d.Settings(63), nullptr);
        EXPECT_EQ(d.Settings(64), nullptr);
        EXPECT_EQ(d.Firmware(80), 0);
    });
}

// A 2 by 3 grid has rows 0 and 1 and columns 0 to 2; StoreReadings takes a column and then a row.
TEST(StationState, ReadingsAreFiledOnlyInsideTheGrid) {
    StationState state;
    state.Locked([](engine::StationData& d) { d.SetGrid(2, 3); });
    std::array<std::uint16_t, 64> values{};
    values.fill(500);
    EXPECT_TRUE(state.StoreReadings(2, 1, values, 80));  // 80 counts as 64
    EXPECT_FALSE(state.StoreReadings(3, 0, values, 10)) << "column one past the grid";
    EXPECT_FALSE(state.StoreReadings(0, 2, values, 10));
    EXPECT_FALSE(state.StoreReadings(15, 15, values, 10));

    values.fill(7);
    // A count of 0 still reports success but leaves the record's readings at 0 rather than 7.
    EXPECT_TRUE(state.StoreReadings(0, 0, values, 0)) << "a count of 0 copies nothing";
    std::array<std::uint16_t, 64> partial{};
    partial.fill(9);
    // A 20-value span with a count of 20 fills channels 0 to 19 only.
    EXPECT_TRUE(state.StoreReadings(1, 0, std::span(partial).first(20), 20));
    const auto d = state.Snapshot();
    EXPECT_EQ(d.Record(2, 1)->readings[63], 500);
    // The refused filing at column 3 left that record untouched, even though it lies inside
    // storage.
    EXPECT_EQ(d.Record(3, 0)->readings[0], 0);
    EXPECT_EQ(d.Record(0, 0)->readings[0], 0);
    EXPECT_EQ(d.Record(1, 0)->readings[19], 9);
    EXPECT_EQ(d.Record(1, 0)->readings[20], 0) << "channels past the count keep their value";
}

TEST(StationState, ReadingsAreFreshFromFilingUntilMarkedStale) {
    StationState state;
    std::array<std::uint16_t, 64> values{};
    EXPECT_FALSE(state.Snapshot().Record(1, 1)->freshReadings) << "nothing read yet";
    EXPECT_TRUE(state.StoreReadings(1, 1, values, 64));
    EXPECT_TRUE(state.Snapshot().Record(1, 1)->freshReadings);
    EXPECT_FALSE(state.Snapshot().Record(0, 1)->freshReadings) << "only the unit filed";
    state.MarkStale(1, 1);
    // Positions outside storage are ignored without any error.
    state.MarkStale(99, -1);  // outside: ignored
    EXPECT_FALSE(state.Snapshot().Record(1, 1)->freshReadings);
}

// Once BeginNewSet has run, a filing tagged with an older set number is refused, but one tagged
// with the current number is accepted.
TEST(StationState, ANewSetWaitsForReadingsTakenAfterItAndRefusesOlderOnes) {
    StationState state;
    std::array<std::uint16_t, 64> values{};
    values[0] = 111;
    const std::uint64_t before = state.SetNumber();
    ASSERT_TRUE(state.StoreReadings(0, 0, values, 64, before));
    state.Locked([](engine::StationData& d) { d.Record(0, 0)->excessLatches.fill(1); });
    // A cycle noted its set, then the handler started a new one before the cycle filed.
    state.BeginNewSet();
    const engine::StationData d = state.Snapshot();
    // Starting a new set clears the freshness and excess latches of filed units.
    EXPECT_FALSE(d.Record(0, 0)->freshReadings);
    EXPECT_EQ(d.Record(0, 0)->excessLatches[7], 0);
    values[0] = 222;
    EXPECT_FALSE(state.StoreReadings(0, 0, values, 64, before)) << "read before the start";
    EXPECT_EQ(state.Snapshot().Record(0, 0)->readings[0], 111);
    EXPECT_FALSE(state.Snapshot().Record(0, 0)->freshReadings);
    EXPECT_TRUE(state.StoreReadings(0, 0, values, 64, state.SetNumber()));
    EXPECT_TRUE(state.Snapshot().Record(0, 0)->freshReadings);
    EXPECT_TRUE(state.StoreReadings(1, 0, values, 64)) << "a filing that names no set is always taken";
}

// A 1 by 2 grid covers columns 0 and 1 of row 0, so only their latches are cleared, and column 2
// keeps its 1.
TEST(StationState, ClearingLatchesTouchesOnlyTheGrid) {
    StationState state;
    state.Locked([](engine::StationData& d) {
        d.SetGrid(1, 2);
        for (int c = 0; c < 3; ++c) d.Record(c, 0)->excessLatches.fill(1);
        d.ClearExcessLatches();
        EXPECT_EQ(d.Record(0, 0)->excessLatches[5], 0);
        EXPECT_EQ(d.Record(1, 0)->excessLatches[63], 0);
        EXPECT_EQ(d.Record(2, 0)->excessLatches[5], 1);
    });
}

TEST(StationState, ColoursAndSwitchesComeFromTheConfigRecord) {
    headlink::ConfigRecord config;
    config.OVER = headlink::MakeColour(1, 2, 3);
    config.barFlags = headlink::ConfigRecord::ENABLEMASK;
    StationState state;
    state.Locked([&](engine::StationData& d) { d.LoadColours(config); });
    const auto d = state.Snapshot();
    EXPECT_EQ(d.display.OVER, headlink::MakeColour(1, 2, 3));
    // The switches follow barFlags bit by bit, so ENABLEBAR turns off even though it defaults on.
    EXPECT_FALSE(d.display.ENABLEBAR);
    EXPECT_FALSE(d.display.ENABLEOVER);
    EXPECT_TRUE(d.display.ENABLEMASK);
}

// Each filing writes all 64 channels with the same value, so a snapshot whose first and last
// channels differ would have caught a filing halfway through.
TEST(StationState, MeasurementAndPainterShareReadingsWithoutRaces) {
    StationState state;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::array<std::uint16_t, 64> v{};
        for (int i = 0; i < 2000; ++i) {
            v.fill(static_cast<std::uint16_t>(i));
            // The writer alternates between columns 0 and 1 of row 1 while the reader only looks
            // at (1, 1).
            state.StoreReadings(i % 2, 1, v, 64);
            state.failCount = i % 3;
        }
        done = true;
    });
    int torn = 0;
    // If the writer finishes first, the loop may not run at all, and torn stays 0.
    while (!done) {
        const auto d = state.Snapshot();
        const auto& r = d.Record(1, 1)->readings;
        torn += r[0] != r[63];
        (void)state.failCount.load();
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "a unit's readings are filed as a whole";
}

}  // namespace
