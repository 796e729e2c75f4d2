#pragma once
// The Modbus register map of the control port and the handshake it carries, as plain numbers
// (the server copies them into its registers). Position i is row × columns + column.
//
//   coil 0              start-of-test: the PLC writes 1; the station takes it (a new set
//                       begins) and writes 0 back, so the coil is armed again before
//                       end-of-test rises and a start cannot be missed
//   discrete input 0    ready: a head is measuring and no test runs
//   discrete input 1    busy: a test was started and has not ended
//   discrete input 2    end-of-test: the set was recorded, bins and pass/fail are valid;
//                       drops when the next start is taken
//   discrete input 16+2i, 17+2i   position i passed, failed (both 0: LOAD or WAIT)
//   holding register 0, 1         rows, columns of the grid
//   holding register 2            tests ended (counts up, wraps at 65536)
//   holding register 16+i         bin of position i (0 while a test runs)
#include <cstdint>
#include <vector>

#include "engine/station_limits.h"

namespace control {

namespace modbus {
inline constexpr int kCoilStart = 0;
inline constexpr int kInputReady = 0;
inline constexpr int kInputBusy = 1;
inline constexpr int kInputEndOfTest = 2;
inline constexpr int kInputFirstPosition = 16;  // pass of position 0; fail at +1
inline constexpr int kRegisterRows = 0;
inline constexpr int kRegisterCols = 1;
inline constexpr int kRegisterTests = 2;
inline constexpr int kRegisterFirstBin = 16;
inline constexpr int kCoils = 16;
inline constexpr int kInputs = kInputFirstPosition + 2 * engine::kMaxUnits;
inline constexpr int kRegisters = kRegisterFirstBin + engine::kMaxUnits;
}  // namespace modbus

// What one position came to at the end of a test.
struct PositionOutcome {
    int row = 0, col = 0;
    bool pass = false, fail = false;
    int bin = 0;
};

class ModbusMap {
public:
    ModbusMap();

    // The grid and whether a head is measuring (ready needs both and no test running).
    void SetStation(int rows, int cols, bool measuring);
    // The PLC wrote the start coil. True when a test begins now (the caller starts the set):
    // the coil is written back to 0, end-of-test, pass/fail and bins are cleared, busy rises.
    // A start written while a test runs, or while the station is not ready (no head measuring),
    // waits in the coil until it is.
    bool StartWritten();
    // A start still in the coil that can be taken now (see StartWritten).
    bool PendingStart() const { return coils_[modbus::kCoilStart] && inputs_[modbus::kInputReady]; }
    // The test ended: bins and pass/fail are set first, then busy drops and end-of-test rises.
    void Finish(const std::vector<PositionOutcome>& outcomes);
    bool Busy() const { return busy_; }

    // The registers as the server shows them.
    const std::vector<bool>& Coils() const { return coils_; }
    const std::vector<bool>& Inputs() const { return inputs_; }
    const std::vector<std::uint16_t>& Registers() const { return registers_; }
    // A coil the PLC wrote (the server keeps coils writable).
    void SetCoil(int address, bool value);

private:
    void Refresh();
    std::vector<bool> coils_;
    std::vector<bool> inputs_;
    std::vector<std::uint16_t> registers_;
    int rows_ = 0, cols_ = 0;
    bool measuring_ = false;
    bool busy_ = false;
    bool endOfTest_ = false;
};

}  // namespace control
