// The hand-over from the filing thread: what the station state files reaches the statistics,
// in order, with its touch marks; a full ring drops and counts instead of waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/station_state.h"
#include "stats/readings_inbox.h"
#include "stats/station_statistics.h"

namespace {

struct InboxFixture : ::testing::Test {
    InboxFixture() {
        state.Locked([](engine::StationData& d) {
            d.SetGrid(2, 2);
            engine::UnitChannelRecord& r = *d.Record(1, 0);
            r.channelCount = 3;
            r.THRESHOLD_HIGH = {100, 100, 100};
            r.MASK = {0, 1, 8};  // channel 1 masked: never touched
        });
        state.SetReadingsObserver(&inbox);
    }
    ~InboxFixture() override { state.SetReadingsObserver(nullptr); }

    engine::StationState state;
    stats::ReadingsInbox inbox;
};

TEST_F(InboxFixture, FiledReadingsArriveWithTheirTouchMarks) {
    const std::uint16_t values[] = {150, 150, 99};
    EXPECT_TRUE(state.StoreReadings(1, 0, values, 3));
    EXPECT_FALSE(state.StoreReadings(3, 0, values, 3));  // outside the grid: not filed, not handed over
    std::vector<stats::FiledReadings> got;
    EXPECT_EQ(inbox.Drain([&](const stats::FiledReadings& f) { got.push_back(f); }), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].col, 1);
    EXPECT_EQ(got[0].row, 0);
    EXPECT_EQ(got[0].count, 3);
    EXPECT_EQ(got[0].readings[0], 150);
    EXPECT_EQ(got[0].touched, 0b001u);
    EXPECT_EQ(inbox.Drain([](const stats::FiledReadings&) {}), 0);
}

TEST_F(InboxFixture, AFullRingDropsAndCounts) {
    const std::uint16_t values[] = {1, 2, 3};
    for (int i = 0; i < stats::ReadingsInbox::kCapacity + 5; ++i) state.StoreReadings(1, 0, values, 3);
    EXPECT_EQ(inbox.Dropped(), 5u);
    EXPECT_EQ(inbox.Drain([](const stats::FiledReadings&) {}), stats::ReadingsInbox::kCapacity);
    state.SetReadingsObserver(nullptr);
    state.StoreReadings(1, 0, values, 3);  // no observer any more
    EXPECT_EQ(inbox.Drain([](const stats::FiledReadings&) {}), 0);
}

TEST_F(InboxFixture, FilingThreadAndDrainingThreadRunTogether) {
    constexpr int kFilings = 20000;
    std::thread filer([&] {
        for (int i = 0; i < kFilings; ++i) {
            const std::uint16_t v = std::uint16_t(i & 0x3F);
            const std::uint16_t values[] = {v, v, v};
            state.StoreReadings(1, 0, values, 3);
        }
    });
    stats::StationStatistics station(8);
    std::uint64_t taken = 0;
    bool inOrder = true;
    int last = -1;
    while (taken + inbox.Dropped() < kFilings) {
        taken += std::uint64_t(inbox.Drain([&](const stats::FiledReadings& f) {
            // Every filing arrives whole: its three channels read the same value.
            inOrder = inOrder && f.readings[0] == f.readings[2] && f.readings[0] == f.readings[1];
            last = f.readings[0];
            station.Add(f);
        }));
    }
    filer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_GE(last, 0);
    EXPECT_EQ(station.Unit(1, 0)->Filled(), 8);
}

}  // namespace
