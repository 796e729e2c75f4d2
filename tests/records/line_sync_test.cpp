/*
 * Runs LineSync against a real PostgreSQL server started once for the suite, with each test on a
 * fresh line database, and fills local SQLite files through a RecordWriter before syncing. Tests
 * either drive the background sync with Start, polling CurrentStatus through WaitFor until Stop,
 * or call the one-shot SyncNow. They then count rows on the server through PgCheck and count
 * unsynced rows in the local file. The cases cover a server stop mid-transfer, resending what the
 * server already holds, one record the server refuses, unreachable or misconfigured servers, and
 * contact counters and golden runs reaching the server.
 */
#include "records/line_sync.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <thread>

#include "pg_server.h"
#include "records/fixture_store.h"
#include "records/golden_store.h"
#include "records/local_database.h"
#include "records_fixture.h"

namespace {

using namespace std::chrono_literals;
using records::LineSync;
using recordstest::MakeRecord;
using recordstest::PgCheck;
using recordstest::PgServer;

// One server for the suite; each test has a database of its own.
class LineSyncTest : public ::testing::Test {
protected:
    // A failed start is stored rather than asserted here, so each test's SetUp fails with the
    // stored reason.
    static void SetUpTestSuite() {
        server_ = new PgServer;
        QString why;
        started_ = server_->Start(&why);
        if (!started_) why_ = why.toStdString();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "PostgreSQL for the tests: " << why_;
        // The server may have been left stopped by an earlier test, and it is started again before
        // use.
        if (!server_->Running()) {
            QString why;
            ASSERT_TRUE(server_->Start(&why)) << why.toStdString();
        }
        // The counter is static, so every test in the run gets a database name of its own.
        database_ = QStringLiteral("line_%1").arg(++databases_);
        QString why;
        ASSERT_TRUE(server_->CreateDatabase(database_, &why)) << why.toStdString();
    }

    // A local database of `count` records of one station, every fifth failing, and two changes.
    static void FillLocal(const QString& path, const QString& station, int count, int offset = 0) {
        auto options = recordstest::WriterOptions(path);
        options.station = station;
        records::RecordWriter writer(options);
        writer.Start();
        std::uint64_t last = 0;
        // The records fill four columns and four rows in turn, and every fifth one (i % 5 == 0) is
        // a FAIL. So 1500 records hold 300 FAILs. `offset` shifts the end times so a second fill
        // into the same file adds new records.
        for (int i = 0; i < count; ++i)
            last = writer.Submit(MakeRecord(i % 4, i / 4 % 4, i % 5 ? "PASS" : "FAIL",
                                            1'700'000'000'000 + offset + i, station));
        for (int i = 0; i < 2; ++i)
            last = writer.Submit(records::ChangeEntry{records::NewRecordId(), station, "op", 1000 + i, i,
                                                      "channel modes", "CH1=0", "CH1=1"});
        // Only the last submission's ticket is awaited, for up to 60 s.
        ASSERT_TRUE(writer.WaitDurable(last, 60s));
    }

    LineSync::Options SyncOptions(const QString& localPath, const records::LineConfig& line) {
        LineSync::Options o;
        o.localPath = localPath;
        o.line = line;
        // Small batches and short polling and retry gaps keep reconnection within the tests' time
        // limits.
        o.batch = 100;
        o.idlePoll = 50ms;
        o.firstRetry = 50ms;
        o.maxRetry = 200ms;
        return o;
    }

    static long long LocalUnsent(const QString& path) {
        records::LocalDatabase db;
        EXPECT_TRUE(db.Open(path).ok);
        QSqlQuery q(db.Db());
        // Counts only unsynced rows of the records table, not of the change log.
        EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM records WHERE synced = 0") && q.next());
        return q.value(0).toLongLong();
    }

    template <typename F>
    static bool WaitFor(F condition, std::chrono::milliseconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        // One more check after the deadline, so a condition that became true during the last sleep
        // still counts.
        return condition();
    }

    static PgServer* server_;
    static bool started_;
    static std::string why_;
    static int databases_;
    QString database_;
    QTemporaryDir dir_;
};

PgServer* LineSyncTest::server_ = nullptr;
bool LineSyncTest::started_ = false;
std::string LineSyncTest::why_;
int LineSyncTest::databases_ = 0;

TEST_F(LineSyncTest, TwoStationsThroughAServerStopLoseNothingAndDoubleNothing) {
    const QString a = dir_.filePath("a.sqlite"), b = dir_.filePath("b.sqlite");
    FillLocal(a, "ST-A", 1500);
    FillLocal(b, "ST-B", 1500);
    const records::LineConfig line = server_->Line(database_);
    LineSync syncA(SyncOptions(a, line)), syncB(SyncOptions(b, line));
    syncA.Start();
    syncB.Start();
    {
        PgCheck check(line);
        // Stopped in the middle: some batches are in, others on their way.
        ASSERT_TRUE(WaitFor([&] { return check.Count("SELECT COUNT(*) FROM records") > 300; }));
    }
    server_->Stop(true);
    ASSERT_TRUE(WaitFor([&] {
        return syncA.CurrentStatus().state == LineSync::State::Unreachable &&
               syncB.CurrentStatus().state == LineSync::State::Unreachable;
    }));
    EXPECT_FALSE(syncA.CurrentStatus().reason.isEmpty());
    // The reason names the line database as Describe prints it.
    EXPECT_TRUE(syncA.CurrentStatus().reason.contains(line.Describe()))
        << syncA.CurrentStatus().reason.toStdString();
    // This adds 100 more records and 2 more changes to a.sqlite while both syncs are unreachable.
    FillLocal(a, "ST-A", 100, 5000);  // tested while the line database was away
    QString why;
    ASSERT_TRUE(server_->Start(&why)) << why.toStdString();
    ASSERT_TRUE(WaitFor([&] {
        const auto sa = syncA.CurrentStatus(), sb = syncB.CurrentStatus();
        return sa.state == LineSync::State::Synced && sb.state == LineSync::State::Synced;
    }));
    syncA.Stop();
    syncB.Stop();

    PgCheck check(line);
    // ST-A holds 1500 + 100 records. Its FAILs are 300 + 20 and ST-B's are 300, which gives the
    // reasons count. The change log holds 2 entries from each of the three fills.
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM records WHERE station = 'ST-A'"), 1600);
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM records WHERE station = 'ST-B'"), 1500);
    // Distinct ids equal the total row count, so nothing was stored twice.
    EXPECT_EQ(check.Count("SELECT COUNT(DISTINCT id) FROM records"), 3100);
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM reasons"), 320 + 300);
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM change_log"), 6);
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM setups"), 1);
    EXPECT_EQ(LocalUnsent(a), 0);
    EXPECT_EQ(LocalUnsent(b), 0);
}

TEST_F(LineSyncTest, SendingAgainWhatTheLineDatabaseHoldsChangesNothing) {
    const QString a = dir_.filePath("a.sqlite");
    FillLocal(a, "ST-A", 250);
    const auto options = SyncOptions(a, server_->Line(database_));
    LineSync::Status first = LineSync::SyncNow(options);
    EXPECT_EQ(first.state, LineSync::State::Synced) << first.reason.toStdString();
    // 252 is the 250 records plus the 2 change entries.
    EXPECT_EQ(first.sent, 252);
    {
        // As when the station stopped after the line database committed, before marking.
        records::LocalDatabase db;
        ASSERT_TRUE(db.Open(a).ok);
        QSqlQuery q(db.Db());
        // Clearing every synced flag makes the station send everything again.
        ASSERT_TRUE(q.exec("UPDATE records SET synced = 0"));
        ASSERT_TRUE(q.exec("UPDATE change_log SET synced = 0"));
    }
    const LineSync::Status again = LineSync::SyncNow(options);
    EXPECT_EQ(again.state, LineSync::State::Synced) << again.reason.toStdString();
    PgCheck check(server_->Line(database_));
    // The counts are as after the first send: 250 records, 50 FAILs (every fifth) and 2 changes.
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM records"), 250);
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM reasons"), 50);
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM change_log"), 2);
    EXPECT_EQ(LocalUnsent(a), 0);
}

TEST_F(LineSyncTest, ARecordTheServerRefusesIsSetAsideAndTheRestGoOn) {
    const QString a = dir_.filePath("a.sqlite");
    const records::LineConfig line = server_->Line(database_);
    FillLocal(a, "ST-A", 20);
    ASSERT_EQ(LineSync::SyncNow(SyncOptions(a, line)).state, LineSync::State::Synced);
    {
        // The line's own rule, stricter than the station's: no serial may start with "BAD".
        PgCheck check(line);
        QSqlQuery q(check.Db());
        // The constraint is added only after the first 20 records are synced, so only the 30
        // written below meet it.
        ASSERT_TRUE(q.exec("ALTER TABLE records ADD CONSTRAINT serial_rule CHECK (serial NOT LIKE 'BAD%')"));
    }
    {
        records::RecordWriter writer(recordstest::WriterOptions(a));
        writer.Start();
        for (int i = 0; i < 30; ++i) {
            records::TestRecord r = MakeRecord(i % 4, 0, "PASS", 1'700'000'100'000 + i);
            // Only the fourth of the 30 new records breaks the rule.
            if (i == 3) r.serial = "BAD-0003";
            writer.Submit(r);
        }
        ASSERT_TRUE(writer.WaitDurable(30, 60s));
    }
    LineSync sync(SyncOptions(a, line));
    sync.Start();
    ASSERT_TRUE(WaitFor([&] {
        const auto s = sync.CurrentStatus();
        return s.state == LineSync::State::Synced && s.refused == 1;
    })) << records::DescribeLineStatus(sync.CurrentStatus()).toStdString();
    EXPECT_EQ(records::DescribeLineStatus(sync.CurrentStatus()), "line database: synced, 1 refused");
    FillLocal(a, "ST-A", 5, 9000);  // later records are not held back either
    // 20 earlier records, 29 of the 30 (all but the refused one) and the 5 later ones.
    ASSERT_TRUE(WaitFor([&] { return PgCheck(line).Count("SELECT COUNT(*) FROM records") == 20 + 29 + 5; }));
    sync.Stop();
    // The refused record is set aside and no longer counts as unsent.
    EXPECT_EQ(LocalUnsent(a), 0);
    // Sent again once the line allows it.
    {
        PgCheck check(line);
        QSqlQuery q(check.Db());
        ASSERT_TRUE(q.exec("ALTER TABLE records DROP CONSTRAINT serial_rule"));
    }
    // Even with the constraint dropped, a plain sync does not resend the set-aside record. It
    // keeps reporting it, with the server's reason naming the constraint.
    LineSync::Status plain = LineSync::SyncNow(SyncOptions(a, line));
    EXPECT_EQ(plain.refused, 1);
    ASSERT_EQ(plain.refusedReasons.size(), 1);
    EXPECT_TRUE(plain.refusedReasons[0].contains("serial_rule")) << plain.refusedReasons[0].toStdString();
    auto retry = SyncOptions(a, line);
    // Only with retryRefused is the set-aside record sent again, and it is now accepted.
    retry.retryRefused = true;
    const LineSync::Status again = LineSync::SyncNow(retry);
    EXPECT_EQ(again.state, LineSync::State::Synced) << again.reason.toStdString();
    EXPECT_EQ(again.sent, 1);
    EXPECT_EQ(again.refused, 0);
    EXPECT_EQ(PgCheck(line).Count("SELECT COUNT(*) FROM records WHERE serial = 'BAD-0003'"), 1);
}

TEST_F(LineSyncTest, ARefusedLoginOrAMissingDatabaseKeepsEverythingWaitingAndSaysWhy) {
    const QString a = dir_.filePath("a.sqlite");
    FillLocal(a, "ST-A", 10);
    struct Case {
        const char* name;
        records::LineConfig line;
        const char* reason;
    };
    records::LineConfig noRole = server_->Line(database_);
    noRole.user = "no_such_role";
    records::LineConfig noDatabase = server_->Line("no_such_database");
    records::LineConfig noServer = server_->Line(database_);
    // A directory path given as the host makes the client look for a local socket there, which
    // fails with "No such file".
    noServer.host = dir_.path();  // no server listens there
    for (const Case& c : {Case{"login refused", noRole, "no_such_role"},
                          Case{"no database", noDatabase, "no_such_database"},
                          Case{"no server", noServer, "No such file"}}) {
        const LineSync::Status s = LineSync::SyncNow(SyncOptions(a, c.line));
        EXPECT_EQ(s.state, LineSync::State::Unreachable) << c.name;
        EXPECT_TRUE(s.reason.contains(c.reason)) << c.name << ": " << s.reason.toStdString();
        // 12 is the 10 records plus the 2 change entries, all still waiting. None was marked as
        // synced.
        EXPECT_EQ(s.waiting, 12) << c.name;
        EXPECT_EQ(LocalUnsent(a), 10) << c.name;
    }
}

}  // namespace

namespace {

// The station's contact counters and golden runs reach the line database with its records, and
// a reset there follows the local one.
TEST_F(LineSyncTest, ContactCountersAndGoldenRunsGoToTheLineDatabase) {
    const QString a = dir_.filePath("a.sqlite");
    {
        records::RecordWriter writer(recordstest::WriterOptions(a));
        writer.Start();
        std::uint64_t last = 0;
        for (int i = 0; i < 6; ++i) {
            // The parts alternate between columns 0 and 1, so each position of FX-1 gets three.
            records::TestRecord r = MakeRecord(i % 2, 0, "PASS", 1'700'000'000'000 + i);
            r.fixture = "FX-1";
            last = writer.Submit(r);
        }
        ASSERT_TRUE(writer.WaitDurable(last, 60s));
    }
    records::LocalDatabase local;
    ASSERT_TRUE(local.Open(a).ok);
    records::GoldenRun run;
    run.id = records::NewRecordId();
    run.station = "ST-1";
    run.timeMs = 1'700'000'000'100;
    run.serial = "G-001";
    run.fixture = "FX-1";
    run.ok = true;
    run.result = "GOLDEN OK";
    // The run's position is left at its default and is counted at R0C0 together with its three
    // parts, which gives the 4 below.
    ASSERT_EQ(records::InsertGoldenRun(local.Db(), records::Engine::Local, run), "");
    const records::LineConfig line = server_->Line(database_);
    LineSync::Options options = SyncOptions(a, line);
    // The server's counter rows are read for station ST-1, the station set here.
    options.station = "ST-1";
    EXPECT_EQ(LineSync::SyncNow(options).reason, "");
    {
        PgCheck check(line);
        EXPECT_EQ(check.Count("SELECT contacts FROM fixture_counters WHERE station = 'ST-1' AND fixture = 'FX-1' "
                              "AND pos_col = 0 AND pos_row = 0"),
                  4);  // three parts and the golden run
        EXPECT_EQ(check.Count("SELECT contacts FROM fixture_counters WHERE pos_col = 1"), 3);
        EXPECT_EQ(check.Count("SELECT COUNT(*) FROM golden_runs"), 1);
        EXPECT_EQ(check.Count("SELECT COUNT(*) FROM records WHERE fixture = 'FX-1'"), 6);
    }
    // With column and row left at their defaults, this reset clears both positions, as the sum of
    // 0 after the next push shows.
    records::FixtureReset reset;
    reset.id = records::NewRecordId();
    reset.station = "ST-1";
    reset.fixture = "FX-1";
    reset.timeMs = 1'700'000'001'000;
    reset.reason = "new pins";
    ASSERT_EQ(records::InsertFixtureReset(local.Db(), reset), "");
    EXPECT_EQ(LineSync::SyncNow(options).reason, "");  // a second push: the run is not sent twice
    PgCheck check(line);
    EXPECT_EQ(check.Count("SELECT SUM(contacts) FROM fixture_counters"), 0);
    // The golden run sent by the first push is still the only one after the second.
    EXPECT_EQ(check.Count("SELECT COUNT(*) FROM golden_runs"), 1);
}

}  // namespace
