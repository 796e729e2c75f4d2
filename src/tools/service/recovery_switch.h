#pragma once
// The quick recovery switch: device type "ZentarioV2", the global settings and the grid of the
// config record, and for one-to-N the unit table entries of N units on one expand board.
#include <atomic>
#include <optional>
#include <string>

#include "link/usb_channel.h"

namespace service {

inline constexpr char kRecoveryDeviceType[] = "ZentarioV2";
inline constexpr int kRecoveryChannels = 40;

enum class SwitchOutcome {
    Done,                     // everything written and the device type read back as written
    Failed,                   // an exchange failed or the device type did not read back
    LayoutWrittenUnconfirmed, // one-to-N: layout written, device type not confirmed afterwards
};

// The config record fields the switch sets: columns and rows 0, 0 for one-to-one, N, 1 for N.
void ApplyRecoveryConfig(headlink::ConfigRecord& config, int columns, int rows);

// The unit table entry of the unit at column c, row r of a grid with `columns` columns.
headlink::UnitTableEntry RecoveryUnitEntry(int c, int r, int columns);

// The device type text read back from BLOCK_INFO (not upper-cased); nullopt on a failed read.
std::optional<std::string> ReadDeviceType(headlink::CUSBChannel& link);

// One-to-one: device type, read-back, then the config record with a 0 x 0 grid. The unit table
// is left alone. The config record is written only after the device type has read back.
SwitchOutcome SwitchToOneToOne(headlink::CUSBChannel& link);

// One-to-N (N = 2..8): device type, config record with an N x 1 grid, the unit table entries of
// the N units (each a 150 ms / 20 ms paced round under one sequence-lock hold), then the device
// type read-back. Stops at the first failed exchange, so nothing is written from a mirror that
// could not be read. `cancel` stops it between units.
SwitchOutcome SwitchToOneToN(headlink::CUSBChannel& link, int n,
                             const std::atomic<bool>* cancel = nullptr);

}  // namespace service
