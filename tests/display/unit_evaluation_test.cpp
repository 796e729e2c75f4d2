// One channel, one unit: display class, excess latches, correlation and unit verdict.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "display/evaluation.h"
#include "evaluation_fixtures.h"

namespace {

using display::ChannelClass;
using display::Verdict;
using display_test::PassingUnit;
using display_test::Station;
using engine::StationData;
using engine::UnitChannelRecord;

// A default record has 64 MODE_BOTH channels reading 0 against limits 0/0: a passing unit.
constexpr int kProbe = 5;

// One channel against its limits: display class, latch and what it does to the unit verdict.
struct ChannelCase {
    const char* name;
    std::uint8_t mode;
    std::uint16_t high, low, reading;
    ChannelClass cls;
    bool latches;
    Verdict verdict;
};

class ChannelJudgement : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelJudgement, ClassLatchAndVerdict) {
    const ChannelCase& tc = GetParam();
    UnitChannelRecord unit;
    unit.channelCount = 64;
    unit.MASK[kProbe] = tc.mode;
    unit.THRESHOLD_HIGH[kProbe] = tc.high;
    unit.THRESHOLD_LOW[kProbe] = tc.low;
    unit.readings[kProbe] = tc.reading;

    EXPECT_EQ(display::ClassifyChannel(unit, kProbe), tc.cls);
    display::UpdateExcessLatches(unit);
    EXPECT_EQ(unit.excessLatches[kProbe], tc.latches ? 1 : 0);
    EXPECT_EQ(display::JudgeUnit(unit), tc.verdict);
    for (int k = 0; k < 64; ++k) {
        if (k == kProbe) continue;
        EXPECT_EQ(unit.excessLatches[k], 0) << "channel " << k;
    }
}

constexpr auto P = ChannelClass::Pass;
constexpr auto H = ChannelClass::High;
constexpr auto L = ChannelClass::Low;
constexpr auto PASS = display::VERDICT_PASS;
constexpr auto FAIL = display::VERDICT_FAIL;

INSTANTIATE_TEST_SUITE_P(
    Evaluation, ChannelJudgement,
    testing::Values(
        ChannelCase{"BothInside", 0, 200, 100, 150, P, false, PASS},
        ChannelCase{"BothEqualHigh", 0, 200, 100, 200, P, false, PASS},
        ChannelCase{"BothEqualLow", 0, 200, 100, 100, P, false, PASS},
        ChannelCase{"BothAbove", 0, 200, 100, 201, H, true, FAIL},
        ChannelCase{"BothBelow", 0, 200, 100, 99, L, false, FAIL},
        ChannelCase{"CrossedBetween", 0, 100, 200, 150, H, true, FAIL},
        ChannelCase{"CrossedBelowBoth", 0, 100, 200, 50, L, false, FAIL},
        ChannelCase{"NeverSetReadsOne", 0, 0, 0, 1, H, true, FAIL},
        ChannelCase{"NeverSetReadsZero", 0, 0, 0, 0, P, false, PASS},
        ChannelCase{"FullScaleAtLimit", 0, 65535, 0, 65535, P, false, PASS},
        ChannelCase{"HiddenAbove", 1, 200, 100, 201, H, false, PASS},
        ChannelCase{"ShadedBelow", 2, 200, 100, 99, L, false, PASS},
        ChannelCase{"LowOnlyAbove", 4, 200, 100, 201, H, true, PASS},
        ChannelCase{"LowOnlyBelow", 4, 200, 100, 99, L, false, FAIL},
        ChannelCase{"HighOnlyAbove", 8, 200, 100, 201, H, true, FAIL},
        ChannelCase{"HighOnlyBelow", 8, 200, 100, 99, L, false, PASS},
        ChannelCase{"UnknownCode3Above", 3, 200, 100, 201, H, false, PASS},
        ChannelCase{"UnknownCode16Below", 16, 200, 100, 99, L, false, PASS},
        ChannelCase{"UnknownCode255Above", 255, 200, 100, 201, H, false, PASS}),
    [](const testing::TestParamInfo<ChannelCase>& c) { return std::string(c.param.name); });

TEST(UnitVerdict, LoadWithoutBothChannelsAndAllSlotsJudged) {
    // Failing low-only/high-only channels and a failed correlation cannot turn LOAD into FAIL.
    UnitChannelRecord unit;
    unit.MASK.fill(engine::MODE_HIDDEN);
    unit.MASK[1] = engine::MODE_LOW_ONLY;
    unit.THRESHOLD_LOW[1] = 100;  // reads 0: below
    unit.MASK[2] = engine::MODE_HIGH_ONLY;
    unit.readings[2] = 1;  // above 0
    unit.PEARSONEN = 1;
    unit.PEARSONTHRES = 0.9;
    unit.similarity = -1.0;
    EXPECT_EQ(display::JudgeUnit(unit), display::VERDICT_LOAD);

    StationData station = Station(1, 2);
    station.records[0][0] = unit;
    station.records[1][0] = PassingUnit(64);
    EXPECT_EQ(display::JudgeStation(station), 0);

    unit.MASK[40] = engine::MODE_BOTH;  // one active channel makes the failures count again
    EXPECT_EQ(display::JudgeUnit(unit), display::VERDICT_FAIL);

    // All 64 slots are judged whatever the channel count: leftovers above it still fail.
    UnitChannelRecord twenty = PassingUnit(20);
    EXPECT_EQ(display::JudgeUnit(twenty), display::VERDICT_PASS);  // slots 20..63 hold zeros
    twenty.readings[41] = 7;  // a reading left over from a larger unit
    EXPECT_EQ(display::JudgeUnit(twenty), display::VERDICT_FAIL);
    twenty.readings[41] = 0;
    twenty.THRESHOLD_LOW[63] = 1;  // a limit left over
    EXPECT_EQ(display::JudgeUnit(twenty), display::VERDICT_FAIL);
}

// Readings and baseline as straight lines over the slots: reading0 + readingStep * k and
// reference0 + referenceStep * k. An expected 0.0 must come out exactly.
struct CorrelationCase {
    const char* name;
    int reading0, readingStep, reference0, referenceStep;
    double expected;
};

class Correlation : public testing::TestWithParam<CorrelationCase> {};

TEST_P(Correlation, Coefficient) {
    const CorrelationCase& tc = GetParam();
    UnitChannelRecord unit;
    for (int k = 0; k < 64; ++k) {
        unit.readings[k] = static_cast<std::uint16_t>(tc.reading0 + tc.readingStep * k);
        unit.REFERENCE[k] = static_cast<std::uint16_t>(tc.reference0 + tc.referenceStep * k);
    }
    const double r = display::ComputeCorrelation(unit);
    EXPECT_EQ(unit.similarity, r);
    ASSERT_FALSE(std::isnan(r));
    if (tc.expected == 0.0) {
        EXPECT_EQ(r, 0.0);
    } else {
        EXPECT_NEAR(r, tc.expected, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Evaluation, Correlation,
    testing::Values(CorrelationCase{"EqualToBaseline", 3000, 37, 3000, 37, 1.0},
                    CorrelationCase{"MirroredBaseline", 1000, 1, 2000, -1, -1.0},
                    // Large values, small spread: the sums nearly cancel.
                    CorrelationCase{"FullScaleSmallSpread", 65472, 1, 65472, 1, 1.0},
                    CorrelationCase{"AllZeroReadings", 0, 0, 100, 1, 0.0},
                    CorrelationCase{"AllReadingsEqual", 65535, 0, 100, 1, 0.0},
                    CorrelationCase{"ZeroBaseline", 100, 1, 0, 0, 0.0}),
    [](const testing::TestParamInfo<CorrelationCase>& c) { return std::string(c.param.name); });

TEST(Correlation, OnlyBothChannelsTakePartAsThemselves) {
    // With the odd channels excluded, the baseline matches the readings on the even ones and the
    // excluded slots count as (0, 0) pairs on both sides: still a perfect match, however wild
    // the excluded values are.
    UnitChannelRecord unit;
    for (int k = 0; k < 64; ++k) {
        unit.readings[k] = static_cast<std::uint16_t>(500 + 11 * k);
        unit.REFERENCE[k] = k % 2 ? std::uint16_t{60000} : unit.readings[k];
        if (k % 2) unit.MASK[k] = static_cast<std::uint8_t>(k % 4 == 1 ? 4 : 8);
    }
    EXPECT_NEAR(display::ComputeCorrelation(unit), 1.0, 1e-12);
    unit.MASK[1] = engine::MODE_BOTH;  // the mismatch now counts
    EXPECT_LT(display::ComputeCorrelation(unit), 0.5);
}

TEST(Correlation, ThresholdDecidesOnlyWhenEnabled) {
    struct Case {
        std::uint8_t enabled;
        double threshold;
        Verdict verdict;
    };
    UnitChannelRecord zero;  // all-zero readings: coefficient exactly 0.0
    zero.REFERENCE.fill(1000);
    zero.REFERENCE[3] = 2000;
    display::ComputeCorrelation(zero);
    for (const Case tc : {Case{1, 0.1, display::VERDICT_FAIL}, Case{1, 0.0, display::VERDICT_PASS},
                          Case{0, 0.1, display::VERDICT_PASS}}) {
        zero.PEARSONEN = tc.enabled;
        zero.PEARSONTHRES = tc.threshold;
        EXPECT_EQ(display::JudgeUnit(zero), tc.verdict) << int(tc.enabled) << " " << tc.threshold;
    }

    UnitChannelRecord unit;
    for (int k = 0; k < 64; ++k) {
        unit.readings[k] = static_cast<std::uint16_t>(1000 + (k * 7919) % 301);
        unit.REFERENCE[k] = static_cast<std::uint16_t>(1000 + k * 4);
        unit.THRESHOLD_HIGH[k] = 2000;
    }
    unit.PEARSONEN = 1;
    const double r = display::ComputeCorrelation(unit);
    unit.PEARSONTHRES = r;  // equal to the threshold passes
    EXPECT_EQ(display::JudgeUnit(unit), display::VERDICT_PASS);
    unit.PEARSONTHRES = std::nextafter(r, 2.0);
    EXPECT_EQ(display::JudgeUnit(unit), display::VERDICT_FAIL);
}

TEST(ExcessLatches, FollowDisplayOrderAndStayBounded) {
    UnitChannelRecord unit;
    unit.THRESHOLD_HIGH.fill(100);
    unit.readings.fill(101);  // every channel above its limit
    unit.MASK[2] = engine::MODE_SHADED;
    unit.channelCount = 4;
    unit.CHANNELORDER[0] = 64;   // no such channel
    unit.CHANNELORDER[1] = 200;  // no such channel
    unit.CHANNELORDER[2] = 2;    // shaded: never latched
    unit.CHANNELORDER[3] = 50;
    unit.excessLatches[9] = 1;  // set earlier: updates never clear it
    unit.readings[9] = 0;
    display::UpdateExcessLatches(unit);
    std::vector<int> latched;
    for (int k = 0; k < 64; ++k)
        if (unit.excessLatches[k]) latched.push_back(k);
    EXPECT_EQ(latched, (std::vector<int>{9, 50}));

    // Fewer than two channels still shows two slots; an oversized count stops at 64 slots.
    UnitChannelRecord small;
    small.readings.fill(1);
    small.channelCount = 0;
    display::UpdateExcessLatches(small);
    EXPECT_EQ(small.excessLatches[1], 1);
    EXPECT_EQ(small.excessLatches[2], 0);
    small.channelCount = 255;
    small.CHANNELORDER.fill(255);
    small.CHANNELORDER[63] = 63;
    display::UpdateExcessLatches(small);
    EXPECT_EQ(small.excessLatches[63], 1);

    EXPECT_EQ(display::ClassifyChannel(unit, -1), ChannelClass::Pass);
    EXPECT_EQ(display::ClassifyChannel(unit, 64), ChannelClass::Pass);
}

}  // namespace
