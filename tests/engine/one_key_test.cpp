// The one-key setting: baselines from the latest readings, limits in 16-bit arithmetic.
#include "engine/one_key_setting.h"
#include "engine_fixture.h"

#include <utility>
#include <vector>

namespace enginetest {
namespace {

using engine::OneKeySetting;

TEST(DeriveLimits, WrapsIn16BitsAndTruncatesThePercentage) {
    headlink::UnitParameterRecord limits;
    limits.ALLOWEDTHRES_HIGH = 100;
    limits.ALLOWEDTHRES_LOW = 10;
    // Five minus ten wraps below zero in 16 bits: 65536 - 5 = 65531.
    EXPECT_EQ(engine::DeriveLimits(5, limits).low, 65531);
    EXPECT_EQ(engine::DeriveLimits(5, limits).high, 105);
    // 65500 + 100 = 65600, and 65600 - 65536 leaves 64.
    EXPECT_EQ(engine::DeriveLimits(65500, limits).high, 64);

    headlink::UnitParameterRecord percent;
    // With TYPE_BIT set, the limits come from PERCENTAGE as whole percent of the reading, and the
    // fixed ALLOWEDTHRES amounts of this record are not used.
    percent.SetFlag(headlink::UnitParameterRecord::TYPE_BIT, true);
    percent.PERCENTAGE = 10;
    EXPECT_EQ(engine::DeriveLimits(1005, percent).high, 1105);  // d = 100.5 -> 100
    EXPECT_EQ(engine::DeriveLimits(1005, percent).low, 905);
    percent.PERCENTAGE = 300;
    // 300 percent of 30000 is 90000, so the high limit 120000 wraps modulo 65536, which the cast
    // reproduces.
    EXPECT_EQ(engine::DeriveLimits(30000, percent).high, static_cast<std::uint16_t>(30000 + 90000));
}

// Identifies the head and runs one measurement cycle before each test, so every unit already holds
// readings; oneKey works on the fixture's own link and state.
struct OneKey : EngineFixture {
    OneKey() {
        EXPECT_EQ(engine.Identify(), engine::StationEngine::Outcome::Done);
        engine.RunCycle();
    }
    OneKeySetting oneKey{link, state};
};

TEST_F(OneKey, ReadingsBecomeTheBaselineOnHeadAndScreen) {
    head->SetStuckChannel(3, 0, 5);
    engine.RunCycle();
    // Unit parameters are switched to fixed amounts and written back, so each limit becomes the
    // reading minus 10 and plus 7: reading 5 gives 65531 after wrapping, and 12.
    ASSERT_TRUE(link.ReadUnitParameterRecord(0));
    auto source = link.UnitParameters();
    source.SetFlag(headlink::UnitParameterRecord::TYPE_BIT, false);
    source.ALLOWEDTHRES_LOW = 10;
    source.ALLOWEDTHRES_HIGH = 7;
    link.SetUnitParameters(source);
    // Clearing the trace leaves only the one-key run's own exchanges for the check below.
    head->ClearTrace();

    EXPECT_EQ(oneKey.Run(), OneKeySetting::Outcome::Done);
    const auto d = state.Snapshot();
    const auto& rec = *d.Record(1, 1);
    EXPECT_EQ(rec.REFERENCE[0], 5);
    EXPECT_EQ(rec.THRESHOLD_LOW[0], 65531);
    EXPECT_EQ(rec.THRESHOLD_HIGH[0], 12);
    // Every channel takes its own reading, not only the stuck one; index 39 is the last counted
    // channel, since index 40 is sent as 0.
    EXPECT_EQ(rec.REFERENCE[39], rec.readings[39]);
    // Unit n's area starts at n * 640 and its low limits sit at offset 512, as 64 little-endian
    // 16-bit values in 128 bytes; unit 3 is record (1, 1) of the 2 by 2 grid.
    const auto low = head->Memory(3 * 640 + 512, 128);
    EXPECT_EQ(low[0] | (low[1] << 8), 65531);
    EXPECT_EQ(low[80] | (low[81] << 8), 0) << "values past the count are sent as 0";

    // Per unit: select, three arrays of one pause and two writes each, deselect.
    const auto t = Tokens(head->Trace());
    // Unit 0's area starts at 0, so its writes land at offsets 0x100, 0x180 and 0x200 (256, 384
    // and 512), each array split into two 64-byte writes.
    const std::vector<std::string> unit0 = {"READ_BLOCK 254", "SELECT 70 01", "WRITE_MEM 0100/64",
                                            "WRITE_MEM 0140/64", "WRITE_MEM 0180/64", "WRITE_MEM 01C0/64",
                                            "WRITE_MEM 0200/64", "WRITE_MEM 0240/64", "SELECT 70 00"};
    // Checked first so that begin() + unit0.size() stays inside t.
    ASSERT_GE(t.size(), unit0.size());
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + unit0.size()), unit0);
}

TEST_F(OneKey, AUnitWithoutFreshReadingsKeepsItsBaselineAndProgressCountsEveryUnit) {
    const auto before = state.Snapshot();
    state.MarkStale(1, 1);  // its last raw read failed: its readings are no baseline
    state.Locked([](engine::StationData& d) { d.records[1][1].readings.fill(4321); });
    head->ClearTrace();
    std::vector<std::pair<int, int>> steps;
    // Start runs the setting on its own thread; Join waits for it to finish before the snapshot is
    // taken.
    ASSERT_TRUE(oneKey.Start([](OneKeySetting::Outcome) {},
                             [&](int done, int total) { steps.emplace_back(done, total); }));
    oneKey.Join();
    const auto after = state.Snapshot();
    EXPECT_EQ(after.Record(1, 1)->REFERENCE, before.Record(1, 1)->REFERENCE);
    EXPECT_EQ(after.Record(0, 0)->REFERENCE, after.Record(0, 0)->readings);
    // Offset 256 of unit 3's area holds its baseline.
    const auto unit3 = head->Memory(3 * 640 + 256, 2);  // its baseline on the head, untouched
    EXPECT_EQ(unit3[0] | (unit3[1] << 8), before.Record(1, 1)->REFERENCE[0]);
    // The total is the four units of the grid, and the stale unit still moves the count on.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST_F(OneKey, UnitsLeftOutOfTheChosenPositionsKeepTheirBaselineOnHeadAndScreen) {
    const auto before = state.Snapshot();
    state.Locked([](engine::StationData& d) {
        for (auto& column : d.records)
            for (auto& r : column) r.readings.fill(4321);
    });
    // Positions are given as display column and row.
    engine::UnitPositions only;
    only.Add(1, 0);  // display column 1, row 0: unit 1
    only.Add(9, 0);  // outside every grid: ignored
    EXPECT_EQ(oneKey.Run({}, only), OneKeySetting::Outcome::Done);
    const auto after = state.Snapshot();
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 2; ++row) {
            const bool taken = col == 1 && row == 0;
            EXPECT_EQ(after.Record(col, row)->REFERENCE[0], taken ? 4321 : before.Record(col, row)->REFERENCE[0])
                << col << "," << row;
            // The head numbers units row by row across the grid's two columns.
            const int n = row * 2 + col;
            const auto onHead = head->Memory(static_cast<std::uint16_t>(n * 640 + 256), 2);
            EXPECT_EQ(onHead[0] | (onHead[1] << 8), taken ? 4321 : before.Record(col, row)->REFERENCE[0])
                << col << "," << row;
        }
}

TEST_F(OneKey, EmptyLayoutOnlyFinishesAndUnsupportedBoardsDoNothing) {
    auto config = link.Config();
    // No rows means no units: the run reads the block it reads first and writes nothing.
    config.EXPANDBOARDROW = 0;
    link.SetConfig(config);
    head->ClearTrace();
    EXPECT_EQ(oneKey.Run(), OneKeySetting::Outcome::Done);
    EXPECT_EQ(Tokens(head->Trace()), std::vector<std::string>{"READ_BLOCK 254"});

    // The same run against another device type ends as NotSupported.
    head->SetDeviceType("OTHER");
    EXPECT_EQ(oneKey.Run(), OneKeySetting::Outcome::NotSupported);
}

TEST_F(OneKey, ASecondStartWhileOneRunsIsRefused) {
    // A 1 ms poll interval keeps each exchange short.
    head->SetPollInterval(std::chrono::milliseconds(1));
    std::atomic<int> finished{0};
    ASSERT_TRUE(oneKey.Start([&](OneKeySetting::Outcome) { ++finished; }));
    // The refused Start never calls its callback, so finished counts only the first run.
    EXPECT_FALSE(oneKey.Start([&](OneKeySetting::Outcome) { ++finished; }));
    oneKey.Join();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(oneKey.Start([&](OneKeySetting::Outcome) { ++finished; })) << "free again once done";
    oneKey.Join();
    EXPECT_EQ(finished, 2);
}

TEST_F(OneKey, APulledHeadIsReportedAsAFailure) {
    bus->Unplug(headId);
    // Only that the outcome is not Done is checked; any failure outcome passes.
    EXPECT_NE(oneKey.Run(), OneKeySetting::Outcome::Done);
}

}  // namespace
}  // namespace enginetest
