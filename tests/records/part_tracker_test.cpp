/*
 * Tests the part tracker on its own, with no window or head. Frames are built by hand for a 1 x 2
 * station, judged with display::JudgeUnit and passed to Observe, while events are fed through
 * Scan, End and BeginSet. Play replays a scripted case on a fresh tracker, with a clock that moves
 * 10 per step. It collects Summary strings in the order the tracker returns them, so each case
 * checks both which parts end and in what order. The other tests drive the tracker directly to
 * check the every-pass latch reset, the presence rule, per-channel spans with the set-up
 * fingerprint, and the similarity reason.
 */
#include "records/part_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using records::PartEnd;
using records::PartTracker;
using records::TestRecord;

// A 1 x 2 station (row 0, columns 0 and 1) of four-channel units: baseline 1000, limits
// 500..1500, every channel judged against both limits.
display::FrameData Station() {
    // Channels 4 to 63 are hidden with reference 0, so only four channels count; this is why
    // coverage reads as n/4 in the summaries.
    display::FrameData frame;
    frame.rows = 1;
    frame.cols = 2;
    frame.judged = true;
    for (int col = 0; col < 2; ++col) {
        engine::UnitChannelRecord& u = frame.records[col][0];
        u.channelCount = 4;
        for (int k = 0; k < 64; ++k) {
            u.MASK[k] = k < 4 ? engine::MODE_BOTH : engine::MODE_HIDDEN;
            u.REFERENCE[k] = k < 4 ? 1000 : 0;
            u.THRESHOLD_HIGH[k] = 1500;
            u.THRESHOLD_LOW[k] = k < 4 ? 500 : 0;
        }
    }
    return frame;
}

// One step of a part's life: readings judged at a column (a pass), or an event.
struct Step {
    // Read fills one column's readings. LatchReset is a pass with no fresh readings and the reset
    // flag set. Serial binds a serial at col. The other kinds are events that end or start parts.
    enum Kind { Read, LatchReset, Serial, Ack, RecordNow, Closing, EndOfTest, StartOfSet } kind;
    int col = 0;
    std::vector<std::uint16_t> values{};  // Read: the four readings; latches set on the unit
    std::vector<std::uint8_t> latches{};
    std::string serial{};
};

// One-line form of a record: "c<col> <verdict>[ failed] cov <latched>/<judged> by <end>[ sn S][
// unconfirmed]", followed by one "[channel kind reading vs limit]" per reason, so a case can state
// a whole record as one string.
std::string Summary(const TestRecord& r) {
    std::string s = "c" + std::to_string(r.col) + " " + r.verdict.toStdString() +
                    (r.failedAnyTime ? " failed" : "") + " cov " + std::to_string(r.latched) + "/" +
                    std::to_string(r.judged) + " by " + records::PartEndName(r.endedBy).toStdString();
    if (!r.serial.isEmpty()) s += " sn " + r.serial.toStdString();
    if (!r.confirmed) s += " unconfirmed";
    for (const auto& x : r.reasons)
        s += " [" + std::to_string(x.channel) + " " + x.kind.toStdString() + " " +
             QString::number(x.reading).toStdString() + " vs " + QString::number(x.limit).toStdString() + "]";
    return s;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> records;  // in the order the events made them
};

std::vector<std::string> Play(const std::vector<Step>& steps) {
    PartTracker tracker;
    display::FrameData frame = Station();
    std::vector<std::string> out;
    // Every record the tracker returns is appended at once, keeping the order the events produced.
    auto keep = [&](const std::vector<TestRecord>& rs) {
        for (const auto& r : rs) out.push_back(Summary(r));
    };
    // The first step runs at 1010; distinct times keep the start and end stamps apart.
    std::int64_t now = 1000;
    for (const Step& s : steps) {
        now += 10;
        switch (s.kind) {
            case Step::Read:
            case Step::LatchReset: {
                // Fresh flags are cleared on both columns each pass, so only the column named by a
                // Read counts as read in it; a LatchReset pass has no fresh column at all.
                for (int col = 0; col < 2; ++col) frame.records[col][0].freshReadings = false;
                if (s.kind == Step::Read) {
                    engine::UnitChannelRecord& u = frame.records[s.col][0];
                    u.freshReadings = true;
                    for (int k = 0; k < 4; ++k) u.readings[k] = s.values[k];
                    // Latches are reset and then set only from the step's list, so each Read
                    // states the whole latched set; {0, 1} gives coverage 2/4.
                    u.excessLatches.fill(0);
                    for (std::uint8_t k : s.latches) u.excessLatches[k] = 1;
                }
                // Both columns are judged again every pass, the unread one from its earlier
                // readings.
                for (int col = 0; col < 2; ++col)
                    frame.verdicts[col][0] = display::JudgeUnit(frame.records[col][0]);
                keep(tracker.Observe(frame, s.kind == Step::LatchReset, now));
                break;
            }
            case Step::Serial: {
                // A scan may end the part already read at that position; only then is there a
                // record to keep.
                auto scan = tracker.Scan(s.col, 0, QString::fromStdString(s.serial), false, now);
                if (scan.ended) keep({*scan.ended});
                break;
            }
            case Step::EndOfTest: keep(tracker.End(PartEnd::EndOfTest, now)); break;
            case Step::StartOfSet: keep(tracker.BeginSet(now)); break;
            case Step::Ack: keep(tracker.End(PartEnd::Acknowledged, now)); break;
            case Step::RecordNow: keep(tracker.End(PartEnd::RecordNow, now)); break;
            case Step::Closing: keep(tracker.End(PartEnd::Closing, now)); break;
        }
    }
    return out;
}

// All four readings lie within 500..1500, so a unit read with them passes.
const std::vector<std::uint16_t> kGood{1000, 1010, 990, 1000};

TEST(PartTracker, EventsEndTheOpenPartsOfThePositionsRead) {
    // In the "record now" case, the first RecordNow ends nothing because c1 was only read, not
    // begun by a scan; after serial A1 and a read at c0, only that part is recorded. In "failed
    // then passed", channel 1 reads 1800, 2100 and 1600 and fails HIGH, then passes on kGood. The
    // verdict is PASS with failed set, and the one reason keeps the worst reading, 2100 vs 1500.
    const std::vector<Case> cases = {
        {"acknowledgement records each position read, with its coverage",
         {{Step::Read, 0, kGood, {0, 1}}, {Step::Read, 1, kGood}, {Step::Ack}},
         {"c0 PASS cov 2/4 by acknowledged", "c1 PASS cov 0/4 by acknowledged"}},
        {"latch reset: a pass with full coverage for every position",
         {{Step::Read, 0, kGood}, {Step::Read, 1, kGood}, {Step::LatchReset}},
         {"c0 PASS cov 4/4 by latch reset", "c1 PASS cov 4/4 by latch reset"}},
        {"record now: only a part begun on evidence (a scan), at the position read",
         {{Step::Read, 1, kGood}, {Step::RecordNow}, {Step::Serial, 0, {}, {}, "A1"}, {Step::Read, 0, kGood},
          {Step::RecordNow}},
         {"c0 PASS cov 0/4 by record now sn A1"}},
        {"record now, then an acknowledgement: the part read since start-up is the acknowledged one",
         {{Step::Read, 1, kGood}, {Step::RecordNow}, {Step::Ack}},
         {"c1 PASS cov 0/4 by acknowledged"}},
        {"closing after an acknowledgement records the same panel again never",
         {{Step::Read, 0, kGood}, {Step::Ack}, {Step::Read, 0, kGood}, {Step::Closing}, {Step::Closing}},
         {"c0 PASS cov 0/4 by acknowledged"}},
        {"closing keeps a part read since start-up but never acknowledged, not confirmed",
         {{Step::Read, 0, {400, 1000, 1000, 1000}}, {Step::Closing}, {Step::Read, 0, kGood}, {Step::Closing}},
         {"c0 FAIL failed cov 0/4 by closing unconfirmed [0 LOW 400 vs 500]"}},
        {"acknowledged, exchanged, acknowledged: two parts",
         {{Step::Read, 0, kGood}, {Step::Ack}, {Step::Read, 0, {1000, 1000, 1000, 1600}}, {Step::Ack}},
         {"c0 PASS cov 0/4 by acknowledged", "c0 FAIL failed cov 0/4 by acknowledged [3 HIGH 1600 vs 1500]"}},
        {"the handler's end of test ends parts as an acknowledgement does",
         {{Step::Read, 0, kGood}, {Step::EndOfTest}, {Step::Read, 0, kGood}, {Step::Closing}},
         {"c0 PASS cov 0/4 by end of test"}},
        {"a handler's start after an end: the old panel's readings and failure stay out of the next record",
         {{Step::Read, 0, kGood}, {Step::EndOfTest}, {Step::Read, 0, {400, 1000, 1000, 1000}}, {Step::StartOfSet},
          {Step::Read, 0, kGood}, {Step::EndOfTest}},
         {"c0 PASS cov 0/4 by end of test", "c0 PASS cov 0/4 by end of test"}},
        {"a start keeps the serial bound for the set and a part never recorded as removed, not confirmed",
         {{Step::Read, 1, {1000, 1000, 1000, 1600}}, {Step::Serial, 0, {}, {}, "S1"}, {Step::StartOfSet},
          {Step::Read, 0, kGood}, {Step::Read, 1, kGood}, {Step::EndOfTest}},
         {"c1 FAIL failed cov 0/4 by removed unconfirmed [3 HIGH 1600 vs 1500]", "c0 PASS cov 0/4 by end of test sn S1",
          "c1 PASS cov 0/4 by end of test"}},
        {"a scan after an acknowledgement starts a fresh part: the old panel's failure stays out",
         {{Step::Read, 0, kGood}, {Step::Ack}, {Step::Read, 0, {400, 1000, 1000, 1000}},
          {Step::Serial, 0, {}, {}, "B2"}, {Step::Read, 0, kGood}, {Step::Closing}},
         {"c0 PASS cov 0/4 by acknowledged", "c0 PASS cov 0/4 by closing sn B2"}},
        {"a second serial for a part already read ends it; the new serial starts the next",
         {{Step::Serial, 0, {}, {}, "A"}, {Step::Read, 0, kGood}, {Step::Serial, 0, {}, {}, "B"},
          {Step::Read, 0, {1000, 1000, 1000, 1600}}, {Step::Ack}},
         {"c0 PASS cov 0/4 by scan sn A", "c0 FAIL failed cov 0/4 by acknowledged sn B [3 HIGH 1600 vs 1500]"}},
        {"a serial for a position never read is cleared with the set: it never reaches the next",
         {{Step::Serial, 1, {}, {}, "LOST"}, {Step::Read, 0, kGood}, {Step::Ack}, {Step::Read, 1, kGood},
          {Step::Ack}},
         {"c0 PASS cov 0/4 by acknowledged", "c1 PASS cov 0/4 by acknowledged"}},
        {"no readings, no record",
         {{Step::Ack}, {Step::LatchReset}, {Step::Closing}},
         {}},
        {"a serial goes into its position's next record only",
         {{Step::Serial, 0, {}, {}, "SN-0001,\"x\""}, {Step::Read, 0, kGood}, {Step::Ack},
          {Step::Read, 0, kGood}, {Step::Ack}},
         {"c0 PASS cov 0/4 by acknowledged sn SN-0001,\"x\"", "c0 PASS cov 0/4 by acknowledged"}},
        {"failed then passed: final PASS, failed at some time, the worst reading kept",
         {{Step::Read, 0, {1000, 1800, 1000, 1000}}, {Step::Read, 0, {1000, 2100, 1000, 1000}},
          {Step::Read, 0, {1000, 1600, 1000, 1000}}, {Step::Read, 0, kGood}, {Step::Ack}},
         {"c0 PASS failed cov 0/4 by acknowledged [1 HIGH 2100 vs 1500]"}},
        {"still failing at the end: FAIL with each reason seen",
         {{Step::Read, 0, {400, 1000, 1000, 1000}}, {Step::Read, 0, {300, 1000, 1000, 1600}},
          {Step::Closing}},
         {"c0 FAIL failed cov 0/4 by closing unconfirmed [0 LOW 300 vs 500] [3 HIGH 1600 vs 1500]"}},
    };
    // Each case runs on its own tracker, so no state carries over between cases.
    for (const Case& c : cases) EXPECT_EQ(Play(c.steps), c.records) << c.name;
}

TEST(PartTracker, AStationWithNothingJudgedEndsNoPartAtItsEveryPassLatchReset) {
    // Every channel masked: the automatic reset fires in every pass without a touch.
    display::FrameData frame = Station();
    for (int col = 0; col < 2; ++col) {
        frame.records[col][0].MASK.fill(engine::MODE_HIDDEN);
        frame.records[col][0].freshReadings = true;
    }
    PartTracker tracker;
    // The pass number doubles as the time. Each pass reports a latch reset with every channel
    // masked, and none of them may end the parts.
    for (int pass = 0; pass < 10; ++pass) EXPECT_TRUE(tracker.Observe(frame, true, pass).empty());
    EXPECT_EQ(tracker.End(PartEnd::Acknowledged, 20).size(), 2u);  // read, so an acknowledgement ends them
}

// A 1 x 2 station with the presence rule on: column 0's socket is emptied and filled.
TEST(PartTracker, PresenceRuleStartsAPartOnAPanelPutInAndEndsItWhenTakenOut) {
    PartTracker tracker;
    tracker.SetPresenceRule({true, 0.8, 0.5});
    display::FrameData frame = Station();
    std::int64_t now = 0;
    std::vector<std::string> out;
    // Each call runs `times` passes, three by default, each 10 later than the last. Column 0 gets
    // the given readings and column 1 always kGood, and both are judged afresh before each
    // Observe.
    auto pass = [&](std::vector<std::uint16_t> values, int times = 3) {
        for (int i = 0; i < times; ++i) {
            for (int col = 0; col < 2; ++col) {
                engine::UnitChannelRecord& u = frame.records[col][0];
                u.freshReadings = true;
                for (int k = 0; k < 4; ++k) u.readings[k] = col == 0 ? values[k] : kGood[k];
                frame.verdicts[col][0] = display::JudgeUnit(u);
            }
            for (const auto& r : tracker.Observe(frame, false, now += 10)) out.push_back(Summary(r));
        }
    };
    // empty sits near 100 on every channel, far below the baseline 1000, and the check just below
    // shows the tracker takes it as an empty socket. allLow is under the 500 limit on every
    // channel but well above empty.
    const std::vector<std::uint16_t> empty{100, 90, 110, 100}, allLow{400, 450, 420, 480};
    // A socket empty from the first passes has no part, so no record begins there.
    pass(empty);
    EXPECT_TRUE(tracker.Empty(0, 0));
    EXPECT_FALSE(tracker.Open(0, 0));
    // Each of the three cycles puts a panel in and takes it out, ending one part by removal; these
    // are the first three expected records.
    for (int cycle = 0; cycle < 3; ++cycle) {
        pass(kGood);
        pass(empty);
    }
    // One odd pass changes nothing; a panel failing LOW on every channel is still a panel.
    pass(kGood);
    pass(empty, 1);
    // allLow keeps the part open, with no removal record, and fails LOW on all four channels,
    // which the acknowledgement records as four reasons.
    pass(allLow);
    for (const auto& r : tracker.End(PartEnd::Acknowledged, now += 10)) out.push_back(Summary(r));
    // An acknowledged panel taken out is not recorded again; one put in after it is.
    pass(kGood);
    pass(empty);
    // Only the panel put in after the acknowledged one was removed is recorded at closing. c1,
    // acknowledged and still read, is not recorded again.
    pass(kGood);
    for (const auto& r : tracker.End(PartEnd::Closing, now += 10)) out.push_back(Summary(r));
    EXPECT_EQ(out, (std::vector<std::string>{
                       "c0 PASS cov 0/4 by removed", "c0 PASS cov 0/4 by removed", "c0 PASS cov 0/4 by removed",
                       "c0 FAIL failed cov 0/4 by acknowledged [0 LOW 400 vs 500] [1 LOW 450 vs 500] "
                       "[2 LOW 420 vs 500] [3 LOW 480 vs 500]",
                       "c1 PASS cov 0/4 by acknowledged", "c0 PASS cov 0/4 by closing"}));
}

TEST(PartTracker, RecordsKeepLastLowestHighestPerChannelAndTheSetUpFingerprint) {
    PartTracker tracker;
    // The context's station and operator fields come back on the record; frame.cols = 1 keeps
    // column 1 out.
    tracker.SetContext({"LINE-3", "amy", "1.1.0", "V2.10", "TP64"});
    display::FrameData frame = Station();
    frame.cols = 1;
    engine::UnitChannelRecord& u = frame.records[0][0];
    u.freshReadings = true;
    // Channel 2 reads 1200, 900 and 1100 in turn, all at time 5, so the span is last 1100, lowest
    // 900, highest 1200, and the part starts at 5.
    for (std::uint16_t v : {1200, 900, 1100}) {
        u.readings[2] = v;
        tracker.Observe(frame, false, 5);
    }
    const auto first = tracker.End(PartEnd::Acknowledged, 9);
    ASSERT_EQ(first.size(), 1u);
    const TestRecord& r = first[0];
    EXPECT_EQ(r.station, "LINE-3");
    EXPECT_EQ(r.operatorName, "amy");
    EXPECT_EQ(r.startMs, 5);
    EXPECT_EQ(r.endMs, 9);
    ASSERT_EQ(r.channels.size(), 4u);
    EXPECT_EQ(r.channels[2], (records::ChannelSpan{1100, 900, 1200}));
    // The test fixes only the fingerprint's size, 32; its content is compared only between records
    // below.
    EXPECT_EQ(r.setupFingerprint.size(), 32);
    // A changed limit is another set-up; the same set-up keeps its fingerprint.
    tracker.Observe(frame, false, 10);
    const auto same = tracker.End(PartEnd::Acknowledged, 11);
    // Changing one high limit, from 1500 to 1501 on channel 3, is enough for a different
    // fingerprint. The id differs between two records even when the set-up is the same.
    u.THRESHOLD_HIGH[3] = 1501;
    tracker.Observe(frame, false, 12);
    const auto changed = tracker.End(PartEnd::Acknowledged, 13);
    EXPECT_EQ(same[0].setupFingerprint, r.setupFingerprint);
    EXPECT_NE(changed[0].setupFingerprint, r.setupFingerprint);
    EXPECT_NE(same[0].id, r.id);
}

TEST(PartTracker, SimilarityBelowItsThresholdIsAReason) {
    // A copy of a unit from Station, with readings set to the reference so that no limit fails.
    // With the check enabled and similarity 0.5 below its threshold 0.9, the similarity reason is
    // then the only one, reported with channel -1.
    engine::UnitChannelRecord u = Station().records[0][0];
    u.readings = u.REFERENCE;
    u.PEARSONEN = 1;
    u.PEARSONTHRES = 0.9;
    u.similarity = 0.5;
    const auto reasons = records::FailReasonsOf(u);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], (records::FailReason{-1, "SIMILARITY", 0.5, 0.9}));
}

}  // namespace
