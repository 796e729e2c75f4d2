/*
 * Runs the one-key setting. Start runs at most one worker at a time, Run checks the device type
 * and walks the unit table, and SetUnit turns each chosen unit's fresh readings into its reference
 * and limits, writing them into the station record and to the head. The config is read again for
 * each unit, so a grid resized mid-run changes how many units are done. The parameter record is
 * taken once at the start. A failed unit makes the outcome HeadFailed, but the later units are
 * still set.
 */
#include "engine/one_key_setting.h"

#include <algorithm>
#include <cmath>

namespace engine {

using headlink::UnitParameterRecord;

// Percentage: base 1000 with PERCENTAGE 10 gives d = 100, so high is 1100 and low is 900.
// Allowances: base 1000 with high 50 and low 30 gives 1050 and 970. The results wrap in 16 bits:
// base 100 with a low allowance of 200 gives a low of 65436.
Limits DeriveLimits(std::uint16_t base, const UnitParameterRecord& source) {
    if (source.TYPE()) {
        const auto d = static_cast<std::uint16_t>(
            static_cast<long long>(std::trunc(base * static_cast<double>(source.PERCENTAGE) / 100.0)));
        return {static_cast<std::uint16_t>(base + d), static_cast<std::uint16_t>(base - d)};
    }
    return {static_cast<std::uint16_t>(base + source.ALLOWEDTHRES_HIGH),
            static_cast<std::uint16_t>(base - source.ALLOWEDTHRES_LOW)};
}

bool OneKeySetting::Start(std::function<void(Outcome)> finished, Progress progress,
                          UnitPositions only) {
    std::lock_guard lock(threadMutex_);
    bool expected = false;
    // Only the caller that flips running_ from false to true starts a worker; any other Start
    // returns false right away.
    if (!running_.compare_exchange_strong(expected, true)) return false;
    // running_ is cleared before `finished` is called, so this join waits for the earlier worker's
    // callback to return.
    if (thread_.joinable()) thread_.join();  // the earlier one has finished
    thread_ = std::thread([this, finished = std::move(finished), progress = std::move(progress),
                           only] {
        const Outcome outcome = Run(progress, only);
        running_ = false;
        if (finished) finished(outcome);
    });
    return true;
}

void OneKeySetting::Join() {
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable()) thread_.join();
}

OneKeySetting::Outcome OneKeySetting::Run(const Progress& progress, const UnitPositions& only) {
    headlink::BlockInfo info;
    // A lost reply is reported as HeadFailed, not NotSupported, so the caller can tell a silent
    // head from the wrong board.
    if (!link_.ReadBlockInfo(info)) return Outcome::HeadFailed;  // no answer is no verdict
    if (!headlink::IsSupportedDeviceType(headlink::UpperAscii(info.DeviceType())))
        return Outcome::NotSupported;
    const UnitParameterRecord source = link_.UnitParameters();
    bool ok = true;
    for (int k = 0; k < kMaxUnits; ++k) {
        const headlink::ConfigRecord config = link_.Config();
        // Progress runs from (1, total) to (total, total); with a 2 x 2 grid it reports 1/4, 2/4,
        // 3/4 and 4/4.
        const int total = std::min(config.EXPANDBOARDROW * config.EXPANDBOARDCOL, kMaxUnits);
        if (k >= total) break;
        // SetUnit comes before `&& ok`, so it still runs after an earlier unit failed.
        ok = SetUnit(k, config, source, only) && ok;
        if (progress) progress(k + 1, total);
    }
    return ok ? Outcome::Done : Outcome::HeadFailed;
}

namespace {
// Writes 64 values as two 64-byte halves after one 20 ms pause, under the sequence lock.
bool WriteArray(headlink::CUSBChannel& link, int unit, std::uint16_t offset, const ChannelValues& values) {
    const auto bytes = headlink::EncodeU16Array(values);
    std::lock_guard seq(link.SequenceLock());
    link.Pause(std::chrono::milliseconds(20));
    // The 64 values take 128 bytes, so the second half goes to offset + 64.
    const bool first = link.WriteMem(headlink::UnitAreaAddress(unit, offset), 64, std::span(bytes).first(64));
    const bool second =
        link.WriteMem(headlink::UnitAreaAddress(unit, offset + 64), 64, std::span(bytes).subspan(64, 64));
    return first && second;
}
}  // namespace

bool OneKeySetting::SetUnit(int k, const headlink::ConfigRecord& config, const UnitParameterRecord& source,
                            const UnitPositions& only) {
    const headlink::UnitTableEntry entry = link_.UnitTableMirror().entries[k];
    const std::uint8_t address = headlink::SelectAddress(config, entry);
    // The whole round under the sequence lock, so no other thread selects a unit meanwhile.
    std::lock_guard seq(link_.SequenceLock());
    // Every unit in the table is selected and then deselected, even one outside the grid or
    // outside `only`, so the select and deselect always come in pairs.
    bool ok = link_.SelectUnit(address, entry.OutputMask());
    const int count = entry.Count();
    if (entry.COL < config.EXPANDBOARDCOL && entry.ROW < config.EXPANDBOARDROW &&
        only.Has(entry.COL, entry.ROW)) {
        ChannelValues base{}, high{}, low{};
        // The station record's reference and limits are updated under the state lock before
        // anything is written to the head.
        const bool held = state_.Locked([&](StationData& d) {
            UnitChannelRecord* rec = d.Record(entry.COL, entry.ROW);
            // Readings that were not read under the current limits are no baseline.
            if (!rec || !rec->freshReadings) return false;
            for (int i = 0; i < count; ++i) {
                base[i] = rec->readings[i];
                const Limits l = DeriveLimits(base[i], source);
                high[i] = l.high;
                low[i] = l.low;
                rec->REFERENCE[i] = base[i];
                rec->THRESHOLD_HIGH[i] = high[i];
                rec->THRESHOLD_LOW[i] = low[i];
            }
            return true;
        });
        // A unit without fresh readings keeps its baseline: the operator was asked for the
        // units with readings only, so skipping it is no failure.
        if (held) {
            ok = WriteArray(link_, k, headlink::kReferenceOffset, base) && ok;
            ok = WriteArray(link_, k, headlink::kThresholdHighOffset, high) && ok;
            ok = WriteArray(link_, k, headlink::kThresholdLowOffset, low) && ok;
        }
    }
    // The deselect runs even after a failed select or write, and its own failure also makes the
    // unit fail.
    ok = link_.SelectUnit(address, 0) && ok;
    return ok;
}

}  // namespace engine
