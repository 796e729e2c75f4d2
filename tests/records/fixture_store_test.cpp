// Golden panels, golden runs and contact counters in a real SQLite file.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "records/fixture_store.h"
#include "records/golden_store.h"
#include "records/local_database.h"
#include "records/record_queries.h"
#include "records/record_sql.h"
#include "records_fixture.h"

namespace {

// Each test gets a fresh SQLite file in its own temporary directory, with a started RecordWriter
// and a separate LocalDatabase connection on that file. `memory` is an in-memory ContactCounters
// that mirrors every record written through Record and every reset the test makes, so the file's
// counts can be checked against it.
class TrustStore : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath("records.sqlite");
        writer = std::make_unique<records::RecordWriter>(recordstest::WriterOptions(path));
        writer->Start();
        // The writer is started on the path before this second connection opens it; if the open
        // fails, the ASSERT stops the test here.
        ASSERT_TRUE(db.Open(path).ok);
    }
    // A record at (col, row) of `fixture` ending at `endMs`, durable when this returns.
    void Record(const char* fixture, int col, int row, std::int64_t endMs, const char* verdict = "PASS") {
        records::TestRecord r = recordstest::MakeRecord(col, row, verdict, endMs);
        r.fixture = QString::fromLatin1(fixture);
        // The in-memory counter is given the same end time as the stored record, so both apply the
        // same cut-off at a reset's moment.
        memory.Add(r.fixture, col, row, r.endMs);  // what the running station counts
        // Blocks until the record's submission is durable, for at most 10 s; without this, a later
        // Stored could read the file before the record is in it.
        ASSERT_TRUE(writer->WaitDurable(writer->Submit(std::move(r)), std::chrono::seconds(10)));
    }
    // Reads the counters from the file afresh on every call, so it reflects resets and golden runs
    // inserted directly. A key that is not found reads as 0.
    long long Stored(const char* fixture, int col, int row) {
        QString error;
        const auto counts = records::LoadContactCounters(db.Db(), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        auto it = counts.find({QString::fromLatin1(fixture), col, row});
        return it == counts.end() ? 0 : it->second.contacts;
    }
    records::FixtureReset Reset(int col, int row, std::int64_t ms, const char* reason = "new pins") {
        records::FixtureReset r;
        r.id = records::NewRecordId();
        r.station = "ST-1";
        r.fixture = "FX-1";
        r.col = col;
        // A negative column forces the row to -1 whatever row was passed, so Reset(-1, -1, ...) is
        // the whole-fixture reset used further down.
        r.row = col < 0 ? -1 : row;
        r.timeMs = ms;
        r.reason = QString::fromLatin1(reason);
        return r;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<records::RecordWriter> writer;
    records::LocalDatabase db;
    records::ContactCounters memory;
};

// The counts come from the stored records: 5 parts at R0C0, 3 at R0C1, 1 for FX-2, and none for
// the record without a fixture.
TEST_F(TrustStore, CountersAreReadFromTheRecordsAsTheRunningStationCountsThem) {
    for (int i = 0; i < 5; ++i) Record("FX-1", 0, 0, 1000 + i);
    for (int i = 0; i < 3; ++i) Record("FX-1", 1, 0, 1000 + i);
    Record("FX-2", 0, 0, 1000);
    Record("", 0, 0, 1000);  // no fixture known: no counter
    EXPECT_EQ(Stored("FX-1", 0, 0), 5);
    EXPECT_EQ(Stored("FX-1", 1, 0), 3);
    EXPECT_EQ(Stored("FX-2", 0, 0), 1);
    // A reset of one position: the parts after it count, a whole-fixture reset clears every one.
    EXPECT_FALSE(records::InsertFixtureReset(db.Db(), Reset(0, 0, 2000, "  ")).isEmpty());  // no reason
    ASSERT_EQ(records::InsertFixtureReset(db.Db(), Reset(0, 0, 2000)), "");
    // The in-memory mirror takes the same reset as the file, so the restart check below compares
    // like with like.
    memory.Reset("FX-1", 0, 0, 2000);
    Record("FX-1", 0, 0, 2000);  // ended at the reset's moment: before it
    Record("FX-1", 0, 0, 2001);
    records::GoldenRun run;
    run.id = records::NewRecordId();
    run.timeMs = 2002;
    run.fixture = "FX-1";
    // The run's position is left at its default and is counted at R0C0, as the count of 2 below
    // shows.
    ASSERT_EQ(records::InsertGoldenRun(db.Db(), records::Engine::Local, run), "");  // a golden panel makes contact too
    memory.Add("FX-1", 0, 0, 2002);
    // The count of 2 is the part ending at 2001 plus the golden run at 2002. The part ending at
    // 2000 falls on the reset's own moment and is not counted.
    EXPECT_EQ(Stored("FX-1", 0, 0), 2);
    EXPECT_EQ(Stored("FX-1", 1, 0), 3);
    // A restart reads what the running station counted.
    writer->Stop();
    QString error;
    const auto reread = records::LoadContactCounters(db.Db(), &error);
    // at() throws if a key the running station counted is missing from the file, so this also
    // checks that every position reached the file.
    for (const auto& [key, count] : memory.All())
        EXPECT_EQ(reread.at(key).contacts, count.contacts) << key.fixture.toStdString() << " R" << key.row << "C" << key.col;
    // The whole-fixture reset clears both FX-1 positions but leaves FX-2 untouched.
    ASSERT_EQ(records::InsertFixtureReset(db.Db(), Reset(-1, -1, 3000)), "");
    EXPECT_EQ(Stored("FX-1", 0, 0), 0);
    EXPECT_EQ(Stored("FX-1", 1, 0), 0);
    EXPECT_EQ(Stored("FX-2", 0, 0), 1);
}

// A golden panel is keyed by serial and device type together. A second registration is refused
// while the first is in use, and a panel with no reference is refused. Retiring keeps the row, so
// listing with retired panels shows two (the retired TP64 panel and the TP32 panel) and listing
// without them shows one.
TEST_F(TrustStore, GoldenPanelsAreRegisteredOncePerDeviceTypeAndRetiredNotDeleted) {
    records::GoldenPanel p;
    p.serial = "G-001";
    p.deviceType = "TP64";
    p.registeredMs = 100;
    p.cycles = 20;
    p.reference = {{1000, 50}, {1200, 60}};
    ASSERT_EQ(records::RegisterGolden(db.Db(), p), "");
    EXPECT_TRUE(records::RegisterGolden(db.Db(), p).contains("already a golden panel"));
    records::GoldenPanel other = p;
    other.deviceType = "TP32";  // the same serial for another device type is another panel
    EXPECT_EQ(records::RegisterGolden(db.Db(), other), "");
    records::GoldenPanel empty = p;
    empty.serial = "G-002";
    empty.reference.clear();
    EXPECT_FALSE(records::RegisterGolden(db.Db(), empty).isEmpty());
    QString error;
    const auto found = records::GoldenInUse(db.Db(), "G-001", "TP64", &error);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->reference, p.reference);
    ASSERT_EQ(records::RetireGolden(db.Db(), "G-001", "TP64", 200), "");
    // A second retirement of the same panel fails, because it is no longer in use.
    EXPECT_FALSE(records::RetireGolden(db.Db(), "G-001", "TP64", 300).isEmpty());  // not in use any more
    EXPECT_FALSE(records::GoldenInUse(db.Db(), "G-001", "TP64", &error));
    EXPECT_EQ(records::GoldenPanels(db.Db(), false, &error).size(), 1u);
    EXPECT_EQ(records::GoldenPanels(db.Db(), true, &error).size(), 2u);
    p.registeredMs = 400;
    // Once retired, the same serial and device type can be registered again.
    EXPECT_EQ(records::RegisterGolden(db.Db(), p), "");  // registered anew after retiring
}

TEST_F(TrustStore, GoldenRunsAreTheirOwnRecordsAndTheLastOneMarksEachPosition) {
    // Every run is for serial G-001 at station ST-1. Only the column varies, and the row is left
    // at its default, which is read back at row 0.
    auto run = [&](int col, std::int64_t ms, bool ok) {
        records::GoldenRun r;
        r.id = records::NewRecordId();
        r.station = "ST-1";
        r.timeMs = ms;
        r.serial = "G-001";
        r.col = col;
        r.ok = ok;
        r.result = ok ? "GOLDEN OK" : "GOLDEN FAIL CH7 +12 %";
        ASSERT_EQ(records::InsertGoldenRun(db.Db(), records::Engine::Local, r), "");
    };
    run(0, 100, true);
    run(0, 200, false);
    run(1, 150, true);
    QString error;
    const auto marks = records::LastGoldenMarks(db.Db(), "ST-1", &error);
    // At R0C0 the failed run at 200 outweighs the passed run at 100 because it is later, not
    // because it failed.
    EXPECT_EQ(marks.at({0, 0}).ms, 200);
    EXPECT_FALSE(marks.at({0, 0}).ok);
    EXPECT_TRUE(marks.at({1, 0}).ok);
    // Marks are kept per station, so a station with no runs gets an empty map.
    EXPECT_TRUE(records::LastGoldenMarks(db.Db(), "ST-2", &error).empty());
    EXPECT_EQ(records::GoldenRunsBetween(db.Db(), 0, 1000, &error).size(), 3u);
    // Never a test record: no yield, no failure reason.
    EXPECT_TRUE(records::QueryYield(db.Db(), 0, 99991231, records::ByStation, &error).empty());
    // The runs are queried straight from the SQL table, so a golden run is shown not to be a test
    // record.
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM records") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

// Unit numbers count along rows, so unit 3 in a grid 2 wide is row 1, column 1, and unit -1
// applies to every position. Each trigger kind takes the latest entry whose text names it. "excess
// indication" and "golden panel registered" are not set-up changes, which is why R0C0's set-up
// time stays at 50 rather than 500 or 600.
TEST_F(TrustStore, TheStoredTriggersReachTheirPositions) {
    auto change = [&](int unit, const char* what, std::int64_t ms) {
        records::ChangeEntry e;
        e.id = records::NewRecordId();
        e.station = "ST-1";
        e.timeMs = ms;
        e.unit = unit;
        e.what = QString::fromLatin1(what);
        ASSERT_TRUE(writer->WaitDurable(writer->Submit(e), std::chrono::seconds(10)));
    };
    change(3, "baseline", 100);           // unit 3 = R1C1 of a 2-wide grid
    change(-1, "One Key Setting", 50);    // every position
    change(-1, "excess indication", 500);  // no set-up
    change(-1, "counters reset", 60);
    change(-1, "fixture", 70);
    change(-1, "golden panel registered", 600);
    ASSERT_EQ(records::InsertFixtureReset(db.Db(), Reset(1, 0, 80)), "");
    QString error;
    const records::StoredTriggers t = records::LoadGoldenTriggers(db.Db(), "ST-1", "FX-1", &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // At takes the column, then the row, then the grid width. So At(1, 0, 2) is R0C1, the position
    // the fixture reset at column 1, row 0 applies to.
    const records::GoldenTriggers r1c1 = t.At(1, 1, 2), r0c1 = t.At(1, 0, 2), r0c0 = t.At(0, 0, 2);
    EXPECT_EQ(r1c1.setupChangedMs, 100);
    EXPECT_EQ(r0c0.setupChangedMs, 50);
    EXPECT_EQ(r0c0.countersResetMs, 60);
    EXPECT_EQ(r0c0.fixtureChangedMs, 70);
    EXPECT_EQ(r0c1.fixtureResetMs, 80);
    EXPECT_EQ(r0c0.fixtureResetMs, 0);
    // A fixture reset is kept per fixture, so FX-9 sees none of FX-1's.
    EXPECT_EQ(records::LoadGoldenTriggers(db.Db(), "ST-1", "FX-9", &error).At(1, 0, 2).fixtureResetMs, 0);
}

}  // namespace
