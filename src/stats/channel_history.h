#pragma once
// A unit's readings over the last minutes for the history chart: time is cut into equal
// buckets and each bucket keeps the mean of the readings filed in it, so a chart never has
// more points per channel than there are buckets, however fast the head measures.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "engine/station_limits.h"

namespace stats {

struct HistoryPoint {
    std::int64_t timeMs;  // start of the bucket
    double value;
};

class ChannelHistory {
public:
    // Keeps `spanMs` of history in `buckets` buckets (both at least 1).
    ChannelHistory(std::int64_t spanMs, int buckets);

    // Adds one cycle's first `count` readings (count clamped to 0..64 and readings.size()).
    void Add(std::int64_t timeMs, std::span<const std::uint16_t> readings, int count);
    // The channel's bucket means, oldest first, of the buckets starting after nowMs - span.
    std::vector<HistoryPoint> Points(int channel, std::int64_t nowMs) const;
    std::int64_t BucketMs() const { return bucketMs_; }
    int Buckets() const { return int(buckets_.size()); }

private:
    struct Bucket {
        std::int64_t index;  // timeMs / bucketMs_
        std::uint32_t cycles[engine::kMaxChannels];
        std::uint64_t sums[engine::kMaxChannels];
    };
    std::int64_t spanMs_;
    std::int64_t bucketMs_;
    std::size_t capacity_;
    std::deque<Bucket> buckets_;
};

}  // namespace stats
