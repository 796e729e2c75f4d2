// Why a unit fails, in numbers and in the verdict box's words, and the masked-channel count.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/unit_notes.h"
#include "evaluation_fixtures.h"

namespace {

using display_test::PassingUnit;
using engine::UnitChannelRecord;

// Checks that ExplainFailure picks the single failure shown for a unit, that FormatReason words
// it, and that a reason exists exactly when JudgeUnit fails the unit. The expected texts set the
// rules. The worst channel is the one furthest beyond its limit, and a tie goes to the lower
// channel. A channel failure outranks a failed similarity check, and the failures not shown are
// counted as "+n". A second test checks that MaskedChannels counts only slots below the channel
// count, and that FormatMasked words that count.
TEST(FailReason, NamesTheWorstFailureAndCountsTheOthers) {
    struct Case {
        const char* name;
        // set changes a passing unit into the case's state; text is the expected FormatReason
        // output, empty when the unit passes.
        std::function<void(UnitChannelRecord&)> set;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"passing unit", [](UnitChannelRecord&) {}, ""},
        {"one channel above", [](UnitChannelRecord& u) { u.readings[7] = 2600; }, "CH7 HIGH 2600>1500"},
        {"worst of three, by distance beyond its limit",
         [](UnitChannelRecord& u) {
             u.readings[2] = 1600;  // 100 above
             u.readings[7] = 2600;  // 1100 above
             u.readings[9] = 200;   // 300 below
         },
         "CH7 HIGH 2600>1500 +2"},
        {"below the lower limit", [](UnitChannelRecord& u) { u.readings[12] = 499; }, "CH12 LOW 499<500"},
        {"a tie goes to the lower channel",
         [](UnitChannelRecord& u) { u.readings[5] = u.readings[3] = 1510; }, "CH3 HIGH 1510>1500 +1"},
        {"crossed limits read as high, as the bar shows them",
         [](UnitChannelRecord& u) { u.THRESHOLD_HIGH[4] = 900, u.THRESHOLD_LOW[4] = 1100; },
         "CH4 HIGH 1000>900"},
        {"a low-only channel above its upper limit does not fail; high-only does",
         [](UnitChannelRecord& u) {
             // Channel 1 at 3000 is ignored because only its lower limit is judged. Channel 2 at
             // 1501, one above 1500, is judged and becomes the reason.
             u.MASK[1] = engine::MODE_LOW_ONLY, u.readings[1] = 3000;
             u.MASK[2] = engine::MODE_HIGH_ONLY, u.readings[2] = 1501;
         },
         "CH2 HIGH 1501>1500"},
        {"hidden channels never fail", [](UnitChannelRecord& u) { u.MASK[6] = engine::MODE_HIDDEN, u.readings[6] = 9000; }, ""},
        {"no MODE_BOTH channel: LOAD, no reason",
         [](UnitChannelRecord& u) { u.MASK.fill(engine::MODE_HIDDEN), u.readings[0] = 9000; }, ""},
        {"similarity below its threshold",
         [](UnitChannelRecord& u) { u.PEARSONEN = 1, u.PEARSONTHRES = 0.95, u.similarity = 0.9; },
         "SIM 90.00%<95.00%"},
        {"equal to its threshold passes",
         [](UnitChannelRecord& u) { u.PEARSONEN = 1, u.PEARSONTHRES = 0.95, u.similarity = 0.95; }, ""},
        {"a channel and the similarity: the channel, the similarity counted",
         [](UnitChannelRecord& u) {
             // Channel 0 is 100 above its 1500 limit and similarity 0.5 is below 0.95. The text
             // names the channel and counts the similarity as +1.
             u.readings[0] = 1600;
             u.PEARSONEN = 1, u.PEARSONTHRES = 0.95, u.similarity = 0.5;
         },
         "CH0 HIGH 1600>1500 +1"},
        {"slots beyond the channel count are judged, and explained, too",
         [](UnitChannelRecord& u) { u.readings[40] = 7; }, "CH40 HIGH 7>0"},
    };
    for (const Case& c : cases) {
        // Each case starts from its own 20-channel passing unit, so no change made by one case
        // carries into the next.
        UnitChannelRecord unit = PassingUnit(20);
        c.set(unit);
        const display::FailReason reason = display::ExplainFailure(unit);
        // The case name is streamed so a mismatch names its row of the table.
        EXPECT_EQ(display::FormatReason(reason), c.text) << c.name;
        // A reason exactly when the unit fails.
        EXPECT_EQ(reason.kind != display::FailReason::Kind::None,
                  display::JudgeUnit(unit) == display::VERDICT_FAIL)
            << c.name;
    }
}

// Hidden, shaded and unknown codes count as masked; low-only and high-only channels are still
// judged, so they do not count.
TEST(FailReason, CountsMaskedChannelsBelowTheChannelCount) {
    UnitChannelRecord unit = PassingUnit(20);
    EXPECT_EQ(display::MaskedChannels(unit), 0);
    EXPECT_EQ(display::FormatMasked(0), "");
    unit.MASK[0] = engine::MODE_HIDDEN;
    unit.MASK[1] = engine::MODE_SHADED;
    unit.MASK[2] = 3;  // unknown codes are out of the judgement as well
    unit.MASK[3] = engine::MODE_LOW_ONLY;   // still judged
    unit.MASK[4] = engine::MODE_HIGH_ONLY;  // still judged
    unit.MASK[30] = engine::MODE_HIDDEN;    // beyond the count: not a channel of this unit
    // Slots 0, 1 and 2 count. Slots 3 and 4 are still judged, and slot 30 lies past the count of
    // 20, which gives 3.
    EXPECT_EQ(display::MaskedChannels(unit), 3);
    EXPECT_EQ(display::FormatMasked(3), "3 masked");
    unit.channelCount = 200;  // the byte may hold more than the 64 slots
    // With the count at 200, slot 30 is counted too, which gives 4. None of the slots from 31 to
    // 63 adds to that.
    EXPECT_EQ(display::MaskedChannels(unit), 4);
}

}  // namespace
