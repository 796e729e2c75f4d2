// The whole station: verdict order and fail count, bounds, latch reset and one judging pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "display/evaluation.h"
#include "evaluation_fixtures.h"

namespace {

using display::Verdict;
using display_test::PassingUnit;
using display_test::Station;
using engine::StationData;
using engine::UnitChannelRecord;

constexpr auto PASS = display::VERDICT_PASS;
constexpr auto FAIL = display::VERDICT_FAIL;

TEST(Station, JudgesRowByRowAndCountsOnlyFailures) {
    StationData station = Station(2, 3);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 2; ++row) station.records[col][row] = PassingUnit(64);
    station.records[2][0].readings[0] = 1501;          // unit 2 fails
    station.records[0][1].readings[63] = 10;           // unit 3 fails
    station.records[1][1].MASK.fill(engine::MODE_HIDDEN);  // unit 4 is LOAD
    station.records[3][3].readings[0] = 9999;          // outside the grid: not judged

    std::vector<std::pair<int, int>> visited;
    display::JudgingPass pass = display::RunJudgingPass(station, 42);
    EXPECT_EQ(display::JudgeStation(station, [&](int row, int col, Verdict) {
                  visited.emplace_back(row, col);
              }),
              2);
    EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_TRUE(pass.judged);
    EXPECT_EQ(pass.failCount, 2);
    const std::vector<Verdict> first(pass.verdicts.begin(), pass.verdicts.begin() + 7);
    EXPECT_EQ(first, (std::vector<Verdict>{PASS, PASS, FAIL, FAIL, display::VERDICT_LOAD, PASS, PASS}));

    // A device removal empties the grid: the next judging pass reports no failure.
    station.SetGrid(0, 0);
    EXPECT_EQ(display::RunJudgingPass(station, 2).failCount, 0);

    // The settings preview never judges: the previous fail count stays, latches still follow.
    StationData preview = Station(1, 1);
    preview.display.showVerdict = 0;
    preview.records[0][0] = PassingUnit(64);
    preview.records[0][0].readings[0] = 1501;
    preview.records[0][0].readings[1] = 1501;
    pass = display::RunJudgingPass(preview, 3);
    EXPECT_FALSE(pass.judged);
    EXPECT_EQ(pass.failCount, 3);
    EXPECT_EQ(preview.records[0][0].excessLatches[0], 1);
}

TEST(Station, APositionsHoldOverridesWhatItReads) {
    StationData station = Station(1, 3);
    for (int col = 0; col < 3; ++col) station.records[col][0] = PassingUnit(8);
    station.records[0][0].readings[0] = 9999;         // fails, but waits for its route check
    station.holds[0][0] = engine::PositionHold::Wait;
    station.holds[1][0] = engine::PositionHold::Fail;  // passes, but was refused
    const display::JudgingPass pass = display::RunJudgingPass(station, 0);
    EXPECT_EQ(pass.failCount, 1);
    EXPECT_EQ(pass.waiting, 1);
    const std::vector<Verdict> verdicts(pass.verdicts.begin(), pass.verdicts.begin() + 3);
    EXPECT_EQ(verdicts, (std::vector<Verdict>{display::VERDICT_WAIT, FAIL, PASS}));
}

TEST(Station, LargestLayoutsStayInsideTheRecords) {
    // 9 x 7 is the largest accepted layout with nine rows; 9 x 9 can only be written directly
    // and must neither read nor write past the records or the 64 verdicts.
    for (auto [rows, cols] : {std::pair{9, 7}, std::pair{7, 9}, std::pair{9, 9}, std::pair{12, -3}}) {
        StationData station;
        station.GUIROW = rows;
        station.GUICOL = cols;
        for (auto& column : station.records)
            for (auto& unit : column) {
                unit = PassingUnit(64);
                unit.PEARSONEN = 1;
                unit.CHANNELORDER.fill(200);
            }
        station.records[8][8].readings[0] = 2000;  // the last record fails when it is inside
        const display::JudgingPass pass = display::RunJudgingPass(station, 0);
        EXPECT_EQ(pass.failCount, rows == 9 && cols == 9 ? 1 : 0) << rows << "x" << cols;
    }
}

TEST(AutoReset, ClearsOnlyWhenEveryJudgedChannelIsLatchedAndNothingFails) {
    struct Case {
        const char* name;
        bool secondUnitFails;
        bool oneChannelUnlatched;
        bool cleared;
        engine::PositionHold hold = engine::PositionHold::None;  // of the first unit
    };
    for (const Case tc : {Case{"all latched, passing", false, false, true},
                          Case{"one unit failing", true, false, false},
                          Case{"one judged channel unlatched", false, true, false},
                          Case{"one position held waiting (its route check pending)", false, false, false,
                               engine::PositionHold::Wait}}) {
        SCOPED_TRACE(tc.name);
        StationData station = Station(1, 2);
        for (int col = 0; col < 2; ++col) {
            UnitChannelRecord& unit = station.records[col][0];
            unit = PassingUnit(8);
            unit.MASK[7] = engine::MODE_HIDDEN;  // not judged, not latched
            for (int k = 0; k < 7; ++k) unit.excessLatches[k] = 1;
            unit.excessLatches[40] = 1;  // beyond the channel count: neither counted nor kept
        }
        if (tc.oneChannelUnlatched) station.records[1][0].excessLatches[3] = 0;
        if (tc.secondUnitFails) station.records[1][0].readings[0] = 9999;
        station.holds[0][0] = tc.hold;

        const int failCount = display::JudgeStation(station);
        EXPECT_EQ(failCount, tc.secondUnitFails ? 1 : 0);
        EXPECT_EQ(display::AutoResetLatches(station, failCount), tc.cleared);
        EXPECT_EQ(station.records[0][0].excessLatches[0], tc.cleared ? 0 : 1);
        EXPECT_EQ(station.records[1][0].excessLatches[6], tc.cleared ? 0 : 1);
        EXPECT_EQ(station.records[0][0].excessLatches[40], tc.cleared ? 0 : 1);
    }

    // An empty grid has nothing to clear, even though 0 judged equals 0 latched.
    StationData empty = Station(0, 0);
    EXPECT_FALSE(display::AutoResetLatches(empty, 0));
}

TEST(JudgingPass, RunsInRepaintOrder) {
    // The verdict uses the correlation of the same pass; a stale similarity does not count.
    StationData station = Station(1, 1);
    UnitChannelRecord& unit = station.records[0][0];
    unit = PassingUnit(64);
    for (int k = 0; k < 64; ++k)
        unit.REFERENCE[k] = unit.readings[k] = static_cast<std::uint16_t>(800 + 5 * k);
    unit.PEARSONEN = 1;
    unit.PEARSONTHRES = 0.95;
    EXPECT_EQ(display::RunJudgingPass(station, 0).failCount, 0);
    EXPECT_NEAR(unit.similarity, 1.0, 1e-12);
    std::reverse(unit.readings.begin(), unit.readings.end());
    EXPECT_EQ(display::RunJudgingPass(station, 0).failCount, 1);
    EXPECT_NEAR(unit.similarity, -1.0, 1e-12);
    unit.PEARSONEN = 0;  // off: the similarity keeps its last value and is not judged
    std::reverse(unit.readings.begin(), unit.readings.end());
    EXPECT_EQ(display::RunJudgingPass(station, 1).failCount, 0);
    EXPECT_EQ(unit.similarity, -1.0);

    // Latches are set before the reset looks at them: two low-only channels above their upper
    // limit latch, the unit is LOAD and nothing fails, so the same pass clears them again,
    // with the indication switch off as well.
    display::SetExcessIndication(station, 0);
    unit = UnitChannelRecord{};
    unit.channelCount = 2;
    unit.MASK.fill(engine::MODE_HIDDEN);
    unit.MASK[0] = unit.MASK[1] = engine::MODE_LOW_ONLY;
    unit.readings[0] = unit.readings[1] = 10;
    unit.freshReadings = true;
    display::JudgingPass pass = display::RunJudgingPass(station, 0);
    EXPECT_EQ(pass.verdicts[0], display::VERDICT_LOAD);
    EXPECT_EQ(unit.excessLatches[0], 0);
    // The reset uses the fail count of this pass: a failing channel next to them keeps them.
    unit.MASK[2] = engine::MODE_BOTH;
    unit.readings[2] = 1;
    pass = display::RunJudgingPass(station, 0);
    EXPECT_EQ(pass.failCount, 1);
    EXPECT_EQ(unit.excessLatches[0] + unit.excessLatches[1], 2);
}

}  // namespace
