// The channel figures on hand-computed cases: readings pushed through the touch test and the
// rolling window, figures computed from the window's sums.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "stats/channel_figures.h"
#include "stats/failure_pareto.h"
#include "stats/readings_inbox.h"
#include "stats/unit_window.h"

namespace {

using stats::PpkState;
using stats::SnrState;

// One hand-computed case: the readings go through the touch test and a rolling window, the limits,
// mode and reference go to ComputeFigures, and the optional fields hold the expected figures, with
// nullopt where a figure must be absent. The ppk and snr values are compared only when their state
// is Value.
struct Case {
    const char* name;
    std::vector<std::uint16_t> readings;
    std::uint8_t mode;
    std::uint16_t high, low, reference;
    std::optional<double> mean, sigma, peakToPeak, drift;
    PpkState ppkState;
    double ppk;
    SnrState snrState;
    double snr;
    bool lowCapability, noisy;
};

// Readings 100 102 104 98 96: mean 100, sample sigma sqrt(40 / 4) = 3.16228, p-p 8.
const std::vector<std::uint16_t> kSpread{100, 102, 104, 98, 96};
// Sample sigma of kSpread: the squared deviations from 100 are 0, 4, 16, 4 and 16, so sqrt(40 / (5
// − 1)) = sqrt(10).
constexpr double kSigma = 3.16227766;

// Field order: name, readings, mode, high, low, reference, mean, sigma, p-p, drift, Ppk state,
// Ppk, SNR state, SNR, low capability, noisy. Each expected Ppk is min(high − mean, mean − low) /
// (3 sigma) over the judged limits, and drift is mean − reference. In "both limits", min(20, 20) /
// 9.487 ≈ 2.11 and drift is 100 − 95 = 5. In "upper limit never set", min(0 − 10, 10 − 0) / 30
// gives −1/3.
const Case kCases[] = {
    {"both limits", kSpread, 0, 120, 80, 95, 100, kSigma, 8, 5, PpkState::Value, 20 / (3 * kSigma),
     SnrState::NeedsTouch, 0, false, false},
    // One-limit channels: capability and noise band against the judged limit only.
    {"low only", kSpread, 4, 200, 90, 100, 100, kSigma, 8, 0, PpkState::Value, 10 / (3 * kSigma),
     SnrState::NeedsTouch, 0, true, true},
    {"high only", kSpread, 8, 110, 0, 100, 100, kSigma, 8, 0, PpkState::Value, 10 / (3 * kSigma),
     SnrState::NeedsTouch, 0, true, true},
    {"narrow band: low capability and noisy", kSpread, 0, 110, 95, 100, 100, kSigma, 8, 0, PpkState::Value,
     5 / (3 * kSigma), SnrState::NeedsTouch, 0, true, true},
    // Quiet 100 102 98 100: mean 100, sigma sqrt(8 / 3), p-p 4; touched mean 155: signal 55.
    {"touched", {100, 102, 150, 98, 160, 100}, 0, 120, 80, 100, 100, std::sqrt(8.0 / 3), 4, 0, PpkState::Value,
     20 / (3 * std::sqrt(8.0 / 3)), SnrState::Value, 55.0 / 4, false, false},
    {"sigma zero", {100, 100, 100}, 0, 120, 80, 90, 100, 0, 0, 10, PpkState::NoSpread, 0, SnrState::NeedsTouch, 0,
     false, false},
    {"touched, no noise", {100, 100, 130}, 0, 120, 80, 100, 100, 0, 0, 0, PpkState::NoSpread, 0, SnrState::NoNoise,
     0, false, false},
    {"one reading", {100}, 0, 120, 80, 100, 100, std::nullopt, 0, 0, PpkState::NoSpread, 0, SnrState::NeedsTouch, 0,
     false, false},
    {"limits crossed", kSpread, 0, 120, 150, 100, 100, kSigma, 8, 0, PpkState::LimitsCrossed, 0,
     SnrState::NeedsTouch, 0, false, false},
    {"masked: shown, not judged", kSpread, 1, 0, 0, 100, 100, kSigma, 8, 0, PpkState::NotJudged, 0,
     SnrState::NotJudged, 0, false, false},
    {"every reading touched", {150, 160}, 0, 120, 80, 100, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     PpkState::NoReadings, 0, SnrState::NoQuiet, 0, false, false},
    {"upper limit never set: no touch", {0, 10, 20}, 0, 0, 0, 0, 10, 10, 20, 10, PpkState::Value, -10 / 30.0,
     SnrState::NeedsTouch, 0, true, false},
};

// The presence of a figure must match first; the ASSERT ends only this helper. A present figure
// must then be within 1e-6 and finite.
void ExpectNear(const char* what, std::optional<double> got, std::optional<double> want) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
        EXPECT_NEAR(*got, *want, 1e-6) << what;
        EXPECT_TRUE(std::isfinite(*got)) << what;
    }
}

// Each case gets a fresh one-channel record and a 100-reading window, so no case sees another's
// readings.
TEST(ChannelFigures, HandComputedCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        engine::UnitChannelRecord record;
        record.channelCount = 1;
        // The case names tie the modes together: 0 judges both limits, 1 is masked, 4 judges only
        // the low limit and 8 only the high limit.
        record.MASK[0] = c.mode;
        record.THRESHOLD_HIGH[0] = c.high;
        record.THRESHOLD_LOW[0] = c.low;
        stats::UnitWindow window(100);
        for (std::uint16_t r : c.readings) {
            record.readings[0] = r;
            // The touched set is worked out again for every reading, because it depends on the
            // reading just stored in readings[0].
            window.Push(record.readings, stats::TouchedChannels(record, 1), 1);
        }
        // Figures come from channel 0's window sums and from the peak-to-peak of its quiet
        // readings only. In "touched", the quiet readings 100, 102, 98 and 100 give p-p 4, and the
        // touched mean of 155 gives a signal of 55, so SNR = 55 / 4.
        const stats::ChannelFigures f = stats::ComputeFigures(
            window.Sums(0), window.QuietPeakToPeak(0), {c.high, c.low, c.reference, c.mode});
        ExpectNear("mean", f.mean, c.mean);
        ExpectNear("sigma", f.sigma, c.sigma);
        ExpectNear("p-p", f.peakToPeak, c.peakToPeak);
        ExpectNear("drift", f.drift, c.drift);
        EXPECT_EQ(f.ppkState, c.ppkState);
        // Ppk is compared only when it is a value. Even when it is not, it must stay finite, which
        // the next check holds for every case.
        if (c.ppkState == PpkState::Value) {
            EXPECT_NEAR(f.ppk, c.ppk, 1e-6);
        }
        EXPECT_TRUE(std::isfinite(f.ppk));
        EXPECT_EQ(f.snrState, c.snrState);
        if (c.snrState == SnrState::Value) {
            EXPECT_NEAR(f.snr, c.snr, 1e-6);
        }
        EXPECT_TRUE(std::isfinite(f.snr));
        EXPECT_EQ(f.lowCapability, c.lowCapability);
        EXPECT_EQ(f.noisy, c.noisy);
    }
}

// An empty window with no quiet p-p gives no optional figure at all. Ppk reports NoReadings, while
// SNR still asks for a touch rather than reporting NoQuiet.
TEST(ChannelFigures, EmptyWindowHasNoFigures) {
    const stats::ChannelFigures f = stats::ComputeFigures({}, std::nullopt, {120, 80, 100, 0});
    EXPECT_FALSE(f.mean || f.sigma || f.peakToPeak || f.drift);
    EXPECT_EQ(f.ppkState, PpkState::NoReadings);
    EXPECT_EQ(f.snrState, SnrState::NeedsTouch);
}

// A channel above its upper limit in every cycle has no quiet reading, hence no figures: it is
// flagged for that alone, where its mode judges the upper limit; so is one above it in most cycles.
TEST(ChannelFigures, AChannelAboveItsLimitInEveryCycleIsFlagged) {
    // flagged is the expected aboveAlways and mostly the expected aboveMostly. Both are judged
    // against the fixed limits 120 and 80.
    const struct {
        const char* name;
        std::uint8_t mode;
        std::vector<std::uint16_t> readings;
        bool flagged;
        bool mostly = false;  // above in most cycles, not all
    } cases[] = {
        {"stuck high", 0, {150, 151, 150}, true},
        {"high only, stuck high", 8, {150, 150}, true},
        {"low only: the upper limit is not judged", 4, {150, 150}, false},
        {"masked", 1, {150, 150}, false},
        {"touched once, quiet otherwise", 0, {100, 150, 101}, false},
        {"no readings", 0, {}, false},
        // Stuck but dipping once, or noise crossing the limit: the few quiet readings left
        // would give a Ppk that never sees the crossings.
        {"above in 3 of 4 cycles", 0, {150, 100, 150, 150}, false, true},
        {"high only, above in 2 of 3", 8, {150, 101, 150}, false, true},
        {"above in half the cycles", 0, {150, 100, 150, 101}, false, false},
        {"low only, above in 3 of 4", 4, {150, 100, 150, 150}, false, false},
    };
    // Same path as the hand-computed cases. Only the mode and the readings vary, and the reference
    // is fixed at 100.
    for (const auto& c : cases) {
        engine::UnitChannelRecord record;
        record.channelCount = 1;
        record.MASK[0] = c.mode;
        record.THRESHOLD_HIGH[0] = 120;
        record.THRESHOLD_LOW[0] = 80;
        stats::UnitWindow window(100);
        for (std::uint16_t r : c.readings) {
            record.readings[0] = r;
            window.Push(record.readings, stats::TouchedChannels(record, 1), 1);
        }
        const stats::ChannelFigures f =
            stats::ComputeFigures(window.Sums(0), window.QuietPeakToPeak(0), {120, 80, 100, c.mode});
        // Worked against the cases: 3 of 4 cycles above 120 sets aboveMostly, while 2 of 4 sets
        // neither flag. Modes that do not judge the upper limit (4 and 1) set neither flag.
        EXPECT_EQ(f.aboveAlways, c.flagged) << c.name;
        EXPECT_EQ(f.aboveMostly, c.mostly) << c.name;
    }
}

// CountAxisFor picks a top and a whole step for the largest count. For 23 it gives step 5 and top
// 25, which is five ticks; for 999 it gives step 200 and top 1000. A zero count still gets top 1.
TEST(FailurePareto, CountTicksAreWholeNumbers) {
    const struct {
        int most, top, step;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {3, 3, 1}, {5, 5, 1}, {7, 8, 2}, {23, 25, 5}, {60, 60, 20}, {999, 1000, 200}};
    for (const auto& c : cases) {
        const stats::CountAxis a = stats::CountAxisFor(c.most);
        EXPECT_EQ(a.top, c.top) << c.most;
        EXPECT_EQ(a.step, c.step) << c.most;
        // These two checks hold for every case: the top is a whole number of steps, and there are
        // never more than five of them.
        EXPECT_EQ(a.top % a.step, 0) << c.most;
        EXPECT_LE(a.top / a.step, 5) << c.most;
    }
}

}  // namespace
