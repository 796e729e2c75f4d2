#pragma once
// The figures of one channel over its rolling window: rest level and noise (from the readings
// at or below the upper limit), drift from the baseline, capability against the limits its
// mode judges, and the touch signal with its signal-to-noise ratio.
//
// The capability is a Ppk: min(H - mean, mean - L) / 3 sigma with sigma the overall sample
// standard deviation of the window's quiet readings (no subgroups, so no within-subgroup sigma
// as a Cpk would take). Readings above the upper limit count as touches and are left out, so
// noise that crosses the upper limit does not lower it: such a channel is flagged by how often
// it is above the limit instead (aboveAlways, aboveMostly).
#include <cstdint>
#include <optional>

namespace stats {

// What a rolling window keeps for one channel. "Quiet" readings are those not above the
// channel's upper limit (the channel untouched); touched ones are above it.
struct ChannelSums {
    int quietCount = 0;
    std::int64_t quietSum = 0;
    std::uint64_t quietSumSq = 0;
    int touchedCount = 0;
    std::int64_t touchedSum = 0;
};

struct ChannelLimits {
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    std::uint16_t reference = 0;
    std::uint8_t mode = 0;  // the channel mode code
};

struct FlagRules {
    double leastPpk = 1.33;
    double noiseShare = 0.25;  // p-p noise above this share of the limit band is flagged
    // Above the upper limit in more than this share of the window's cycles: the quiet readings
    // left are too few to speak for the channel.
    double touchedShare = 0.5;
};

enum class PpkState {
    Value,
    NotJudged,      // masked channel
    NoReadings,     // no quiet reading in the window
    NoSpread,       // sigma is zero or needs a second reading: capability is not defined
    LimitsCrossed,  // both limits judged and the lower one lies above the upper one
};

enum class SnrState {
    Value,
    NotJudged,   // masked channel
    NeedsTouch,  // no touched reading in the window
    NoQuiet,     // every reading in the window was touched: no rest level to compare with
    NoNoise,     // the quiet readings do not vary: the ratio is not defined
};

struct ChannelFigures {
    bool judged = false;
    int quietCount = 0;
    int touchedCount = 0;
    std::optional<double> mean;        // of the quiet readings
    std::optional<double> sigma;       // sample standard deviation of the quiet readings
    std::optional<double> peakToPeak;  // of the quiet readings
    std::optional<double> drift;       // mean minus baseline
    PpkState ppkState = PpkState::NoReadings;
    double ppk = 0;  // only when ppkState is Value
    SnrState snrState = SnrState::NeedsTouch;
    std::optional<double> signal;  // touched mean minus quiet mean
    double snr = 0;                // only when snrState is Value
    bool lowCapability = false;    // Ppk below the rules' least value
    bool noisy = false;            // p-p noise above the rules' share of the limit band
    bool limitsCrossed = false;
    // Every reading of the window above the upper limit its mode judges: stuck, or a finger
    // resting on it. Its other figures cannot be told (they need quiet readings).
    bool aboveAlways = false;
    // Above that limit in most cycles but not all (rules' touchedShare): stuck and flickering,
    // noise crossing the limit, or a finger resting. Its figures rest on the few quiet readings.
    bool aboveMostly = false;
};

// Modes 0, 4 and 8 are judged; every other code is masked.
constexpr bool IsJudgedMode(std::uint8_t mode) { return mode == 0 || mode == 4 || mode == 8; }

// The figures from a window's sums; `peakToPeak` is the quiet readings' span (none when there
// is no quiet reading).
ChannelFigures ComputeFigures(const ChannelSums& sums, std::optional<int> peakToPeak,
                              const ChannelLimits& limits, const FlagRules& rules = {});

}  // namespace stats
