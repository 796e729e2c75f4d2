/*
 * Implements the station model's bounds-checked accessors and the StationState operations that
 * take the lock. Record and Settings return nullptr outside the arrays, and their const overloads
 * reuse the same checks. StoreReadings files readings only when they belong to the current set and
 * lie inside the painted grid, then tells the observer while still holding the lock. BeginNewSet
 * advances the set under that same lock, so readings taken before it are refused.
 */
#include "engine/station_state.h"

namespace engine {

UnitChannelRecord* StationData::Record(int col, int row) {
    // The check is against the array capacity of 9 x 9, not the painted grid. Callers that need
    // the grid compare with GUICOL and GUIROW, as StoreReadings does.
    if (col < 0 || row < 0 || col >= kMaxGridCols || row >= kMaxGridRows) return nullptr;
    return &records[col][row];
}

const UnitChannelRecord* StationData::Record(int col, int row) const {
    return const_cast<StationData*>(this)->Record(col, row);
}

UnitSettings* StationData::Settings(int unit) {
    return unit >= 0 && unit < kMaxUnits ? &unitSettings[unit] : nullptr;
}

const UnitSettings* StationData::Settings(int unit) const {
    return const_cast<StationData*>(this)->Settings(unit);
}

std::uint16_t StationData::Firmware(int unit) const {
    // A unit number outside the table reads as firmware 0.
    return unit >= 0 && unit < kMaxUnits ? unitFirmware[unit] : 0;
}

bool StationData::SetGrid(int rows, int cols) {
    if (!LayoutAccepted(rows, cols)) return false;
    GUIROW = rows;
    GUICOL = cols;
    // A new grid puts other units (or the same ones reloaded) at the positions: none of the
    // readings held belongs to them until the measurement files new ones.
    for (auto& column : records)
        for (UnitChannelRecord& r : column) r.freshReadings = false;
    return true;
}

void StationData::ClearExcessLatches() {
    // Only positions inside the current grid are cleared; latches outside it keep their values.
    for (int col = 0; col < GUICOL; ++col)
        for (int row = 0; row < GUIROW; ++row)
            if (UnitChannelRecord* r = Record(col, row)) r->excessLatches.fill(0);
}

void StationData::LoadColours(const headlink::ConfigRecord& config) {
    display.BAR = config.BAR;
    display.OVER = config.OVER;
    display.HIGH = config.HIGH;
    display.LOW = config.LOW;
    display.MASK = config.MASK;
    display.ENABLEBAR = config.barFlags & headlink::ConfigRecord::ENABLEBAR;
    display.ENABLEOVER = config.barFlags & headlink::ConfigRecord::ENABLEOVER;
    display.ENABLEMASK = config.barFlags & headlink::ConfigRecord::ENABLEMASK;
}

StationData StationState::Snapshot() const {
    std::lock_guard lock(mutex_);
    return data_;
}

bool StationState::StoreReadings(int col, int row, std::span<const std::uint16_t> values,
                                 int count, std::uint64_t readInSet) {
    std::lock_guard lock(mutex_);
    // The set is compared under the mutex that BeginNewSet also holds. A filing therefore lands
    // either before a new set starts, and is then cleared, or is refused. kAnySet skips the check.
    if (readInSet != kAnySet && readInSet != set_.load()) return false;
    // Negative positions pass this test, but Record rejects them.
    if (col >= data_.GUICOL || row >= data_.GUIROW) return false;
    UnitChannelRecord* record = data_.Record(col, row);
    if (!record) return false;
    CopyChannels(record->readings, values, count);
    record->freshReadings = true;
    // The observer runs under the lock, which is why SetReadingsObserver, by taking the lock,
    // ensures the previous observer is no longer being called once it returns.
    if (observer_) observer_->ReadingsFiled(col, row, *record);
    return true;
}

void StationState::BeginNewSet() {
    std::lock_guard lock(mutex_);
    ++set_;
    data_.ClearExcessLatches();
    for (auto& column : data_.records)
        for (UnitChannelRecord& record : column) record.freshReadings = false;
}

void StationState::MarkStale(int col, int row) {
    std::lock_guard lock(mutex_);
    if (UnitChannelRecord* record = data_.Record(col, row)) record->freshReadings = false;
}

void StationState::SetReadingsObserver(ReadingsObserver* observer) {
    std::lock_guard lock(mutex_);
    observer_ = observer;
}

}  // namespace engine
