#pragma once
// The station's model: one record per display position, the display-wide options and the
// per-unit measurement settings. Threads share it through one short lock (Locked / Snapshot)
// plus two atomics, so the painter never waits longer than a copy of one unit's readings.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "engine/position_hold.h"
#include "engine/readings_observer.h"
#include "engine/station_limits.h"
#include "engine/unit_channel_record.h"
#include "link/records.h"

namespace engine {

struct DisplayOptions {
    headlink::ColourValue BAR = headlink::MakeColour(150, 150, 255);
    headlink::ColourValue OVER = headlink::MakeColour(100, 255, 100);
    headlink::ColourValue HIGH = headlink::MakeColour(200, 100, 100);
    headlink::ColourValue LOW = headlink::MakeColour(200, 200, 100);
    headlink::ColourValue MASK = headlink::MakeColour(100, 100, 100);
    bool ENABLEBAR = true;
    bool ENABLEOVER = true;
    bool ENABLEMASK = false;
    int excessIndication = 0;  // copy of GUIOVERD
    int selectedRow = 0, selectedCol = 0, selectedSlot = 0;
    std::uint8_t showVerdict = 1;
};

// The measuring settings of one unit, copied from its parameter record.
struct UnitSettings {
    std::uint8_t USERGAIN = 7;
    std::uint8_t CURRENT = 0;
    std::uint8_t DISCHARGETIME = 0;
    std::uint8_t DELAYTIME = 0;
};

struct StationData {
    int GUIROW = 2;
    int GUICOL = 2;
    DisplayOptions display;
    // Indexed [col][row] by display position; every accepted layout fits.
    std::array<std::array<UnitChannelRecord, kMaxGridRows>, kMaxGridCols> records{};
    // Indexed by unit number n = row x EXPANDBOARDCOL + column.
    std::array<UnitSettings, kMaxUnits> unitSettings{};
    std::array<std::uint16_t, kMaxUnits> unitFirmware{};
    // Indexed [col][row] by display position: what holds each position's verdict back.
    std::array<std::array<PositionHold, kMaxGridRows>, kMaxGridCols> holds{};

    // The record at a display position; nullptr for a position the state does not hold.
    UnitChannelRecord* Record(int col, int row);
    const UnitChannelRecord* Record(int col, int row) const;
    // A unit's settings; nullptr beyond the units held.
    UnitSettings* Settings(int unit);
    const UnitSettings* Settings(int unit) const;
    std::uint16_t Firmware(int unit) const;

    // Sets the painted grid; refused (false, nothing changed) beyond what the state holds. Every
    // record then waits for fresh readings.
    bool SetGrid(int rows, int cols);
    // Sets every excess latch of every unit inside the grid to 0.
    void ClearExcessLatches();
    // The five colours and ENABLEBAR/ENABLEOVER/ENABLEMASK (bits 0..2 of byte 55).
    void LoadColours(const headlink::ConfigRecord& config);
};

class StationState {
public:
    // Runs fn(StationData&) under the state's lock; keep it short.
    template <typename F>
    decltype(auto) Locked(F&& fn) {
        std::lock_guard lock(mutex_);
        return fn(data_);
    }
    template <typename F>
    decltype(auto) Locked(F&& fn) const {
        std::lock_guard lock(mutex_);
        return fn(static_cast<const StationData&>(data_));
    }
    StationData Snapshot() const;

    // Files the first `count` values as the readings of the record at (col, row), only when
    // that position lies inside the painted grid. Returns whether they were filed.
    // Marks them fresh. readInSet: the set (SetNumber) noted before the readings were taken;
    // readings of an earlier set are not filed (they may be of the panels taken out).
    static constexpr std::uint64_t kAnySet = ~std::uint64_t{0};
    bool StoreReadings(int col, int row, std::span<const std::uint16_t> values, int count,
                       std::uint64_t readInSet = kAnySet);
    // A new set of parts begins (a handler's start of test): every excess latch of the grid is
    // cleared and every unit waits for readings taken from now on.
    void BeginNewSet();
    // The current set: a measurement cycle notes it before its first read.
    std::uint64_t SetNumber() const { return set_.load(); }
    // The unit at (col, row) has no fresh readings any more (its raw read failed); its old
    // readings stay for the picture but are not judged. Positions outside are ignored.
    void MarkStale(int col, int row);
    // Tells `observer` of every filing from now on; nullptr stops it. Once this returns, the
    // previous observer is no longer being called.
    void SetReadingsObserver(ReadingsObserver* observer);

    std::atomic<int> running{0};    // 1 while the measurement is to go on
    std::atomic<int> failCount{0};  // FAIL units in the last judging pass
    std::atomic<int> waitingCount{0};  // units of that pass still without fresh readings

private:
    mutable std::mutex mutex_;
    StationData data_;
    ReadingsObserver* observer_ = nullptr;  // guarded by mutex_
    std::atomic<std::uint64_t> set_{0};     // changed under mutex_
};

}  // namespace engine
