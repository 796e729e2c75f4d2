#include "stats/unit_window.h"

#include <algorithm>

namespace stats {

UnitWindow::UnitWindow(int length)
    : length_(ClampWindowLength(length)),
      values_(std::size_t(length_) * kChannels),
      touched_(std::size_t(length_)) {}

void UnitWindow::Clear() {
    count_ = filled_ = next_ = 0;
    cycles_ = 0;
    quietCount_.fill(0);
    quietSum_.fill(0);
    quietSumSq_.fill(0);
    touchedCount_.fill(0);
    touchedSum_.fill(0);
}

void UnitWindow::Push(std::span<const std::uint16_t> readings, std::uint64_t touched, int count) {
    count = std::clamp(count, 0, std::min<int>(kChannels, int(readings.size())));
    if (count != count_) {
        Clear();
        count_ = count;
    }
    std::uint16_t* row = &values_[std::size_t(next_) * kChannels];
    if (filled_ == length_) {
        // The oldest cycle leaves the window: take it out of the sums first.
        const std::uint64_t old = touched_[next_];
        for (int c = 0; c < count; ++c) {
            const std::int64_t r = row[c];
            const std::int32_t t = std::int32_t((old >> c) & 1u);
            quietCount_[c] -= 1 - t;
            quietSum_[c] -= (1 - t) * r;
            quietSumSq_[c] -= std::uint64_t((1 - t) * r * r);
            touchedCount_[c] -= t;
            touchedSum_[c] -= t * r;
        }
    } else {
        ++filled_;
    }
    for (int c = 0; c < count; ++c) {
        const std::int64_t r = readings[c];
        const std::int32_t t = std::int32_t((touched >> c) & 1u);
        quietCount_[c] += 1 - t;
        quietSum_[c] += (1 - t) * r;
        quietSumSq_[c] += std::uint64_t((1 - t) * r * r);
        touchedCount_[c] += t;
        touchedSum_[c] += t * r;
        row[c] = readings[c];
    }
    touched_[next_] = count == kChannels ? touched : touched & ((std::uint64_t{1} << count) - 1);
    next_ = next_ + 1 == length_ ? 0 : next_ + 1;
    ++cycles_;
}

ChannelSums UnitWindow::Sums(int channel) const {
    if (channel < 0 || channel >= count_) return {};
    return ChannelSums{quietCount_[channel], quietSum_[channel], quietSumSq_[channel],
                       touchedCount_[channel], touchedSum_[channel]};
}

std::optional<int> UnitWindow::QuietPeakToPeak(int channel) const {
    if (channel < 0 || channel >= count_) return std::nullopt;
    int low = 65536, high = -1;
    for (int slot = 0; slot < filled_; ++slot) {
        if ((touched_[slot] >> channel) & 1u) continue;
        const int r = values_[std::size_t(slot) * kChannels + channel];
        low = std::min(low, r);
        high = std::max(high, r);
    }
    if (high < 0) return std::nullopt;
    return high - low;
}

}  // namespace stats
