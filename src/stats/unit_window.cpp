/*
 * Keeps a unit's last N cycles in a fixed ring of rows of 64 readings, with one touched bit mask
 * per row. Running sums over all readings and separate sums over the touched ones are updated as
 * each cycle enters and the oldest leaves, so Sums can read the quiet figures without scanning the
 * window. Push decides whether the ring is still filling or is replacing its oldest row.
 * QuietPeakToPeak is the only method that walks the rows.
 */
#include "stats/unit_window.h"

#include <algorithm>
#include <bit>

namespace stats {

UnitWindow::UnitWindow(int length)
    : length_(ClampWindowLength(length)),
      values_(std::size_t(length_) * kChannels),
      touched_(std::size_t(length_)) {}

void UnitWindow::Clear() {
    count_ = filled_ = next_ = 0;
    cycles_ = 0;
    sum_.fill(0);
    sumSq_.fill(0);
    touchedCount_.fill(0);
    touchedSum_.fill(0);
    touchedSumSq_.fill(0);
}

namespace {
// Calls fn(c) for every set bit c of mask.
template <typename F>
void ForEachBit(std::uint64_t mask, F fn) {
    while (mask) {
        fn(std::countr_zero(mask));
        // Clears the lowest set bit: 0b1010 becomes 0b1000, so the loop runs once for each set
        // bit.
        mask &= mask - 1;
    }
}
}  // namespace

void UnitWindow::Push(std::span<const std::uint16_t> readings, std::uint64_t touched, int count) {
    // Caps count at both 64 and the span size, so the loops below never read past the input.
    count = std::clamp(count, 0, std::min<int>(kChannels, int(readings.size())));
    // A change in channel count makes the old sums meaningless for the new layout, so the window
    // restarts. Clear resets next_ and filled_, which means old rows are overwritten before they
    // are read again.
    if (count != count_) {
        Clear();
        count_ = count;
    }
    // Drops touched bits for channels beyond count. The mask is only built when count is below 64,
    // because shifting a 64-bit 1 by 64 is undefined.
    if (count < kChannels) touched &= (std::uint64_t{1} << count) - 1;
    std::uint16_t* row = &values_[std::size_t(next_) * kChannels];
    const std::uint16_t* in = readings.data();
    if (filled_ == length_) {
        // The oldest cycle leaves the window as the new one comes in.
        ForEachBit(touched_[next_], [&](int c) {
            const std::int64_t r = row[c];
            --touchedCount_[c];
            touchedSum_[c] -= r;
            touchedSumSq_[c] -= r * r;
        });
        for (int c = 0; c < count; ++c) {
            const std::uint32_t r = in[c], old = row[c];
            sum_[c] += std::int64_t(r) - std::int64_t(old);
            // r * r is taken in 32 bits, and even 65535 × 65535 = 4294836225 fits below 2^32, so
            // no square overflows before it is widened.
            sumSq_[c] += std::int64_t(r * r) - std::int64_t(old * old);
            row[c] = in[c];
        }
    } else {
        ++filled_;
        for (int c = 0; c < count; ++c) {
            const std::uint32_t r = in[c];
            sum_[c] += r;
            sumSq_[c] += std::int64_t(r * r);
            row[c] = in[c];
        }
    }
    ForEachBit(touched, [&](int c) {
        const std::int64_t r = in[c];
        ++touchedCount_[c];
        touchedSum_[c] += r;
        touchedSumSq_[c] += r * r;
    });
    touched_[next_] = touched;
    // Wraps the slot: with length 100, slot 99 is followed by slot 0.
    next_ = next_ + 1 == length_ ? 0 : next_ + 1;
    ++cycles_;
}

ChannelSums UnitWindow::Sums(int channel) const {
    if (channel < 0 || channel >= count_) return {};
    // Quiet figures are everything minus the touched part: with 10 cycles filled and 3 touched,
    // the quiet count is 7.
    return ChannelSums{filled_ - touchedCount_[channel], sum_[channel] - touchedSum_[channel],
                       std::uint64_t(sumSq_[channel] - touchedSumSq_[channel]), touchedCount_[channel],
                       touchedSum_[channel]};
}

std::optional<int> UnitWindow::QuietPeakToPeak(int channel) const {
    if (channel < 0 || channel >= count_) return std::nullopt;
    // The starting values lie outside the 16-bit reading range, so the first quiet reading
    // replaces both.
    int low = 65536, high = -1;
    for (int slot = 0; slot < filled_; ++slot) {
        if ((touched_[slot] >> channel) & 1u) continue;
        const int r = values_[std::size_t(slot) * kChannels + channel];
        low = std::min(low, r);
        high = std::max(high, r);
    }
    // high stays at -1 only when every filled slot had this channel touched, or when nothing has
    // been filled yet.
    if (high < 0) return std::nullopt;
    return high - low;
}

}  // namespace stats
