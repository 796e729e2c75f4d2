// The golden comparison, the due rules and the contact counters as plain numbers.
#include <QDateTime>
#include <gtest/gtest.h>

#include "headsim/contact_wear.h"
#include "records/fixture_counters.h"
#include "records/golden_check.h"
#include "records/golden_due.h"

namespace {

using records::GoldenCycle;

// `n` cycles of `channels` channels reading `base` + 10 per channel, each cycle moved by `wobble`
// (alternating up and down) and `shift` added to one channel.
std::vector<GoldenCycle> Cycles(int n, int channels, int base, int wobble = 0, int shiftChannel = -1, int shift = 0) {
    std::vector<GoldenCycle> out;
    for (int i = 0; i < n; ++i) {
        GoldenCycle c;
        for (int k = 0; k < channels; ++k)
            c.push_back(static_cast<std::uint16_t>(base + 10 * k + (i % 2 ? wobble : -wobble) + (k == shiftChannel ? shift : 0)));
        out.push_back(c);
    }
    return out;
}

TEST(GoldenCheck, TheCheckNamesTheChannelOutsideItsBandWithItsDeviation) {
    const records::GoldenOptions options;  // 5 % band
    // The reference band is 5 % of each channel's mean, so channel 0 at 1000 gets 50, and a
    // channel at 1390 would get 69.5.
    const records::GoldenReference reference = records::MakeGoldenReference(Cycles(20, 40, 1000), options);
    ASSERT_EQ(reference.size(), 40u);
    EXPECT_DOUBLE_EQ(reference[0].mean, 1000);
    EXPECT_DOUBLE_EQ(reference[0].band, 50);
    struct Case {
        const char* name;
        std::vector<GoldenCycle> check;
        const char* text;
    };
    // In the last cases, CH3 at 1030 - 83 = 947 is -8 %. When every channel is raised by 100, CH0
    // is 100/50 = 2 bands out while CH39 is only 100/69.5 ≈ 1.4, so CH0 is named. A wrong channel
    // count, including zero cycles, fails as count/expected.
    const std::vector<Case> cases = {
        {"the same panel", Cycles(20, 40, 1000), "GOLDEN OK"},
        {"noise and a shift inside the band", Cycles(20, 40, 1000, 30, 3, 45), "GOLDEN OK"},
        {"drift beyond the band on CH7", Cycles(20, 40, 1000, 0, 7, 128), "GOLDEN FAIL CH7 +12 %"},
        {"down on CH3", Cycles(20, 40, 1000, 0, 3, -83), "GOLDEN FAIL CH3 -8 %"},
        {"the whole unit moved, CH0 furthest relative to its band", Cycles(20, 40, 1100), "GOLDEN FAIL CH0 +10 %"},
        {"another channel count", Cycles(20, 38, 1000), "GOLDEN FAIL 38/40 CH"},
        {"no cycles", {}, "GOLDEN FAIL 0/40 CH"},
    };
    for (const Case& c : cases) EXPECT_EQ(records::GoldenText(records::CompareGolden(reference, c.check)), c.text) << c.name;
    // Two channels out: the one furthest beyond its own band is named.
    std::vector<GoldenCycle> two = Cycles(20, 40, 1000, 0, 2, 70);
    for (GoldenCycle& c : two) c[9] = static_cast<std::uint16_t>(c[9] + 200);
    EXPECT_EQ(records::CompareGolden(reference, two).channel, 9);
}

TEST(GoldenCheck, ANoisyOrLowChannelGetsABandItsOwnNoiseStaysIn) {
    records::GoldenOptions options;
    // +-30 counts of noise on 1000: 5 % would be 50, six standard deviations are wider.
    const records::GoldenReference noisy = records::MakeGoldenReference(Cycles(20, 1, 1000, 30), options);
    EXPECT_GT(noisy[0].band, 150);
    // A channel reading 0 still has a band of a couple of counts.
    const records::GoldenReference zero = records::MakeGoldenReference(Cycles(4, 1, 0), options);
    // With a mean of 0 the percentage band would be 0, so the floor kMinBand applies.
    EXPECT_DOUBLE_EQ(zero[0].band, records::GoldenOptions::kMinBand);
    EXPECT_TRUE(records::MakeGoldenReference({}, options).empty());
    // No cycles at all, or cycles of unequal length, give an empty reference rather than a partial
    // one.
    EXPECT_TRUE(records::MakeGoldenReference({{1, 2}, {1}}, options).empty());  // ragged cycles
}

TEST(GoldenCheck, TheStoredReferenceReadsBackAndDamagedTextIsRefused) {
    const records::GoldenReference reference{{1000.25, 50}, {2000, 100.5}};
    records::GoldenReference back;
    // The text written for a reference reads back to exactly the same means and bands, fractions
    // included.
    ASSERT_TRUE(records::GoldenReferenceFromText(records::GoldenReferenceText(reference), &back));
    EXPECT_EQ(back, reference);
    // Each of these is refused: empty text, an empty list, a pair with one value, a zero band, a
    // non-number, an object instead of a list, and cut-off text.
    for (const char* bad : {"", "[]", "[[1]]", "[[1,0]]", "[[1,\"x\"]]", "{\"a\":1}", "[[1,2],"})
        EXPECT_FALSE(records::GoldenReferenceFromText(QString::fromLatin1(bad), &back)) << bad;
}

TEST(GoldenCheck, TheSamplerTakesOneSamplePerCycleNotPerJudgingPass) {
    // The sampler wants 3 samples, and 200 ms is the gap after which unchanged readings count as a
    // new cycle.
    records::GoldenSampler sampler(3, 200);
    const std::uint16_t a[2] = {10, 20}, b[2] = {11, 20};
    EXPECT_TRUE(sampler.Offer(a, 2, 1000));
    // The readings are the same as 5 ms earlier, so this is the same cycle judged again and not a
    // new sample.
    EXPECT_FALSE(sampler.Offer(a, 2, 1005));  // the same cycle judged again
    EXPECT_TRUE(sampler.Offer(b, 2, 1010));   // a new cycle reads differently
    // The readings are unchanged, but 200 ms have passed since 1010, so this counts as the third
    // cycle.
    EXPECT_TRUE(sampler.Offer(b, 2, 1210));   // a steady panel: a cycle by the time passed
    EXPECT_TRUE(sampler.Done());
    // Once three samples are taken, every further offer is refused.
    EXPECT_FALSE(sampler.Offer(a, 2, 2000));
    EXPECT_EQ(sampler.Taken(), 3);
}

// Local-time milliseconds at a day and clock time within one fixed month, so the cases below read
// as clock times.
std::int64_t At(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

TEST(GoldenDue, ACheckIsDueAfterEachTrigger) {
    using records::GoldenDue;
    const records::GoldenMark checked{At(13, 6, 30), true};  // this morning's check
    const std::int64_t now = At(13, 10);
    struct Case {
        const char* name;
        records::GoldenMark mark;
        records::GoldenTriggers triggers;
        int everyHours;
        std::int64_t now;
        GoldenDue due;
    };
    // The cases show shifts starting at 06:00, 14:00 and 22:00, and triggers before the last check
    // (06:10 before 06:30) ignored. The trigger fields in order are set-up, counters, fixture
    // reset and fixture changed. When several are after the check, the latest names the result.
    // With everyHours = 3, a check at 06:30 is due at exactly 09:30 but not at 09:29.
    const std::vector<Case> cases = {
        {"checked this shift", checked, {}, 0, now, GoldenDue::No},
        {"never checked", {}, {}, 0, now, GoldenDue::Never},
        {"the last check failed", {At(13, 6, 30), false}, {}, 0, now, GoldenDue::Failed},
        {"a new shift started at 14:00", checked, {}, 0, At(13, 14, 1), GoldenDue::Shift},
        {"night shift after midnight: it started at 22:00", {At(13, 22, 30), true}, {}, 0, At(14, 3), GoldenDue::No},
        {"morning after the night", {At(13, 22, 30), true}, {}, 0, At(14, 6), GoldenDue::Shift},
        {"the unit's set-up changed", checked, {At(13, 8), 0, 0, 0}, 0, now, GoldenDue::Setup},
        {"a set-up change before the check", checked, {At(13, 6, 10), 0, 0, 0}, 0, now, GoldenDue::No},
        {"Reset counters", checked, {0, At(13, 9), 0, 0}, 0, now, GoldenDue::Counters},
        {"a fixture counter reset", checked, {0, 0, At(13, 9), 0}, 0, now, GoldenDue::FixtureReset},
        {"another fixture put on", checked, {0, 0, 0, At(13, 9)}, 0, now, GoldenDue::FixtureChanged},
        {"the latest trigger is named", checked, {At(13, 8), At(13, 9), 0, 0}, 0, now, GoldenDue::Counters},
        {"golden/everyHours passed", checked, {}, 3, At(13, 9, 30), GoldenDue::Hours},
        {"golden/everyHours not yet", checked, {}, 3, At(13, 9, 29), GoldenDue::No},
    };
    for (const Case& c : cases)
        EXPECT_EQ(records::GoldenDueAt(c.mark, c.triggers, c.everyHours, c.now), c.due)
            << c.name << ": " << records::GoldenDueName(records::GoldenDueAt(c.mark, c.triggers, c.everyHours, c.now)).toStdString();
}

TEST(ContactCounters, WarnAndStopAtExactlyTheirCounts) {
    // The first value is the warning count and the second the stop count. Each level starts at
    // exactly its count.
    const records::ContactLimits limits{48200, 50000};
    struct Case {
        long long contacts;
        records::ContactLevel level;
    };
    for (const Case& c : {Case{0, records::ContactLevel::Normal}, Case{48199, records::ContactLevel::Normal},
                          Case{48200, records::ContactLevel::Warn}, Case{49999, records::ContactLevel::Warn},
                          Case{50000, records::ContactLevel::Stop}, Case{70000, records::ContactLevel::Stop}})
        EXPECT_EQ(records::LevelOf(c.contacts, limits), c.level) << c.contacts;
    // With both limits 0, no count ever warns or stops.
    EXPECT_EQ(records::LevelOf(1'000'000, {}), records::ContactLevel::Normal);  // no limits set
    EXPECT_EQ(records::ContactsText(48200, limits), "contacts 48 200 / 50 000");
    // With no stop count, the text shows the count alone, with no "/ limit".
    EXPECT_EQ(records::ContactsText(999, {0, 0}), "contacts 999");
    EXPECT_EQ(records::GroupedNumber(1234567), "1 234 567");
}

TEST(ContactCounters, AResetCountsFromItsMomentPerPositionOrForTheWholeFixture) {
    records::ContactCounters c;
    // The counters start at 10 for R0C0 and 7 for R0C1 of FX-1, as if read from the file.
    c.Load({{{"FX-1", 0, 0}, {10, 0}}, {{"FX-1", 1, 0}, {7, 0}}});
    EXPECT_TRUE(c.Add("FX-1", 0, 0, 100));
    EXPECT_FALSE(c.Add("", 0, 0, 100));  // no fixture known: nothing to count
    // The reset clears R0C0's 11 contacts, and only parts ending after 200 count from then on.
    // That leaves 1 after the part ending at 201.
    c.Reset("FX-1", 0, 0, 200);
    EXPECT_FALSE(c.Add("FX-1", 0, 0, 150));  // a part that ended before the reset
    EXPECT_TRUE(c.Add("FX-1", 0, 0, 201));
    EXPECT_EQ(c.At("FX-1", 0, 0).contacts, 1);
    EXPECT_EQ(c.At("FX-1", 1, 0).contacts, 7);
    c.Reset("FX-1", -1, -1, 300);
    EXPECT_EQ(c.At("FX-1", 1, 0).contacts, 0);
    // A whole-fixture reset also holds back positions first seen after it, such as R0C2 at 250,
    // which is before 300.
    EXPECT_FALSE(c.Add("FX-1", 2, 0, 250));  // a position first seen after the whole reset
    EXPECT_TRUE(c.Add("FX-2", 0, 0, 250));   // another fixture is another counter
    // What the file held at the start, read later, adds to what was counted since; a reset made
    // since stands.
    c.Merge({{{"FX-2", 0, 0}, {40, 10}}, {{"FX-1", 1, 0}, {9, 0}}});
    // FX-2 had 1 since the load, and the file's 40 adds to it to give 41. R0C1 of FX-1 keeps its
    // reset, so the file's 9 is not added.
    EXPECT_EQ(c.At("FX-2", 0, 0).contacts, 41);
    EXPECT_EQ(c.At("FX-1", 1, 0).contacts, 0);
}

TEST(ContactCounters, TheFalseFailShareCountsFailsWhoseSerialPassedAtAnotherPosition) {
    using records::JudgedPart;
    // The fields are fixture, serial, time, column, row and verdict.
    const std::vector<JudgedPart> parts = {
        {"FX", "A", 1, 0, 0, "FAIL"}, {"FX", "A", 2, 1, 0, "PASS"},  // passed elsewhere: counts
        {"FX", "B", 3, 0, 0, "FAIL"}, {"FX", "B", 4, 0, 0, "PASS"},  // passed at the same position only
        {"FX", "C", 5, 0, 0, "FAIL"}, {"FX", "C", 6, 1, 0, "FAIL"},  // failed everywhere: a bad panel
        {"FX", "D", 8, 0, 0, "FAIL"}, {"FX", "D", 7, 1, 0, "PASS"},  // the pass came before the FAIL
        {"FX", "", 9, 0, 0, "FAIL"},                                 // no serial: cannot be followed
    };
    const auto rows = records::FalseFailIndicator(parts);
    const records::FalseFailRow r00 = rows.at({"FX", 0, 0});
    // Four FAILs carry a serial at R0C0 (A to D). Only A passed later at another position. B
    // passed only at the same position, C never passed, and D's pass came before its FAIL. The
    // FAIL without a serial is counted apart, not among the fails.
    EXPECT_EQ(r00.fails, 4);
    EXPECT_EQ(r00.passedElsewhere, 1);
    EXPECT_EQ(r00.failsWithoutSerial, 1);
    // The share is passedElsewhere over fails as a percentage: 1 of 4 is 25. A row with no fails
    // gives -1.
    EXPECT_DOUBLE_EQ(r00.Share(), 25.0);
    EXPECT_EQ(rows.at({"FX", 1, 0}).passedElsewhere, 0);
    EXPECT_DOUBLE_EQ(records::FalseFailRow{}.Share(), -1.0);
}

TEST(SimulatedWear, DropOutsRiseWithTheContactCountAndDriftBuildsUp) {
    headsim::SensorWear wear;
    wear.wearOnset = 1000;
    wear.dropoutPerContact = 0.001;
    struct Case {
        long long contacts;
        double chance;
    };
    for (const Case& c : {Case{0, 0}, Case{1000, 0}, Case{1100, 0.1}, Case{1500, 0.5}, Case{9000, 1.0}}) {
        wear.contacts = c.contacts;
        // The chance is 0 up to wearOnset, then rises by dropoutPerContact for each contact over
        // it, capped at 1. So 1100 gives 0.1, 1500 gives 0.5, and 9000 would give 8, capped at 1.
        EXPECT_NEAR(headsim::DropoutChance(wear), c.chance, 1e-9) << c.contacts;
    }
    // A fixed seed keeps the random draws in WornSample the same on every run.
    std::mt19937 rng(7);
    wear.contacts = 9000;  // every read drops out: an open fixture's tenth
    EXPECT_EQ(headsim::WornSample(2000, 0.0, wear, 3, rng), 200);
    headsim::SensorWear drift;
    drift.driftPerRead[5] = 0.5;
    for (int i = 0; i < 10; ++i) headsim::AdvanceDrift(drift);
    // Ten reads at 0.5 each add 5 counts to channel 5. Channel 4 has no drift set and reads
    // unchanged.
    EXPECT_EQ(headsim::WornSample(2000, 0.0, drift, 5, rng), 2005);
    EXPECT_EQ(headsim::WornSample(2000, 0.0, drift, 4, rng), 2000);
}

}  // namespace
