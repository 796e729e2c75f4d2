// The Modbus handshake as a PLC sees it, step by step on the register map.
#include <gtest/gtest.h>

#include "control/modbus_map.h"

namespace {

using namespace control::modbus;

TEST(ModbusMap, StartIsArmedBeforeEndOfTestRisesAndAStartWrittenWhileBusyWaits) {
    control::ModbusMap map;
    // SetStation takes rows, cols and whether the head measures; a non-empty grid while measuring
    // raises Ready.
    map.SetStation(2, 2, true);
    EXPECT_TRUE(map.Inputs()[kInputReady]);
    EXPECT_EQ(map.Registers()[kRegisterRows], 2);
    EXPECT_EQ(map.Registers()[kRegisterCols], 2);
    EXPECT_FALSE(map.StartWritten()) << "no start in the coil";

    // A start written while ready is taken at once: the coil is cleared for the next one, Busy
    // rises, and Ready and EndOfTest fall.
    map.SetCoil(kCoilStart, true);
    ASSERT_TRUE(map.StartWritten());
    EXPECT_FALSE(map.Coils()[kCoilStart]) << "taken: armed again";
    EXPECT_TRUE(map.Inputs()[kInputBusy]);
    EXPECT_FALSE(map.Inputs()[kInputReady]);
    EXPECT_FALSE(map.Inputs()[kInputEndOfTest]);

    // R1C0 (position 2) fails, R0C1 (position 1) waited.
    map.Finish({{0, 0, true, false, 1}, {0, 1, false, false, 4}, {1, 0, false, true, 2}, {1, 1, true, false, 1}});
    EXPECT_TRUE(map.Inputs()[kInputEndOfTest]);
    EXPECT_FALSE(map.Inputs()[kInputBusy]);
    EXPECT_FALSE(map.Coils()[kCoilStart]);
    const bool pass[] = {true, false, false, true}, fail[] = {false, false, true, false};
    const int bins[] = {1, 4, 2, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(map.Inputs()[kInputFirstPosition + 2 * i], pass[i]) << i;
        EXPECT_EQ(map.Inputs()[kInputFirstPosition + 2 * i + 1], fail[i]) << i;
        EXPECT_EQ(map.Registers()[kRegisterFirstBin + i], bins[i]) << i;
    }
    // The tests register counts finished tests, here 1.
    EXPECT_EQ(map.Registers()[kRegisterTests], 1);

    // The next start clears the last test's results; one written while it runs waits for its end.
    map.SetCoil(kCoilStart, true);
    ASSERT_TRUE(map.StartWritten());
    // The new start zeroes position 2's bin and its fail input, at index 2 * 2 + 1 = 5.
    EXPECT_EQ(map.Registers()[kRegisterFirstBin + 2], 0);
    EXPECT_FALSE(map.Inputs()[kInputFirstPosition + 5]);
    // A start written while busy is not taken and not yet pending; Finish makes it pending, and
    // StartWritten then takes it.
    map.SetCoil(kCoilStart, true);
    EXPECT_FALSE(map.StartWritten());
    EXPECT_FALSE(map.PendingStart());
    map.Finish({});
    EXPECT_TRUE(map.Inputs()[kInputEndOfTest]);
    EXPECT_TRUE(map.PendingStart());
    EXPECT_TRUE(map.StartWritten());
}

TEST(ModbusMap, AStartWaitsForAMeasuringHeadAndOutcomesOutsideTheGridAreIgnored) {
    control::ModbusMap map;
    // A 0 x 0 grid keeps Ready low even while measuring, as does a real grid whose head does not
    // measure.
    map.SetStation(0, 0, true);
    EXPECT_FALSE(map.Inputs()[kInputReady]);
    map.SetStation(2, 3, false);
    EXPECT_FALSE(map.Inputs()[kInputReady]);
    map.SetCoil(kCoilStart, true);
    EXPECT_FALSE(map.StartWritten()) << "no head measuring: the start stays in the coil";
    EXPECT_TRUE(map.Coils()[kCoilStart]);
    // Once the head measures, the start left in the coil becomes pending and is taken.
    map.SetStation(2, 3, true);
    EXPECT_TRUE(map.PendingStart());
    ASSERT_TRUE(map.StartWritten());
    // R2C0 and R0C3 lie outside a 2 x 3 grid and are dropped; R1C2 is position 1 * 3 + 2 = 5.
    map.Finish({{1, 2, true, false, 1}, {2, 0, true, false, 9}, {0, 3, true, false, 9}});
    EXPECT_EQ(map.Registers()[kRegisterFirstBin + 5], 1);  // R1C2 of a 2 x 3 grid
    // No bin register besides position 5 is written, so the bin 9 outcomes land nowhere.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(map.Registers()[kRegisterFirstBin + i], 0) << i;
    EXPECT_EQ(map.Registers()[kRegisterFirstBin + 6], 0);
}

}  // namespace
