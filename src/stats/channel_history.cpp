/*
 * Each cycle's readings are filed into time buckets of spanMs/buckets milliseconds. A bucket keeps
 * a count and a sum per channel, and the deque holds at most `buckets` of them. Points turns one
 * channel's buckets into means for the chart. Add opens a new bucket only for a later index, so
 * times are expected in order.
 */
#include "stats/channel_history.h"

#include <algorithm>

namespace stats {

ChannelHistory::ChannelHistory(std::int64_t spanMs, int buckets)
    : spanMs_(std::max<std::int64_t>(spanMs, 1)),
      bucketMs_(std::max<std::int64_t>(spanMs_ / std::max(buckets, 1), 1)),
      capacity_(std::size_t(std::max(buckets, 1))) {}

void ChannelHistory::Add(std::int64_t timeMs, std::span<const std::uint16_t> readings, int count) {
    count = std::clamp(count, 0, std::min<int>(engine::kMaxChannels, int(readings.size())));
    // With 2000 ms buckets, timeMs 5100 falls in bucket 2.
    const std::int64_t index = timeMs / bucketMs_;
    // A reading older than the newest bucket (a clock step) joins the newest bucket.
    if (buckets_.empty() || index > buckets_.back().index) {
        // The oldest bucket is dropped first, so memory stays at `buckets` buckets.
        if (buckets_.size() == capacity_) buckets_.pop_front();
        buckets_.push_back(Bucket{index, {}, {}});
    }
    Bucket& b = buckets_.back();
    for (int c = 0; c < count; ++c) {
        ++b.cycles[c];
        b.sums[c] += readings[c];
    }
}

std::vector<HistoryPoint> ChannelHistory::Points(int channel, std::int64_t nowMs) const {
    std::vector<HistoryPoint> points;
    if (channel < 0 || channel >= engine::kMaxChannels) return points;
    points.reserve(buckets_.size());
    for (const Bucket& b : buckets_) {
        const std::int64_t start = b.index * bucketMs_;
        // Buckets that start at or before nowMs - span are left out, and so are buckets where this
        // channel got no reading (a cycle with a smaller count). Skipping the latter also avoids
        // dividing by zero.
        if (start <= nowMs - spanMs_ || b.cycles[channel] == 0) continue;
        points.push_back({start, double(b.sums[channel]) / b.cycles[channel]});
    }
    return points;
}

}  // namespace stats
