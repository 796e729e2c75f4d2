/*
 * Switches a connected head to a recovery layout over a CUSBChannel. One-to-one writes the device
 * type, confirms it by reading BLOCK_INFO back, then rewrites the config record with a 0 x 0 grid.
 * One-to-N writes the type and an N x 1 config, rewrites one unit table entry per unit, and
 * confirms the type only at the end. Each config or unit table change reads the head's record into
 * the link's mirror, edits it and writes it back under the link's sequence lock, so no other
 * sequence can come between the read and the write.
 */
#include "tools/service/recovery_switch.h"

#include <mutex>

#include "tools/service/head_text.h"

namespace service {
namespace {

using std::chrono::milliseconds;
// The pause before and after each unit's round in SwitchToOneToN; kInnerPause separates the unit
// table read and write inside a round.
constexpr milliseconds kRoundPause{150};
constexpr milliseconds kInnerPause{20};

bool WriteDeviceType(headlink::CUSBChannel& link) {
    return link.SetDeviceType(headlink::TextField(kRecoveryDeviceType));
}

bool DeviceTypeConfirmed(headlink::CUSBChannel& link) {
    const auto type = ReadDeviceType(link);
    // A failed read gives nullopt, which counts as not confirmed, the same as a mismatch.
    return type && FromHeadText(*type) == QLatin1String(kRecoveryDeviceType);
}

// Reads the config record, sets the recovery fields and writes it. A record that could not be
// read is not written: the mirror would still hold an older read.
bool WriteRecoveryConfig(headlink::CUSBChannel& link, int columns, int rows) {
    std::lock_guard seq(link.SequenceLock());
    if (!link.ReadConfigRecord()) return false;
    headlink::ConfigRecord config = link.Config();
    ApplyRecoveryConfig(config, columns, rows);
    link.SetConfig(config);
    return link.WriteConfigRecord();
}

bool WriteUnitEntry(headlink::CUSBChannel& link, int k, const headlink::UnitTableEntry& entry) {
    std::lock_guard seq(link.SequenceLock());
    link.Pause(kInnerPause);
    if (!link.ReadUnitTable()) return false;
    headlink::UnitTable table = link.UnitTableMirror();
    // k must be below the table's entry count; SwitchToOneToN keeps it at most 7, since n is
    // limited to 2..8 and the grid has one row.
    table.entries[static_cast<std::size_t>(k)] = entry;
    link.SetUnitTableMirror(table);
    link.Pause(kInnerPause);
    return link.WriteUnitTable();
}

}  // namespace

void ApplyRecoveryConfig(headlink::ConfigRecord& config, int columns, int rows) {
    config.VIEWDATARANGE_MAX = 2000;
    config.VIEWDATARANGE_MIN = 0;
    config.TYPE = 1;
    config.PERCENTAGE = 10;
    config.ALLOWEDTHRES_HIGH = 100;
    config.ALLOWEDTHRES_LOW = 100;
    config.GUIOVERD = 0;
    config.EXPANDBOARDNUM = 1;
    config.EXPANDBOARDADDRESS = {0x70, 0, 0, 0, 0, 0, 0, 0};
    config.EXPANDBOARDCOL = static_cast<std::uint8_t>(columns);
    config.EXPANDBOARDROW = static_cast<std::uint8_t>(rows);
}

headlink::UnitTableEntry RecoveryUnitEntry(int c, int r, int columns) {
    // Row-major unit index, eight channels per address: with 9 columns, c = 0 and r = 1 give f =
    // 9, so ADDRESS 1 and CHANNEL 1; in a one-row grid f is just c.
    const int f = columns * r + c;
    headlink::UnitTableEntry entry;
    // COL and ROW keep only the low four bits, so a 16 would wrap to 0.
    entry.COL = static_cast<std::uint8_t>(c & 0x0F);
    entry.ROW = static_cast<std::uint8_t>(r & 0x0F);
    entry.CHANNELNUMBER = kRecoveryChannels;
    entry.ADDRESS = static_cast<std::uint8_t>(f / 8);
    entry.CHANNEL = static_cast<std::uint8_t>(f % 8);
    return entry;
}

std::optional<std::string> ReadDeviceType(headlink::CUSBChannel& link) {
    headlink::BlockInfo info;
    if (!link.ReadBlockInfo(info)) return std::nullopt;
    return info.DeviceType();
}

SwitchOutcome SwitchToOneToOne(headlink::CUSBChannel& link) {
    if (!WriteDeviceType(link) || !DeviceTypeConfirmed(link)) return SwitchOutcome::Failed;
    return WriteRecoveryConfig(link, 0, 0) ? SwitchOutcome::Done : SwitchOutcome::Failed;
}

SwitchOutcome SwitchToOneToN(headlink::CUSBChannel& link, int n, const std::atomic<bool>* cancel) {
    if (n < 2 || n > 8) return SwitchOutcome::Failed;
    if (!WriteDeviceType(link) || !WriteRecoveryConfig(link, n, 1)) return SwitchOutcome::Failed;
    // The grid comes from the link's config mirror, which WriteRecoveryConfig set to N columns and
    // one row just before, so the loops visit N units.
    const headlink::ConfigRecord config = link.Config();
    int k = 0;
    for (int r = 0; r < config.EXPANDBOARDROW; ++r) {
        for (int c = 0; c < config.EXPANDBOARDCOL; ++c, ++k) {
            // Cancel is checked only before a unit's round; entries already written stay in the
            // head and the result is Failed.
            if (cancel && cancel->load()) return SwitchOutcome::Failed;
            link.Pause(kRoundPause);
            if (!WriteUnitEntry(link, k, RecoveryUnitEntry(c, r, config.EXPANDBOARDCOL)))
                return SwitchOutcome::Failed;
            link.Pause(kRoundPause);
        }
    }
    // The layout is already in the head here, so a failed read-back is reported as
    // LayoutWrittenUnconfirmed rather than Failed.
    return DeviceTypeConfirmed(link) ? SwitchOutcome::Done : SwitchOutcome::LayoutWrittenUnconfirmed;
}

}  // namespace service
