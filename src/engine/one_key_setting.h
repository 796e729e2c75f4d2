#pragma once
// The one-key setting: every unit's latest readings become its baseline, and its limits are
// derived from them with the percentage or the allowances of the parameter record the link
// holds at that moment. A unit without fresh readings keeps its baseline: readings never taken
// (or from a failed read) are no baseline. Runs on a thread of its own; only one at a time.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/station_state.h"
#include "link/usb_channel.h"

namespace engine {

struct Limits {
    std::uint16_t high;
    std::uint16_t low;
};

// One channel's limits from its baseline, in 16-bit arithmetic that wraps: by percentage
// (d = base * percentage / 100, truncated) or by the upper and lower allowances.
Limits DeriveLimits(std::uint16_t base, const headlink::UnitParameterRecord& source);

// The display positions (column, row) a run re-baselines: every one, or those added.
class UnitPositions {
public:
    static UnitPositions All() {
        UnitPositions p;
        p.all_ = true;
        return p;
    }
    void Add(int col, int row) {
        if (InGrid(col, row)) bits_.set(static_cast<std::size_t>(col * kMaxGridRows + row));
    }
    bool Has(int col, int row) const {
        return InGrid(col, row) && (all_ || bits_.test(static_cast<std::size_t>(col * kMaxGridRows + row)));
    }

private:
    static bool InGrid(int col, int row) {
        return col >= 0 && row >= 0 && col < kMaxGridCols && row < kMaxGridRows;
    }
    bool all_ = false;
    std::bitset<kMaxGridCols * kMaxGridRows> bits_;
};

class OneKeySetting {
public:
    enum class Outcome { Done, NotSupported, HeadFailed };

    OneKeySetting(headlink::CUSBChannel& link, StationState& state) : link_(link), state_(state) {}
    ~OneKeySetting() { Join(); }

    // Units done of all units, after each unit (on the worker thread).
    using Progress = std::function<void(int done, int total)>;

    // Starts the thread; false (and nothing started) while an earlier one still runs.
    // `finished` is called on the worker thread at the end. Units outside `only` keep their
    // baseline (the operator chose to leave failing units as they are).
    bool Start(std::function<void(Outcome)> finished, Progress progress = {},
               UnitPositions only = UnitPositions::All());
    bool Running() const { return running_.load(); }
    void Join();
    // The whole run, on the calling thread.
    Outcome Run(const Progress& progress = {}, const UnitPositions& only = UnitPositions::All());

private:
    bool SetUnit(int k, const headlink::ConfigRecord& config,
                 const headlink::UnitParameterRecord& source, const UnitPositions& only);

    headlink::CUSBChannel& link_;
    StationState& state_;
    std::atomic<bool> running_{false};
    std::mutex threadMutex_;
    std::thread thread_;
};

}  // namespace engine
