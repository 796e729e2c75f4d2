/*
 * Keeps the three Modbus tables as plain vectors and steps them through the start and end-of-test
 * handshake. StartWritten clears the last results and raises busy, Finish writes the results and
 * drops busy, and Refresh recomputes the status inputs and grid registers after each change.
 */
#include "control/modbus_map.h"

#include <algorithm>

namespace control {

using namespace modbus;

ModbusMap::ModbusMap()
    : coils_(kCoils, false), inputs_(kInputs, false), registers_(kRegisters, 0) {}

void ModbusMap::SetStation(int rows, int cols, bool measuring) {
    rows_ = rows;
    cols_ = cols;
    measuring_ = measuring;
    Refresh();
}

void ModbusMap::SetCoil(int address, bool value) {
    if (address >= 0 && address < kCoils) coils_[address] = value;
}

bool ModbusMap::StartWritten() {
    if (!PendingStart()) return false;
    coils_[kCoilStart] = false;  // armed again for the next start
    endOfTest_ = false;
    busy_ = true;
    // Only the per-position entries from index 16 on are cleared; ready, busy, end-of-test, rows,
    // columns and the test count sit below that.
    std::fill(inputs_.begin() + kInputFirstPosition, inputs_.end(), false);
    std::fill(registers_.begin() + kRegisterFirstBin, registers_.end(), 0);
    Refresh();
    return true;
}

void ModbusMap::Finish(const std::vector<PositionOutcome>& outcomes) {
    for (const PositionOutcome& o : outcomes) {
        if (o.row < 0 || o.col < 0 || o.col >= cols_ || o.row >= rows_) continue;
        // Row 1, column 2 of a 4-column grid is position 6, which sets inputs 28 and 29 and
        // register 22.
        const int i = o.row * cols_ + o.col;
        if (i >= engine::kMaxUnits) continue;
        inputs_[kInputFirstPosition + 2 * i] = o.pass;
        inputs_[kInputFirstPosition + 2 * i + 1] = o.fail;
        registers_[kRegisterFirstBin + i] = static_cast<std::uint16_t>(o.bin);
    }
    // The uint16 cast makes 65535 + 1 wrap to 0.
    registers_[kRegisterTests] = static_cast<std::uint16_t>(registers_[kRegisterTests] + 1);
    busy_ = false;
    endOfTest_ = true;  // last: everything it vouches for is in place
    Refresh();
}

void ModbusMap::Refresh() {
    registers_[kRegisterRows] = static_cast<std::uint16_t>(rows_);
    registers_[kRegisterCols] = static_cast<std::uint16_t>(cols_);
    inputs_[kInputBusy] = busy_;
    inputs_[kInputEndOfTest] = endOfTest_;
    // An empty grid is never ready, so PendingStart stays false until a layout exists.
    inputs_[kInputReady] = measuring_ && rows_ * cols_ > 0 && !busy_;
}

}  // namespace control
