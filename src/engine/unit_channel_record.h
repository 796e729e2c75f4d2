#pragma once
// Everything the station knows about the unit shown at one display position.
#include <array>
#include <cstdint>
#include <span>

#include "engine/station_limits.h"

namespace engine {

enum ChannelMode : std::uint8_t {
    MODE_BOTH = 0,
    MODE_HIDDEN = 1,
    MODE_SHADED = 2,
    MODE_LOW_ONLY = 4,
    MODE_HIGH_ONLY = 8,
};

using ChannelValues = std::array<std::uint16_t, kMaxChannels>;
using ChannelBytes = std::array<std::uint8_t, kMaxChannels>;

constexpr ChannelBytes IdentityOrder() {
    ChannelBytes order{};
    for (int i = 0; i < kMaxChannels; ++i) order[i] = static_cast<std::uint8_t>(i);
    return order;
}

struct UnitChannelRecord {
    ChannelValues THRESHOLD_HIGH{};
    ChannelValues THRESHOLD_LOW{};
    ChannelBytes MASK{};
    ChannelValues readings{};
    ChannelValues REFERENCE{};
    ChannelBytes CHANNELORDER = IdentityOrder();
    double VIEWDATARANGE_MAX = 8000.0;
    double VIEWDATARANGE_MIN = 0.0;
    ChannelBytes excessLatches{};
    std::uint8_t PEARSONEN = 0;
    double similarity = 0.0;
    double PEARSONTHRES = 0.0;
    std::uint8_t channelCount = 0;  // min(CHANNELNUMBER, 64)
    // Whether `readings` were filed since the unit was loaded and the last raw read of it
    // succeeded. A unit without fresh readings is neither PASS nor FAIL: it waits.
    bool freshReadings = false;
    // The loader has put up the grid but not (yet, or not successfully) this unit's set-up:
    // nothing of the record means anything, so the unit is shown as an empty waiting cell.
    bool setupPending = false;
};

// Copies min(count, 64) entries from slot 0 on; the slots above keep what they held.
template <typename T>
void CopyChannels(std::array<T, kMaxChannels>& dst, std::span<const T> src, int count) {
    int n = count < 0 ? 0 : (count > kMaxChannels ? kMaxChannels : count);
    if (n > static_cast<int>(src.size())) n = static_cast<int>(src.size());
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}

}  // namespace engine
