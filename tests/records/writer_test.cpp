/*
 * Tests RecordWriter end to end against a real SQLite file in a temporary directory. Records and
 * change entries go in through Submit. WaitDurable blocks until a given sequence number is
 * written. The file is then reopened through LocalDatabase and the query helpers to check what
 * landed. Other tests cover counters across restarts and a reset, write faults and an exclusive
 * lock that keep records waiting, the spool written by KeepWaiting and imported on the next start,
 * a corrupt file moved aside, the queue bound, schema upgrade and refusal, and failure-reason
 * queries. Each test builds its own writer from WriterOptions and stops or destroys it before
 * reading the file.
 */
#include "records/record_writer.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "records/local_database.h"
#include "records/record_queries.h"
#include "records/record_sql.h"
#include "records/schema.h"
#include "records_fixture.h"

namespace {

using namespace std::chrono_literals;
using records::LocalDatabase;
using records::RecordWriter;
using recordstest::Fault;
using recordstest::MakeRecord;
using recordstest::WriterOptions;

// Opens a second connection and returns every record over the whole 0..INT64_MAX range. EXPECT
// rather than ASSERT is used, so a failed open or a query error is reported while the test goes on
// with whatever came back.
std::vector<records::TestRecord> StoredRecords(const QString& path) {
    LocalDatabase db;
    EXPECT_TRUE(db.Open(path).ok);
    QString error;
    auto out = records::RecordsBetween(db.Db(), 0, INT64_MAX, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return out;
}

// Returns the first column of the first row of a one-value query such as SELECT COUNT(*). If the
// open or the query fails, the failure is recorded and the invalid value converts to 0.
int Count(const QString& path, const char* sql) {
    LocalDatabase db;
    EXPECT_TRUE(db.Open(path).ok);
    QSqlQuery q(db.Db());
    EXPECT_TRUE(q.exec(QString::fromLatin1(sql)) && q.next());
    return q.value(0).toInt();
}

TEST(RecordWriter, RecordsAndChangesComeBackAsTheyWereGiven) {
    QTemporaryDir dir;
    // The sub directory does not exist beforehand, so this test passes only if the writer creates
    // it.
    const QString path = dir.filePath("sub/records.sqlite");
    RecordWriter writer(WriterOptions(path));
    writer.Start();
    records::TestRecord pass = MakeRecord(0, 0, "PASS", 1'700'000'000'000);
    records::TestRecord fail = MakeRecord(1, 0, "FAIL", 1'700'000'001'000);
    // Serials are stored as given, whatever they hold, and cut at the bound.
    fail.serial = QStringLiteral("'); DROP TABLE records; -- \"序列\",\n") + QString(80, QLatin1Char('x'));
    records::ChangeEntry change{records::NewRecordId(), "ST-1", "op", 1'700'000'002'000, 3,
                                "channel mode", "CH5 0", "CH5 1"};
    writer.Submit(pass);
    writer.Submit(fail);
    // The change entry is submitted last, and the test waits only on its number to cover both
    // records before it.
    const auto last = writer.Submit(change);
    ASSERT_TRUE(writer.WaitDurable(last, 10s));
    writer.Stop();

    const auto stored = StoredRecords(path);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, pass.id);
    EXPECT_EQ(stored[0].channels, pass.channels);
    EXPECT_EQ(stored[0].setupText, pass.setupText);
    // The writer cuts the serial to kMaxSerialLength characters, and left() gives the same cut for
    // the comparison.
    EXPECT_EQ(stored[1].serial, fail.serial.left(records::kMaxSerialLength));
    EXPECT_EQ(stored[1].reasons, fail.reasons);
    EXPECT_TRUE(stored[1].failedAnyTime);
    // Two records leave a single setups row, so the writer does not add a setup row for each
    // record here.
    EXPECT_EQ(Count(path, "SELECT COUNT(*) FROM setups"), 1);
    LocalDatabase db;
    ASSERT_TRUE(db.Open(path).ok);
    // A null error pointer is passed here, so this query reports no error text.
    const auto changes = records::ChangesBetween(db.Db(), 0, INT64_MAX, nullptr);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].after, "CH5 1");
    EXPECT_EQ(changes[0].unit, 3);
}

TEST(RecordWriter, CountersSurviveARestartAndTheirReset) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    {
        RecordWriter w(WriterOptions(path));
        w.Start();
        w.Submit(MakeRecord(0, 0, "PASS", 1000));
        w.Submit(MakeRecord(0, 0, "FAIL", 2000));
        w.Submit(MakeRecord(1, 0, "PASS", 3000));
        // The fourth record names another station. It still counts in the live tally above, but
        // after the restart only the three ST-1 records are loaded back.
        w.Submit(MakeRecord(1, 0, "PASS", 4000, "OTHER-STATION"));
        EXPECT_EQ(w.CurrentCounters().Station().tested, 4);  // counted at once, before the write
    }
    {
        RecordWriter w(WriterOptions(path));
        w.Start();
        // The stored counts of this station come in with the file.
        ASSERT_TRUE(w.WaitDurable(w.Submit(MakeRecord(1, 0, "FAIL", 5000)), 10s));
        const records::Counters c = w.CurrentCounters();
        EXPECT_EQ(c.Station().tested, 4);
        EXPECT_EQ(c.Station().passed, 2);
        EXPECT_EQ(c.Station().failed, 2);
        EXPECT_EQ(c.byPosition.at({0, 0}).tested, 2);
        // The reset zeroes the live counters at once and is also logged as a change entry with
        // unit -1. It is counted once in change_log at the end of the test.
        w.ResetCounters({records::NewRecordId(), "ST-1", "op", 6000, -1, "counters reset", "Tested 4", "0"});
        EXPECT_EQ(w.CurrentCounters().Station().tested, 0);
        w.Submit(MakeRecord(0, 0, "PASS", 7000));
    }
    // The previous writer was only destroyed, not waited on. Even so, tested is 1 below, so the
    // PASS submitted after the reset reached the file, and the reset, not the old four records,
    // survives the restart.
    RecordWriter w(WriterOptions(path));
    w.Start();
    // A change entry is submitted only to get a sequence number to wait on. The counters are
    // therefore read after this writer has stored something.
    ASSERT_TRUE(w.WaitDurable(w.Submit(records::ChangeEntry{records::NewRecordId(), "ST-1", "op", 8000, -1, "x", "", ""}), 10s));
    const records::Tally t = w.CurrentCounters().Station();
    EXPECT_EQ(t.tested, 1);
    EXPECT_EQ(t.passed, 1);
    // Yield is passed over tested as a percentage, so 1 of 1 gives 100.0.
    EXPECT_DOUBLE_EQ(t.Yield(), 100.0);
    w.Stop();
    EXPECT_EQ(Count(path, "SELECT COUNT(*) FROM change_log WHERE what = 'counters reset'"), 1);
}

// A fault keeps records in memory with the reason shown; when it clears every waiting record is
// written once.
TEST(RecordWriter, WhileTheFileCannotBeWrittenRecordsWaitAndNothingIsLostOrDoubled) {
    // start puts the fault in place before the writer starts, and clear removes it. The first two
    // cases inject an error text through Fault, while the third holds a real exclusive transaction
    // on a second connection.
    struct FaultCase {
        const char* name;
        const char* expectedReason;
        std::function<void(const QString& path, Fault&, std::unique_ptr<LocalDatabase>&)> start;
        std::function<void(Fault&, std::unique_ptr<LocalDatabase>&)> clear;
    };
    const std::vector<FaultCase> cases = {
        {"disk full", "database or disk is full",
         [](const QString&, Fault& f, auto&) { f.Set("database or disk is full"); },
         [](Fault& f, auto&) { f.Set(QString()); }},
        {"read-only file", "attempt to write a readonly database",
         [](const QString&, Fault& f, auto&) { f.Set("attempt to write a readonly database"); },
         [](Fault& f, auto&) { f.Set(QString()); }},
        {"locked by another program", "locked",
         [](const QString& path, Fault&, std::unique_ptr<LocalDatabase>& holder) {
             holder = std::make_unique<LocalDatabase>();
             ASSERT_TRUE(holder->Open(path).ok);
             QSqlQuery q(holder->Db());
             // The holder keeps this transaction open until clear rolls it back, so the writer's
             // connection cannot write in the meantime.
             ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE"));
         },
         [](Fault&, std::unique_ptr<LocalDatabase>& holder) {
             QSqlQuery q(holder->Db());
             EXPECT_TRUE(q.exec("ROLLBACK"));
             holder.reset();
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("records.sqlite");
        { LocalDatabase create; ASSERT_TRUE(create.Open(path).ok); }
        Fault fault;
        std::unique_ptr<LocalDatabase> holder;
        c.start(path, fault, holder);
        RecordWriter w(WriterOptions(path, &fault));
        w.Start();
        std::uint64_t last = 0;
        // Five records alternate between two positions, and last keeps the sequence number of the
        // fifth.
        for (int i = 0; i < 5; ++i) last = w.Submit(MakeRecord(i % 2, 0, "PASS", 1000 + i));
        // Nothing can become durable while the fault is in place, so even the first number times
        // out.
        EXPECT_FALSE(w.WaitDurable(1, 300ms));
        // A locked file is only found so after the busy wait.
        for (int i = 0; i < 100 && w.CurrentStatus().state != RecordWriter::State::NotStored; ++i)
            std::this_thread::sleep_for(50ms);
        // The status must carry both the underlying error text and the file path, with all five
        // records waiting and none written.
        const RecordWriter::Status s = w.CurrentStatus();
        EXPECT_EQ(s.state, RecordWriter::State::NotStored);
        EXPECT_TRUE(s.reason.contains(c.expectedReason)) << s.reason.toStdString();
        EXPECT_TRUE(s.reason.contains(path)) << s.reason.toStdString();
        EXPECT_EQ(s.waiting, 5u);
        EXPECT_EQ(w.Durable(), 0u);
        c.clear(fault, holder);
        // Once the fault clears, the queued records are retried. The exact count of 5 stored rows
        // below shows that none was written twice.
        ASSERT_TRUE(w.WaitDurable(last, 10s));
        EXPECT_EQ(w.CurrentStatus().state, RecordWriter::State::Stored);
        w.Stop();
        EXPECT_EQ(StoredRecords(path).size(), 5u);
    }
}

// The fault stays set for the whole first writer, so nothing reaches the database. Stop leaves
// three records and one change entry waiting, and KeepWaiting then writes them to path plus
// .spool.jsonl and returns 4.
TEST(RecordWriter, WhatCouldNotBeStoredIsKeptInASpoolAndTheNextStartStoresIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    Fault fault;
    fault.Set("disk full");
    std::vector<records::TestRecord> given;
    {
        RecordWriter w(WriterOptions(path, &fault));
        w.Start();
        for (int i = 0; i < 3; ++i) {
            given.push_back(MakeRecord(i, 0, i == 1 ? "FAIL" : "PASS", 1'700'000'000'000 + i));
            // Serials with quotes and a non-ASCII letter check that the spool keeps text exactly.
            given.back().serial = QStringLiteral("SN-%1 \"ü\"").arg(i);
            w.Submit(given.back());
        }
        w.Submit(records::ChangeEntry{records::NewRecordId(), "ST-1", "op", 5, 2, "baseline", "CH1=1", "CH1=2"});
        w.Stop();
        ASSERT_EQ(w.CurrentStatus().waiting, 4u);
        QString where, error;
        EXPECT_EQ(w.KeepWaiting(&where, &error), 4u) << error.toStdString();
        EXPECT_EQ(where, path + ".spool.jsonl");
        // After KeepWaiting, the written entries no longer count as waiting.
        EXPECT_EQ(w.CurrentStatus().waiting, 0u);
    }
    ASSERT_TRUE(QFile::exists(path + ".spool.jsonl"));
    RecordWriter next(WriterOptions(path));
    next.Start();
    // The next writer, without a fault, imports the spool on start. It then stores its own record,
    // deletes the spool and reports the count in Status.imported.
    ASSERT_TRUE(next.WaitDurable(next.Submit(MakeRecord(3, 0, "PASS", 1'700'000'001'000)), 10s));
    EXPECT_TRUE(next.CurrentStatus().imported.startsWith("4 kept records imported from"))
        << next.CurrentStatus().imported.toStdString();
    // Three kept test records plus the new one give 4, and the change entry is not a test.
    EXPECT_EQ(next.CurrentCounters().Station().tested, 4);  // the kept ones count
    EXPECT_FALSE(QFile::exists(path + ".spool.jsonl"));
    const auto stored = StoredRecords(path);
    ASSERT_EQ(stored.size(), 4u);
    // The first three stored rows are the kept records, with serial, reasons, channels and start
    // time unchanged by the spool.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].serial, given[i].serial);
        EXPECT_EQ(stored[i].reasons, given[i].reasons);
        EXPECT_EQ(stored[i].channels, given[i].channels);
        EXPECT_EQ(stored[i].startMs, given[i].startMs);
    }
    EXPECT_EQ(Count(path, "SELECT COUNT(*) FROM change_log"), 1);
}

TEST(RecordWriter, ACorruptFileIsMovedAsideAndANewOneStarted) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    // 8 KiB of one repeated byte, which is not an SQLite file.
    const QByteArray garbage(8192, '\x5a');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    RecordWriter w(WriterOptions(path));
    w.Start();
    ASSERT_TRUE(w.WaitDurable(w.Submit(MakeRecord(0, 0, "PASS", 1000)), 10s));
    const RecordWriter::Status s = w.CurrentStatus();
    w.Stop();
    // movedAside gives the path the unreadable file was renamed to, and a fresh file at the
    // original path takes the record.
    ASSERT_FALSE(s.movedAside.isEmpty());
    QFile aside(s.movedAside);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);  // kept as it was, never deleted
    EXPECT_EQ(StoredRecords(path).size(), 1u);
}

TEST(RecordWriter, TheQueueIsBoundedAndCountsWhatItRefused) {
    QTemporaryDir dir;
    Fault fault;
    fault.Set("database or disk is full");
    auto options = WriterOptions(dir.filePath("records.sqlite"), &fault);
    // With the fault set, nothing drains, so the queue fills after three submissions.
    options.capacity = 3;
    RecordWriter w(options);
    w.Start();
    for (int i = 0; i < 3; ++i) EXPECT_NE(w.Submit(MakeRecord(0, 0, "PASS", i)), 0u);
    // A refused submission returns 0 instead of a sequence number and adds one to Status.lost.
    EXPECT_EQ(w.Submit(MakeRecord(0, 0, "PASS", 9)), 0u);
    EXPECT_EQ(w.CurrentStatus().lost, 1u);
    fault.Set(QString());
    // Waiting on 3 covers the third accepted record, so a refused submission does not use up a
    // number.
    EXPECT_TRUE(w.WaitDurable(3, 10s));
}

}  // namespace

namespace {

// Part one writes two records, then drops tallies and sets user_version to 1, as a file of the
// first version would be. The next open must bring it to kSchemaVersion. Part two sets
// user_version to 99, and the open must be refused without the file being moved.
TEST(Schema, AnOlderFileIsBroughtUpToDateAndANewerOneIsLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    {
        RecordWriter w(WriterOptions(path));
        w.Start();
        w.Submit(MakeRecord(0, 0, "PASS", 1'700'000'000'000));
        ASSERT_TRUE(w.WaitDurable(w.Submit(MakeRecord(0, 0, "FAIL", 1'700'000'001'000)), 10s));
    }
    {
        // As a file of the first version left it: no tallies.
        LocalDatabase db;
        ASSERT_TRUE(db.Open(path).ok);
        QSqlQuery q(db.Db());
        ASSERT_TRUE(q.exec("DROP TABLE tallies"));
        ASSERT_TRUE(q.exec("PRAGMA user_version = 1"));
    }
    {
        LocalDatabase db;
        ASSERT_TRUE(db.Open(path).ok);
        EXPECT_EQ(records::SchemaVersionOf(db.Db(), records::Engine::Local), records::kSchemaVersion);
        QString error;
        // The yield query over 0..99991231 still returns one station row, with both records and
        // one failure, after the upgrade.
        const auto rows = records::QueryYield(db.Db(), 0, 99991231, records::ByStation, &error);
        ASSERT_EQ(rows.size(), 1u) << error.toStdString();
        EXPECT_EQ(rows[0].tested, 2);
        EXPECT_EQ(rows[0].failed, 1);
        QSqlQuery q(db.Db());
        ASSERT_TRUE(q.exec("PRAGMA user_version = 99"));
    }
    LocalDatabase db;
    const auto opened = db.Open(path);
    EXPECT_FALSE(opened.ok);
    // A newer version is an error, but not corruption, so Open leaves the file in place.
    EXPECT_FALSE(opened.corrupt);  // refused, not moved aside
    EXPECT_TRUE(opened.error.contains("newer than this program")) << opened.error.toStdString();
    db.Close();
    QFile file(path);
    EXPECT_TRUE(file.exists());  // refused files stay where they are
}

}  // namespace

namespace {

// Records at 1000, 5000, 6000 and 9000 are written, and the query asks for 2000..9000. Only the
// reasons of the FAIL at 5000 come back. The PASS at 6000 has none, and the record at 9000 is
// outside the range.
TEST(Queries, FailureReasonsOfATimeRangeComeAsPlainRows) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    {
        RecordWriter w(WriterOptions(path));
        w.Start();
        records::TestRecord fail = MakeRecord(2, 1, "FAIL", 5000);
        // This reason is appended after the one MakeRecord gives, yet it comes back first, with
        // channel -1 ordered before channel 2.
        fail.reasons.push_back({-1, "SIMILARITY", 0.5, 0.9});
        w.Submit(MakeRecord(0, 0, "FAIL", 1000));  // before the range
        w.Submit(fail);
        w.Submit(MakeRecord(1, 1, "PASS", 6000));
        ASSERT_TRUE(w.WaitDurable(w.Submit(MakeRecord(3, 0, "FAIL", 9000)), 10s));  // after it
    }
    LocalDatabase db;
    ASSERT_TRUE(db.Open(path).ok);
    QString error;
    const auto rows = records::FailureReasonsBetween(db.Db(), 2000, 9000, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].channel, -1);
    EXPECT_EQ(rows[0].kind, "SIMILARITY");
    EXPECT_EQ(rows[1].channel, 2);
    EXPECT_EQ(rows[1].kind, "HIGH");
    for (const auto& r : rows) {
        EXPECT_EQ(r.station, "ST-1");
        EXPECT_EQ(r.row, 1);
        EXPECT_EQ(r.col, 2);
        EXPECT_EQ(r.unit, 6);
        EXPECT_EQ(r.timeMs, 5000);
    }
}

}  // namespace
