// The part rule over thousands of parts: a 2 x 2 fixture where panels are exchanged, scanned
// (before or after they are placed), read, acknowledged or recorded with "Record now", pulled
// and put back with the presence rule, and the station killed or closed mid-set. Every panel
// carries its number in its readings, so each record names the physical part it stands for.
// STATION_RECORDS_SOAK_PARTS=5000 for the full report (the default is a short run).
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "records/local_database.h"
#include "records/part_tracker.h"
#include "records/record_sql.h"
#include "records/record_writer.h"

namespace {

using records::PartEnd;

constexpr int kRows = 2, kCols = 2;

struct Panel {
    int id = -1;  // -1: the socket is empty
    QString serial;
    bool good = true;
};

class Fixture {
public:
    Fixture() {
        frame_.rows = kRows;
        frame_.cols = kCols;
        frame_.judged = true;
        for (auto& column : frame_.records)
            for (auto& u : column) {
                u.channelCount = 4;
                for (int k = 0; k < 64; ++k) {
                    u.MASK[k] = k < 4 ? engine::MODE_BOTH : engine::MODE_HIDDEN;
                    u.THRESHOLD_HIGH[k] = 1500;
                    u.THRESHOLD_LOW[k] = k < 4 ? 500 : 0;
                }
            }
    }
    // One judging pass of what the sockets hold: channels 2 and 3 carry the panel's number.
    const display::FrameData& Pass(const std::array<std::array<Panel, kRows>, kCols>& sockets) {
        for (int c = 0; c < kCols; ++c)
            for (int r = 0; r < kRows; ++r) {
                engine::UnitChannelRecord& u = frame_.records[c][r];
                const Panel& p = sockets[c][r];
                u.freshReadings = true;
                if (p.id < 0) {
                    u.readings = {};
                    for (int k = 0; k < 4; ++k) u.readings[k] = 60;  // an open socket
                } else {
                    u.readings[0] = p.good ? 1000 : 400;
                    u.readings[1] = 1000;
                    u.readings[2] = static_cast<std::uint16_t>(510 + p.id / 900);
                    u.readings[3] = static_cast<std::uint16_t>(510 + p.id % 900);
                }
                frame_.verdicts[c][r] = display::JudgeUnit(u);
            }
        return frame_;
    }
    static int PanelOf(const records::TestRecord& r) {
        if (r.channels.size() < 4) return -1;
        return (r.channels[2].last - 510) * 900 + (r.channels[3].last - 510);
    }

private:
    display::FrameData frame_;
};

// With the presence rule every exchange shows the socket empty; without it, panels are swapped
// between two passes.
class RecordsSoak : public ::testing::TestWithParam<bool> {};

TEST_P(RecordsSoak, EveryPanelAcknowledgedIsOneRecordWithItsOwnSerial) {
    const bool presence = GetParam();
    const int parts = (qEnvironmentVariableIntValue("STATION_RECORDS_SOAK_PARTS") > 0
                           ? qEnvironmentVariableIntValue("STATION_RECORDS_SOAK_PARTS")
                           : 400) / 2;
    QTemporaryDir dir;
    records::RecordWriter::Options options;
    options.path = dir.filePath("records.sqlite");
    options.station = "SOAK";
    auto writer = std::make_unique<records::RecordWriter>(options);
    writer->Start();
    std::mt19937 random(20261213);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };

    Fixture fixture;
    std::array<std::array<Panel, kRows>, kCols> sockets;
    std::map<int, Panel> acknowledged;  // the panels whose test ended by an act
    auto tracker = std::make_unique<records::PartTracker>();
    tracker->SetPresenceRule({presence, 0.8, 0.5});
    std::int64_t now = 1'700'000'000'000;
    int nextId = 0, nextSerial = 0, kills = 0, closings = 0, pulls = 0, recordNows = 0;
    std::uint64_t submitted = 0;
    auto submit = [&](std::vector<records::TestRecord> done) {
        for (auto& r : done) submitted = writer->Submit(std::move(r));
    };
    auto passes = [&](int n) {
        for (int i = 0; i < n; ++i) submit(tracker->Observe(fixture.Pass(sockets), false, now += 50));
    };
    std::map<int, Panel> keptOnly;  // closed unscanned: one record, not confirmed
    auto restart = [&] {
        tracker = std::make_unique<records::PartTracker>();
        tracker->SetPresenceRule({presence, 0.8, 0.5});
    };
    while (nextId < parts) {
        // Exchange every panel; some are scanned before they are placed, some after, and some
        // sockets are seen empty in between (the presence rule starts their part).
        std::array<std::array<bool, kRows>, kCols> scanAfter{}, evidence{};
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                Panel p{nextId++, chance(70) ? QStringLiteral("SN-%1").arg(nextSerial++) : QString(), !chance(10)};
                const bool before = !p.serial.isEmpty() && chance(50);
                if (before) {
                    auto scan = tracker->Scan(c, r, p.serial, false, now += 5);
                    if (scan.ended) submit({*scan.ended});
                }
                if (presence) {
                    sockets[c][r] = Panel{};
                    passes(3);
                    ++pulls;
                    evidence[c][r] = true;
                }
                sockets[c][r] = p;
                scanAfter[c][r] = !p.serial.isEmpty() && !before;
                evidence[c][r] = evidence[c][r] || !p.serial.isEmpty();
            }
        auto scanAll = [&](bool onlyAfter) {
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c)
                    if (onlyAfter ? scanAfter[c][r] : !sockets[c][r].serial.isEmpty()) {
                        auto scan = tracker->Scan(c, r, sockets[c][r].serial, false, now += 5);
                        if (scan.ended) submit({*scan.ended});
                    }
        };
        passes(3);
        scanAll(true);
        passes(3);
        const int end = int(random() % 100);
        if (end < 4) {
            // Killed mid-set: the open parts and scans are gone; the operator scans again (with
            // the presence rule, scans each panel and puts it in again).
            restart();
            ++kills;
            passes(3);
            if (presence) {
                for (int r = 0; r < kRows; ++r)
                    for (int c = 0; c < kCols; ++c) {
                        const Panel p = sockets[c][r];
                        if (!p.serial.isEmpty()) {
                            auto scan = tracker->Scan(c, r, p.serial, false, now += 5);
                            if (scan.ended) submit({*scan.ended});
                        }
                        sockets[c][r] = Panel{};
                        passes(3);
                        sockets[c][r] = p;
                    }
            } else {
                scanAll(false);
            }
            passes(3);
        } else if (end < 8) {
            // Closed mid-set: parts begun on evidence (scanned, put in) are recorded, the others
            // kept not confirmed; the next start begins with new panels.
            passes(3);
            submit(tracker->End(PartEnd::Closing, now += 10));
            restart();
            ++closings;
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c)
                    (evidence[c][r] ? acknowledged : keptOnly)[sockets[c][r].id] = sockets[c][r];
            continue;
        }
        bool allEvidence = true;
        for (const auto& column : evidence)
            for (bool e : column) allEvidence = allEvidence && e;
        if (allEvidence && end >= 92) {
            // "Record now" instead of the acknowledgement: every part began on evidence.
            submit(tracker->End(PartEnd::RecordNow, now += 10));
            ++recordNows;
        } else {
            submit(tracker->End(end < 20 ? PartEnd::EndOfTest : PartEnd::Acknowledged, now += 10));
        }
        for (const auto& column : sockets)
            for (const Panel& p : column) acknowledged[p.id] = p;
        // Passes after the set and a stray "Record now" record nothing again.
        passes(2);
        if (chance(10)) submit(tracker->End(PartEnd::RecordNow, now += 10));
    }
    ASSERT_TRUE(writer->WaitDurable(submitted, std::chrono::seconds(60)));
    const records::Counters counters = writer->CurrentCounters();
    writer.reset();

    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(options.path).ok);
    QString error;
    const auto stored = records::RecordsBetween(db.Db(), 0, INT64_MAX, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    std::map<int, int> confirmedPerPanel;
    int misfiled = 0, unknown = 0, confirmed = 0;
    for (const auto& r : stored) {
        const int id = Fixture::PanelOf(r);
        auto it = acknowledged.find(id);
        // Records not confirmed (closing, or a panel there since start-up taken out) are left
        // out of every count; they only have to be of a real panel.
        if (!r.confirmed) {
            unknown += !acknowledged.count(id) && !keptOnly.count(id);
            continue;
        }
        if (it == acknowledged.end()) {
            if (++unknown <= 5)
                std::printf("unknown: panel %d in a record of R%dC%d with %s %s by %s\n", id, r.row, r.col,
                            qPrintable(r.serial), qPrintable(r.verdict), qPrintable(records::PartEndName(r.endedBy)));
            continue;
        }
        if (r.serial != it->second.serial || r.verdict != (it->second.good ? "PASS" : "FAIL")) {
            if (++misfiled <= 5)
                std::printf("misfiled: panel %d (%s, %s) in a record of R%dC%d with %s %s by %s%s\n", id,
                            qPrintable(it->second.serial), it->second.good ? "good" : "bad", r.row, r.col,
                            qPrintable(r.serial), qPrintable(r.verdict), qPrintable(records::PartEndName(r.endedBy)),
                            r.confirmed ? "" : " (not confirmed)");
        }
        if (r.confirmed) {
            ++confirmedPerPanel[id];
            ++confirmed;
        }
    }
    int lost = 0, doubled = 0;
    for (const auto& [id, panel] : acknowledged) {
        const int n = confirmedPerPanel.count(id) ? confirmedPerPanel[id] : 0;
        lost += n == 0;
        doubled += n > 1;
    }
    std::printf("records soak%s: %d parts, %zu records (%d confirmed), %d kills, %d closings, %d pulls, %d record-now; "
                "expected %zu, lost %d, doubled %d, misfiled %d, unknown %d, counters %d\n",
                presence ? " (presence rule)" : "", nextId, stored.size(), confirmed, kills, closings, pulls, recordNows, acknowledged.size(), lost,
                doubled, misfiled, unknown, counters.Station().tested);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(misfiled, 0);
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(confirmed, static_cast<int>(acknowledged.size()));
    EXPECT_EQ(counters.Station().tested, confirmed);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordsSoak, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("PresenceRule") : std::string("NoPresenceRule");
                         });

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
