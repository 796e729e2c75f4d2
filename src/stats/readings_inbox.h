#pragma once
// The hand-over of filed readings from the measurement thread to the statistics: a fixed ring
// the filing thread copies into (under the station state's lock, so filings never race each
// other) and the user-interface thread drains. Nothing waits; a full ring drops the filing
// and counts it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/readings_observer.h"

namespace stats {

// One unit's readings as filed.
struct FiledReadings {
    int col = 0, row = 0;
    int count = 0;
    std::uint64_t touched = 0;  // bit c: channel c read above its upper limit (judged channels)
    std::int64_t timeMs = 0;    // steady clock, milliseconds
    std::array<std::uint16_t, engine::kMaxChannels> readings{};
};

// Which readings of a record count as touched: judged channels with an upper limit set,
// reading above it.
std::uint64_t TouchedChannels(const engine::UnitChannelRecord& record, int count);

class ReadingsInbox final : public engine::ReadingsObserver {
public:
    static constexpr int kCapacity = 512;  // several cycles of a full 64-unit station

    ReadingsInbox();
    void ReadingsFiled(int col, int row, const engine::UnitChannelRecord& record) override;

    // Consumer side (one thread): hands every waiting filing to `take`, oldest first.
    // Returns how many were handed over.
    int Drain(const std::function<void(const FiledReadings&)>& take);
    // Filings lost because the ring was full.
    std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<std::array<FiledReadings, kCapacity>> slots_;
    std::atomic<std::uint64_t> written_{0};  // filings published (producer)
    std::atomic<std::uint64_t> read_{0};     // filings taken (consumer)
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace stats
