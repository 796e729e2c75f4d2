/*
 * Hands filings from the filing thread to the user-interface thread through a fixed ring. The
 * filing thread copies a record's readings and touched bits into the slot at written_ modulo
 * kCapacity, then publishes it by advancing written_. Drain walks from read_ up to the written_ it
 * loaded and advances read_ after each slot. Both counters only grow, so their difference is the
 * number of filings waiting.
 */
#include "stats/readings_inbox.h"

#include "stats/channel_figures.h"

#include <algorithm>
#include <chrono>

namespace stats {

std::uint64_t TouchedChannels(const engine::UnitChannelRecord& record, int count) {
    std::uint64_t touched = 0;
    for (int c = 0; c < std::min(count, engine::kMaxChannels); ++c) {
        const std::uint16_t high = record.THRESHOLD_HIGH[c];
        // A channel whose upper limit was never set (0) has no touch to tell apart.
        const bool hit = IsJudgedMode(record.MASK[c]) & (high != 0) & (record.readings[c] > high);
        touched |= std::uint64_t{hit} << c;
    }
    return touched;
}

ReadingsInbox::ReadingsInbox() : slots_(std::make_unique<std::array<FiledReadings, kCapacity>>()) {}

void ReadingsInbox::ReadingsFiled(int col, int row, const engine::UnitChannelRecord& record) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    // The unsigned difference stays right as both counters grow. For example, written 600 and read
    // 88 leave 512 waiting, so this filing is dropped rather than overwrite a slot not yet
    // drained.
    if (w - read_.load(std::memory_order_acquire) >= kCapacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    FiledReadings& slot = (*slots_)[w % kCapacity];
    slot.col = col;
    slot.row = row;
    slot.count = std::min<int>(record.channelCount, engine::kMaxChannels);
    slot.touched = TouchedChannels(record, slot.count);
    slot.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    slot.readings = record.readings;
    // The release store publishes the filled slot, so a Drain that loads this value with acquire
    // sees every field written above.
    written_.store(w + 1, std::memory_order_release);
}

int ReadingsInbox::Drain(const std::function<void(const FiledReadings&)>& take) {
    const std::uint64_t end = written_.load(std::memory_order_acquire);
    std::uint64_t r = read_.load(std::memory_order_relaxed);
    int taken = 0;
    for (; r != end; ++r, ++taken) {
        take((*slots_)[r % kCapacity]);
        // read_ advances only after take returns, so the producer cannot reuse this slot while
        // take still reads it.
        read_.store(r + 1, std::memory_order_release);
    }
    return taken;
}

}  // namespace stats
