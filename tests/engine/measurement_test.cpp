// The measurement cycle: reading, filing, the zero check and the signalling.
#include <atomic>
#include <thread>

#include "engine/engine_texts.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

using engine::StationData;

// Tests RunCycle on the factory station after Identify. Each unit is selected, its raw block is
// read with its own settings, and the unit is deselected. The readings are filed into the station
// data, then the buzzer and lamps are driven by IO reads and writes and the verdict is written to
// the LCD. Loaded clears the trace after Identify, so the tokens show only the cycle. Further
// tests check when readings are not filed, the restart when a hardware-type head reads all zeros,
// the signal table, an empty grid, and readings staying with their unit while another thread
// selects units.
struct Loaded : EngineFixture {
    Loaded() {
        EXPECT_EQ(engine.Identify(), engine::StationEngine::Outcome::Done);
        head->ClearTrace();
    }
    // Keeps only the raw-read tokens, one per unit read, in the order they were sent.
    std::vector<std::string> Raws() {
        std::vector<std::string> out;
        for (const auto& t : Tokens(head->Trace()))
            if (t.rfind("READ_RAW", 0) == 0) out.push_back(t);
        return out;
    }
};

TEST_F(Loaded, OneCycleSelectsReadsFilesAndSignals) {
    state.Locked([](StationData& d) {
        auto& s = *d.Settings(1);
        s.USERGAIN = 0x0B;  // only its low three bits are sent
        s.DELAYTIME = 3;
        s.DISCHARGETIME = 0x0D;
        s.CURRENT = 2;
    });
    engine.RunCycle();
    const auto t = Tokens(head->Trace());
    // Unit 1 is the second unit. Its three tokens follow unit 0's at index 3 and carry the
    // settings set above, and 40 is the channel count.
    const std::vector<std::string> unit1 = {"SELECT 70 02", "READ_RAW 40 33 2A", "SELECT 70 00"};
    // Four units at three tokens each make at least 12, which guards the slice below.
    ASSERT_GE(t.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(t.begin() + 3, t.begin() + 6), unit1);
    // Three IO read-then-write pairs come before the LCD line.
    const std::vector<std::string> tail = {"READ_IO", "WRITE_IO", "READ_IO", "WRITE_IO",
                                           "READ_IO", "WRITE_IO", "LCD     ALL PASS    "};
    EXPECT_EQ(std::vector<std::string>(t.end() - 7, t.end()), tail);
    // Unit 0 keeps its loaded settings, so its raw read differs from unit 1's.
    EXPECT_EQ(Raws()[0], "READ_RAW 40 07 00");

    const StationData d = state.Snapshot();
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 2; ++row) {
            const auto& r = *d.Record(col, row);
            EXPECT_GT(r.readings[39], r.THRESHOLD_LOW[39]);
            EXPECT_LT(r.readings[39], r.THRESHOLD_HIGH[39]);
            // Slot 40 lies past the 40 channels, so nothing is filed there.
            EXPECT_EQ(r.readings[40], 0);
        }
}

TEST_F(Loaded, ReadingsOutsideTheGridOrWhileTheExpandDialogIsOpenAreNotFiled) {
    // Entry 3 names column 2: one past the last column.
    auto table = link.UnitTableMirror();
    // With two columns, column 2 lies outside the grid.
    table.entries[3].COL = 2;
    link.SetUnitTableMirror(table);
    ui.expandOpen = true;
    engine.RunCycle();
    EXPECT_EQ(state.Snapshot().Record(0, 0)->readings[0], 0) << "dialog open: nothing filed";
    EXPECT_EQ(Raws().size(), 4u) << "but every unit is still read";

    ui.expandOpen = false;
    engine.RunCycle();
    const StationData d = state.Snapshot();
    EXPECT_GT(d.Record(0, 0)->readings[0], 0);
    // Unit 3 sits at column 1, row 1. With its entry pointing past the grid, its readings are
    // filed nowhere and both places stay zero.
    EXPECT_EQ(d.Record(1, 1)->readings[0], 0) << "unit 3 was filed nowhere";
    EXPECT_EQ(d.Record(2, 1)->readings[0], 0);
}

struct ZeroCase {
    const char* name;
    int firmwareType;  // 0 hardware, 1 software
    bool allMasked;
    bool restarts;
};

class ZeroCheck : public Loaded, public ::testing::WithParamInterface<ZeroCase> {};

TEST_P(ZeroCheck, RestartsOnlyAHardwareHeadWhoseUnmaskedChannelsReadZero) {
    const ZeroCase c = GetParam();
    auto info = head->FirmwareInfo();
    // The firmware type goes in the high four bits of typeAndFixes.
    info.typeAndFixes = static_cast<std::uint8_t>(c.firmwareType << 4);
    head->SetFirmwareInfo(info);
    // The link reads the firmware info again, so the engine sees the new type.
    link.ReadFirmwareInfo();
    if (c.allMasked)
        state.Locked([](StationData& d) { d.Record(1, 0)->MASK.fill(engine::MODE_SHADED); });
    head->SetUnitAllZero(1, true);
    // A long restart delay keeps the head off the bus for the rest of the cycle, so RESTART must
    // be the last token.
    bus->SetRestartDelay(std::chrono::milliseconds(5000));
    // running starts at 1, so the test can see a restart clear it.
    state.running = 1;
    head->ClearTrace();
    engine.RunCycle();
    const auto t = Tokens(head->Trace());
    const bool restarted = std::find(t.begin(), t.end(), "RESTART") != t.end();
    EXPECT_EQ(restarted, c.restarts);
    EXPECT_EQ(state.running.load(), c.restarts ? 0 : 1);
    if (c.restarts) {
        EXPECT_EQ(t.back(), "RESTART") << "the head left the bus: nothing after it arrives";
    } else {
        EXPECT_EQ(t.back().rfind("LCD", 0), 0u);
        EXPECT_EQ(state.Snapshot().Record(1, 0)->readings[0], 0) << "zeros are filed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZeroCheck,
                         ::testing::Values(ZeroCase{"Hardware", 0, false, true},
                                           ZeroCase{"Software", 1, false, false},
                                           ZeroCase{"AllMasked", 0, true, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct SignalCase {
    std::uint8_t options;  // buzzer/LED enable and invert bits
    int fails;
    int buzzer, failLamp, passLamp;
    int waiting = 0;  // units the last judging pass found without fresh readings
};

class Signalling : public Loaded, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Signalling, BuzzerAndLampsFollowTheFailCount) {
    const SignalCase c = GetParam();
    auto config = link.Config();
    config.options = c.options;
    link.SetConfig(config);
    // The counts are set directly, so each row tests only the signalling and not the judging.
    state.failCount = c.fails;
    state.waitingCount = c.waiting;
    const std::string lcdBefore = head->LcdLine2();
    engine.RunCycle();
    const auto io = head->Io();
    EXPECT_EQ(io.bytes[8], c.buzzer);
    EXPECT_EQ(io.bytes[6], c.failLamp);
    EXPECT_EQ(io.bytes[7], c.passLamp);
    // The first LCD line is the same in every row.
    EXPECT_EQ(head->LcdLine1(), " SENSOR TESTER  ");
    if (c.fails == 0 && c.waiting > 0)
        EXPECT_EQ(head->LcdLine2(), lcdBefore) << "no pass is shown while a unit waits";
    else
        EXPECT_EQ(head->LcdLine2(), c.fails ? "      FAIL      " : "    ALL PASS    ");
}

// As the table shows, with BE the buzzer byte is 2 on fails. BE | BI gives 1 on a pass and 0 on
// fails, and BI alone gives 0. LE lights the pass lamp with 1 and the fail lamp with 2. LE | LI
// swaps them, and LI alone gives 0.
constexpr std::uint8_t BE = 0x01, BI = 0x02, LE = 0x04, LI = 0x08;
INSTANTIATE_TEST_SUITE_P(
    Table, Signalling,
    ::testing::Values(SignalCase{0, 0, 0, 0, 0}, SignalCase{0, 2, 0, 0, 0},
                      SignalCase{BE, 0, 0, 0, 0}, SignalCase{BE, 2, 2, 0, 0},
                      SignalCase{BE | BI, 0, 1, 0, 0}, SignalCase{BE | BI, 2, 0, 0, 0},
                      SignalCase{BI, 2, 0, 0, 0}, SignalCase{LE, 0, 0, 0, 1},
                      SignalCase{LE, 2, 0, 2, 0}, SignalCase{LE | LI, 0, 0, 1, 0},
                      SignalCase{LE | LI, 2, 0, 0, 2}, SignalCase{LI, 2, 0, 0, 0},
                      SignalCase{BE | LE, 2, 2, 2, 0},
                      // Units waiting for fresh readings: no pass lamp, no pass buzz, no
                      // "ALL PASS"; a failing unit still signals.
                      SignalCase{LE, 0, 0, 0, 0, 1}, SignalCase{BE | BI, 0, 0, 0, 0, 3},
                      SignalCase{LE | LI, 0, 0, 0, 0, 1}, SignalCase{BE | LE, 2, 2, 2, 0, 1}));

TEST_F(Loaded, EmptyGridOnlySignals) {
    auto config = link.Config();
    config.EXPANDBOARDROW = 0;
    // With no rows in the link's config, the cycle reads no units.
    link.SetConfig(config);
    engine.RunCycle();
    const std::vector<std::string> expected = {"READ_IO", "WRITE_IO", "READ_IO", "WRITE_IO",
                                               "READ_IO", "WRITE_IO", "LCD     ALL PASS    "};
    EXPECT_EQ(Tokens(head->Trace()), expected);
}

TEST_F(Loaded, ReadingsBelongToTheFiledUnitWhileAnotherThreadSelectsUnits) {
    // Every unit of the factory station reads differently; unit 2 reads a fixed marker.
    head->SetStuckChannel(2, 0, 4321);
    std::atomic<bool> stop{false};
    // The meddler keeps selecting unit 2 and deselecting it on the same link while cycles run.
    std::thread meddler([&] {
        while (!stop) {
            link.SelectUnit(0x70, 1 << 2);
            std::this_thread::yield();
            link.SelectUnit(0x70, 0);
        }
    });
    for (int i = 0; i < 30; ++i) {
        engine.RunCycle();
        const StationData d = state.Snapshot();
        EXPECT_NE(d.Record(0, 0)->readings[0], 4321) << "cycle " << i;
        EXPECT_NE(d.Record(1, 0)->readings[0], 4321) << "cycle " << i;
        // With two columns, unit 2 sits at column 0, row 1, the only record that may hold the
        // marker.
        EXPECT_EQ(d.Record(0, 1)->readings[0], 4321) << "cycle " << i;
        EXPECT_NE(d.Record(1, 1)->readings[0], 4321) << "cycle " << i;
    }
    stop = true;
    meddler.join();
}

}  // namespace
}  // namespace enginetest
