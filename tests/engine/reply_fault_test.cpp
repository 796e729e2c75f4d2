// Lost, late, duplicated, garbled and stray replies and unplugs, wherever they hit the engine:
// the bring-up retries and never takes a failed exchange as a verdict about the head, the
// loader loads nothing half, and the cycle files only what it read, under the unit that read it.
#include "engine/engine_texts.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

using namespace std::chrono;
using engine::StationData;
using engine::StationEngine;
using headsim::FaultKind;

// A rig whose reads give up quickly and whose late replies come after that but before the
// link's quiet wait after a failure ends (with room for the scheduler's stalls).
struct FaultRig : EngineRig {
    explicit FaultRig(std::shared_ptr<headsim::SimHead> sim) : EngineRig(std::move(sim)) {
        link.SetReadTimeout(milliseconds(80));
        head->SetLateDelay(milliseconds(105));
        head->SetMarkedReadings(true);
    }
    // Every unit of the grid holds exactly the limits stored in the head.
    void ExpectLoadedAsTheHeadHoldsIt() {
        const StationData d = state.Snapshot();
        const auto config = head->Config();
        ASSERT_EQ(d.GUIROW, config.EXPANDBOARDROW);
        for (int r = 0; r < d.GUIROW; ++r)
            for (int c = 0; c < d.GUICOL; ++c) {
                const int n = r * config.EXPANDBOARDCOL + c;
                const auto& rec = *d.Record(c, r);
                ASSERT_EQ(rec.channelCount, head->Unit(n).channels);
                const auto high = head->Memory(headlink::UnitAreaAddress(n, headlink::kThresholdHighOffset), 128);
                for (int i = 0; i < rec.channelCount; ++i)
                    ASSERT_EQ(rec.THRESHOLD_HIGH[i], high[2 * i] | (high[2 * i + 1] << 8)) << n << "/" << i;
            }
    }
    // Every fresh reading filed anywhere was taken by the unit it is filed under.
    int MisfiledReadings() {
        const StationData d = state.Snapshot();
        int wrong = 0;
        for (int r = 0; r < d.GUIROW; ++r)
            for (int c = 0; c < d.GUICOL; ++c) {
                const auto& rec = *d.Record(c, r);
                if (!rec.freshReadings) continue;
                for (int i = 0; i < rec.channelCount; ++i)
                    wrong += headsim::SimHead::ReadingUnit(rec.readings[i]) != r * d.GUICOL + c;
            }
        return wrong;
    }
};

struct BringUpCase {
    const char* name;
    headsim::ReplyFault fault;
    bool unitRead = false;  // the loader reads the unit again instead of a whole new bring-up
};

class BringUpFault : public ::testing::TestWithParam<BringUpCase> {};

TEST_P(BringUpFault, IsRetriedAndNeverJudgedAsTheHead) {
    FaultRig rig(headsim::SimHead::MakeFactory());
    rig.head->AddReplyFault(GetParam().fault);
    rig.engine.StartBringUp();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.engine.Measuring(); }));
    EXPECT_EQ(rig.head->FaultsInjected(), 1);
    EXPECT_TRUE(rig.ui.Messages().empty()) << rig.ui.Messages()[0].text;
    EXPECT_FALSE(rig.ui.ExitCode().has_value());
    const auto pane0 = rig.ui.PaneTexts(0);
    EXPECT_EQ(std::find(pane0.begin(), pane0.end(), "测试头没有应答，正在重试（2/3）…") != pane0.end(),
              !GetParam().unitRead)
        << "the status bar says when the whole bring-up is tried again";
    EXPECT_EQ(pane0.back(), "已连接");
    rig.engine.StopAndJoin();
    rig.ExpectLoadedAsTheHeadHoldsIt();
}

using headlink::CMD_READ_BLOCK;
using headlink::CMD_READ_MEM;
INSTANTIATE_TEST_SUITE_P(
    Steps, BringUpFault,
    ::testing::Values(
        BringUpCase{"WakeIoLost", {FaultKind::Lost, headlink::CMD_READ_IO}},
        BringUpCase{"WakeProbeLate", {FaultKind::Late, headlink::CMD_PROBE_STATE}},
        BringUpCase{"ConfigRecordLost", {FaultKind::Lost, CMD_READ_BLOCK}},
        BringUpCase{"BrandingDuplicated", {FaultKind::Duplicated, CMD_READ_BLOCK, 1}},
        BringUpCase{"DeviceTypeLostIsNoUnsupportedBoard", {FaultKind::Lost, CMD_READ_BLOCK, 2}},
        BringUpCase{"UnitTableGarbled", {FaultKind::Garbled, CMD_READ_MEM}},
        BringUpCase{"UnitArrayStray", {FaultKind::WrongCommand, CMD_READ_MEM, 6}, true},
        BringUpCase{"UnitParametersLate", {FaultKind::Late, CMD_READ_MEM, 11}, true},
        BringUpCase{"UnitFirmwareLost", {FaultKind::Lost, headlink::CMD_UNIT_RECEIVE, 2}, true},
        BringUpCase{"FirmwareInfoLostIsNoFirmwareGate", {FaultKind::Lost, headlink::CMD_READ_FWINFO}},
        BringUpCase{"FirmwareInfoLateIsNoFirmwareGate", {FaultKind::Late, headlink::CMD_READ_FWINFO}},
        BringUpCase{"ColoursLost", {FaultKind::Lost, CMD_READ_BLOCK, 4}},
        BringUpCase{"GateDeviceTypeLost", {FaultKind::Lost, CMD_READ_BLOCK, 5}}),
    [](const auto& p) { return std::string(p.param.name); });

struct GoneCase {
    const char* name;
    bool unplug;  // else the head stays on the bus but answers nothing
};

class HeadGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(HeadGone, AfterTheRetriesTheWindowIsToldTheHeadIsUnreachable) {
    FaultRig rig(headsim::SimHead::MakeFactory());
    if (GetParam().unplug) {
        rig.bus->SetRestartDelay(milliseconds(20));  // back on the bus, but nobody reconnects
        rig.head->AddReplyFault({FaultKind::Unplug, headlink::CMD_READ_MEM, 3});
    } else {
        rig.head->SetSilent(true);
    }
    rig.engine.StartBringUp();
    bool given = false;
    for (int i = 0; i < 4 && !given; ++i) given = rig.WaitFor([&] { return !rig.ui.Unreachable().empty(); });
    ASSERT_TRUE(given);
    EXPECT_FALSE(rig.engine.Measuring());
    EXPECT_TRUE(rig.ui.Messages().empty());
    EXPECT_FALSE(rig.ui.ExitCode().has_value());
    EXPECT_EQ(rig.ui.Unreachable().size(), 1u);
    EXPECT_EQ(rig.ui.PaneTexts(0).back(), "测试头没有应答，正在重试（3/3）…");
}

INSTANTIATE_TEST_SUITE_P(Ways, HeadGone,
                         ::testing::Values(GoneCase{"UnpluggedWhileLoading", true},
                                           GoneCase{"Silent", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Loader, AUnitThatCouldNotBeReadIsLeftEmptyAndNamed) {
    FaultRig rig(headsim::SimHead::MakeFactory());
    rig.state.Locked([](StationData& d) {
        d.SetGrid(2, 2);
        d.Record(1, 0)->channelCount = 40;
        d.Record(1, 0)->THRESHOLD_HIGH.fill(777);  // limits of an earlier load
    });
    // The config block, the unit table (4 reads), unit 0 (9 reads) and unit 1's REFERENCE
    // pass; unit 1's THRESHOLD_HIGH is lost, in every one of the loader's tries (each reads
    // REFERENCE again first).
    for (int attempt = 0; attempt < StationEngine::kUnitLoadAttempts; ++attempt)
        rig.head->AddReplyFault({FaultKind::Lost, CMD_READ_MEM, 4 + 9 + 2 + 3 * attempt});
    std::string trouble;
    EXPECT_FALSE(rig.engine.LoadStation(&trouble));
    EXPECT_EQ(trouble, "第0行第1列单元的数据读取失败");  // row 0, column 1, counted from 0
    const StationData d = rig.state.Snapshot();
    const auto& failed = *d.Record(1, 0);
    EXPECT_EQ(failed.channelCount, 0);
    EXPECT_EQ(failed.THRESHOLD_HIGH[0], 0) << "no stale limits";
    EXPECT_FALSE(failed.freshReadings);
    EXPECT_EQ(d.Record(0, 0)->channelCount, 40) << "the unit before it loaded whole";
    // Shown as not loaded (an empty waiting cell), like the unit it never reached.
    EXPECT_TRUE(failed.setupPending);
    EXPECT_TRUE(d.Record(0, 1)->setupPending);
    EXPECT_FALSE(d.Record(0, 0)->setupPending);
    EXPECT_EQ(rig.ui.ProgressText(), "正在载入单元 %v / %m") << "the progress says what it counts";
}

struct CycleCase {
    const char* name;
    FaultKind kind;
};

class RawReadFault : public ::testing::TestWithParam<CycleCase> {};

TEST_P(RawReadFault, FilesNothingOfTheCycleItVoidedAndTheNextCycleIsWhole) {
    FaultRig rig(headsim::SimHead::MakeFactory());
    ASSERT_EQ(rig.engine.Identify(), StationEngine::Outcome::Done);
    rig.state.running = 1;
    rig.engine.RunCycle();
    rig.state.Locked([](StationData& d) { d.Record(1, 0)->readings.fill(4242); });
    rig.head->AddReplyFault({GetParam().kind, headlink::CMD_READ_RAW, 1});  // unit 1
    rig.engine.RunCycle();
    // The failed exchange voids every reading the stream was not yet shown in step after:
    // the whole cycle waits for the next one (a stray trailing unit 0's replies would have
    // made unit 1 fail just the same).
    const StationData d = rig.state.Snapshot();
    EXPECT_FALSE(d.Record(1, 0)->freshReadings);
    EXPECT_EQ(d.Record(1, 0)->readings[0], 4242) << "nothing filed";
    EXPECT_FALSE(d.Record(0, 0)->freshReadings) << "the unit read before it is voided too";
    EXPECT_EQ(rig.MisfiledReadings(), 0);
    EXPECT_EQ(rig.head->IoWritesChangingSeveralBytes(), 0);
    rig.engine.RunCycle();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(rig.state.Snapshot().Record(c, r)->freshReadings) << "read again next cycle";
    EXPECT_EQ(rig.state.running.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, RawReadFault,
                         ::testing::Values(CycleCase{"Lost", FaultKind::Lost},
                                           CycleCase{"Late", FaultKind::Late},
                                           CycleCase{"Duplicated", FaultKind::Duplicated},
                                           CycleCase{"Garbled", FaultKind::Garbled},
                                           CycleCase{"WrongCommand", FaultKind::WrongCommand},
                                           CycleCase{"Stray", FaultKind::Stray},
                                           CycleCase{"Split", FaultKind::Split}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Cycle, ARunOfFailuresIsAHeadFaultThatRestartsTheHead) {
    FaultRig rig(headsim::SimHead::MakeFactory());
    ASSERT_EQ(rig.engine.Identify(), StationEngine::Outcome::Done);
    rig.state.running = 1;
    rig.head->SetSilent(true);
    for (int i = 0; i < 3 && rig.state.running.load() != 0; ++i) rig.engine.RunCycle();
    EXPECT_EQ(rig.state.running.load(), 0);
    EXPECT_EQ(rig.head->RestartCount(), 1);
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST(Cycle, UnderRandomFaultsEveryReadingIsFiledUnderTheUnitThatTookIt) {
    FaultRig rig(headsim::SimHead::MakeStation(3, 3, 40));
    ASSERT_EQ(rig.engine.Identify(), StationEngine::Outcome::Done);
    rig.state.running = 1;
    rig.head->SetRandomFaults({0.04, 0.0, headsim::kAllFaults & ~headsim::FaultBit(FaultKind::Unplug), 1212});
    int misfiled = 0, freshUnits = 0;
    for (int cycle = 0; cycle < 40; ++cycle) {
        rig.engine.RunCycle();
        misfiled += rig.MisfiledReadings();
        const StationData d = rig.state.Snapshot();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) freshUnits += d.Record(c, r)->freshReadings;
    }
    EXPECT_GE(rig.head->FaultsInjected(), 20);
    EXPECT_EQ(misfiled, 0);
    EXPECT_GT(freshUnits, 40 * 9 / 2) << "most units kept measuring";
    EXPECT_EQ(rig.head->IoWritesChangingSeveralBytes(), 0);
    EXPECT_EQ(rig.head->RestartCount(), 0);
}

}  // namespace
}  // namespace enginetest
