#pragma once
// The rolling window of one unit: its last N cycles of readings, with per-channel sums kept up
// to date as cycles come and go (constant work per reading, memory fixed by N).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/station_limits.h"
#include "stats/channel_figures.h"

namespace stats {

inline constexpr int kDefaultWindowLength = 100;
inline constexpr int kMaxWindowLength = 2000;  // 64 units x 2000 cycles stay below 20 MB

constexpr int ClampWindowLength(int length) {
    return length < 1 ? 1 : (length > kMaxWindowLength ? kMaxWindowLength : length);
}

class UnitWindow {
public:
    explicit UnitWindow(int length = kDefaultWindowLength);

    // Adds one cycle: the first `count` readings (at most 64 and at most readings.size()).
    // Bit c of `touched` marks channel c's reading as touched (above its upper limit).
    // A cycle with another channel count than the window holds starts the window afresh.
    void Push(std::span<const std::uint16_t> readings, std::uint64_t touched, int count);
    void Clear();

    int Length() const { return length_; }
    int Filled() const { return filled_; }        // cycles in the window, up to Length()
    int ChannelCount() const { return count_; }
    std::uint64_t Cycles() const { return cycles_; }  // cycles pushed since the last clear

    // The sums of a channel below ChannelCount(); empty sums otherwise.
    ChannelSums Sums(int channel) const;
    // Largest minus smallest quiet reading of the channel; none without a quiet reading.
    // Scans the window: for display, not for every cycle.
    std::optional<int> QuietPeakToPeak(int channel) const;

private:
    static constexpr int kChannels = engine::kMaxChannels;
    int length_;
    int count_ = 0;
    int filled_ = 0;
    int next_ = 0;  // slot the next cycle goes into
    std::uint64_t cycles_ = 0;
    std::vector<std::uint16_t> values_;  // length_ rows of 64 readings
    std::vector<std::uint64_t> touched_;  // one touched mask per row
    // Sums over every reading in the window, and apart over the touched ones (rare, so they
    // are visited by their bits); the quiet sums are the difference.
    std::array<std::int64_t, kChannels> sum_{};
    std::array<std::int64_t, kChannels> sumSq_{};
    std::array<std::int32_t, kChannels> touchedCount_{};
    std::array<std::int64_t, kChannels> touchedSum_{};
    std::array<std::int64_t, kChannels> touchedSumSq_{};
};

}  // namespace stats
