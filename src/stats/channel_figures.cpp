/*
 * Turns one channel's sums of quiet and touched readings into mean, drift, sigma, Ppk and
 * signal-to-noise figures, plus warning flags set against the channel's limits and the FlagRules
 * thresholds. A figure that cannot be computed stays empty, and its state enum records the reason.
 * Mode 4 judges only the low side and mode 8 only the high side; other judged modes use both
 * limits.
 */
#include "stats/channel_figures.h"

#include <algorithm>
#include <cmath>

namespace stats {

namespace {

// The band the channel's noise is compared with: both limits, or the one judged limit's
// distance from the baseline. None when it is empty or inverted.
std::optional<double> LimitBand(const ChannelLimits& l) {
    double band = 0;
    // Any mode other than 0, 4 or 8 keeps a band of 0, which gives nullopt.
    if (l.mode == 0) band = double(l.high) - double(l.low);
    else if (l.mode == 4) band = double(l.reference) - double(l.low);
    else if (l.mode == 8) band = double(l.high) - double(l.reference);
    if (band <= 0) return std::nullopt;
    return band;
}

}  // namespace

ChannelFigures ComputeFigures(const ChannelSums& s, std::optional<int> peakToPeak,
                              const ChannelLimits& limits, const FlagRules& rules) {
    ChannelFigures f;
    f.judged = IsJudgedMode(limits.mode);
    f.quietCount = s.quietCount;
    f.touchedCount = s.touchedCount;
    const int n = s.quietCount;
    if (n > 0) {
        f.mean = double(s.quietSum) / n;
        f.drift = *f.mean - double(limits.reference);
        if (peakToPeak) f.peakToPeak = double(*peakToPeak);
    }
    if (n > 1) {
        // n * sum(x^2) - (sum x)^2 is exact in integers for every window the program keeps.
        const std::int64_t spread = std::int64_t(n) * std::int64_t(s.quietSumSq) - s.quietSum * s.quietSum;
        // Sample standard deviation with n-1. A negative spread is clamped to 0. Readings 2 and 4
        // give sums 6 and 20, so spread = 40-36 = 4 and sigma = sqrt(4/2), about 1.414.
        f.sigma = std::sqrt(double(std::max<std::int64_t>(spread, 0)) / (double(n) * (n - 1)));
    }

    // Crossed limits are only checked in mode 0.
    f.limitsCrossed = f.judged && limits.mode == 0 && limits.low > limits.high;
    if (!f.judged) f.ppkState = PpkState::NotJudged;
    else if (n == 0) f.ppkState = PpkState::NoReadings;
    else if (f.limitsCrossed) f.ppkState = PpkState::LimitsCrossed;
    else if (!f.sigma || *f.sigma <= 0) f.ppkState = PpkState::NoSpread;
    else {
        const double toHigh = double(limits.high) - *f.mean;
        const double toLow = *f.mean - double(limits.low);
        // Mean 50, low 40, high 80, sigma 2 in mode 0: nearest = min(30, 10) = 10, so Ppk = 10/6,
        // about 1.67.
        const double nearest = limits.mode == 4 ? toLow : limits.mode == 8 ? toHigh : std::min(toHigh, toLow);
        f.ppk = nearest / (3 * *f.sigma);
        f.ppkState = PpkState::Value;
        f.lowCapability = f.ppk < rules.leastPpk;
    }

    if (!f.judged) f.snrState = SnrState::NotJudged;
    else if (s.touchedCount == 0) f.snrState = SnrState::NeedsTouch;
    else if (n == 0) f.snrState = SnrState::NoQuiet;
    else {
        // Signal is the mean of touched readings minus the mean of quiet readings.
        f.signal = double(s.touchedSum) / s.touchedCount - *f.mean;
        if (!f.peakToPeak || *f.peakToPeak <= 0) {
            f.snrState = SnrState::NoNoise;
        } else {
            f.snr = *f.signal / *f.peakToPeak;
            f.snrState = SnrState::Value;
        }
    }

    f.aboveAlways = f.judged && limits.mode != 4 && n == 0 && s.touchedCount > 0;
    // With touchedShare 0.5, 30 touched readings out of 50 in total is more than 25, so the flag
    // is set. Mode 4 never sets either flag.
    f.aboveMostly = f.judged && limits.mode != 4 && n > 0 && s.touchedCount > rules.touchedShare * (n + s.touchedCount);
    if (f.judged && f.peakToPeak)
        if (const auto band = LimitBand(limits)) f.noisy = *f.peakToPeak > rules.noiseShare * *band;
    return f;
}

}  // namespace stats
