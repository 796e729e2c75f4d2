/*
 * Runs the station-records command line in the test's own process against a temporary records file
 * and checks exit codes, printed text and the files it writes. Each test starts from the fixture's
 * four records over two production days, then calls Invoke, which hands back the exit code with
 * everything written to stdout and stderr. The cases cover refused options and dates, records not
 * confirmed, exports that must not touch the database or leave a broken file, records kept in a
 * spool file, a damaged file, CSV and JSON Lines output, and sync to a line database served by
 * PgServer.
 */
#include "cli/cli.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "pg_server.h"
#include "prefs/station_settings.h"
#include "records/record_writer.h"
#include "records_fixture.h"
#include "cli_invoke.h"

namespace {

using namespace std::chrono_literals;

using clitest::Invoke;
using clitest::Result;

// Two days of records at one station: 2026-03-02 (3 records, one failing) and 2026-03-03 (1).
class StationRecordsCli : public ::testing::Test {
protected:
    // Pointing the settings file into the temporary directory first means no command in these
    // tests reads or changes the settings of a real station.
    void SetUp() override {
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        db = dir.filePath("records.sqlite");
        records::RecordWriter w(recordstest::WriterOptions(db));
        w.Start();
        const std::int64_t day1 = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch();
        const std::int64_t day2 = QDateTime(QDate(2026, 3, 3), QTime(10, 0)).toMSecsSinceEpoch();
        // This serial holds a leading equals sign, a comma and quotes, so the export test can
        // check that it stays one CSV field and is not read as a formula.
        records::TestRecord odd = recordstest::MakeRecord(0, 0, "PASS", day1);
        odd.serial = "=1+2,\"x\"";
        w.Submit(odd);
        // The first argument is the column, so day one gives R0C0 two passes and R0C1 one failure,
        // as the per-position yield table expects.
        w.Submit(recordstest::MakeRecord(1, 0, "FAIL", day1 + 1000));
        w.Submit(recordstest::MakeRecord(0, 0, "PASS", day1 + 2000));
        // Only the last submission is awaited; every test below counts all four records, so it
        // relies on the earlier ones being durable by then.
        ASSERT_TRUE(w.WaitDurable(w.Submit(recordstest::MakeRecord(0, 0, "PASS", day2)), 10s));
    }
    QTemporaryDir dir;
    QString db;
};

TEST_F(StationRecordsCli, CommandsAnswerWithTheirExitCodes) {
    // outContains and errContains are substrings, and an empty one matches any output.
    struct Case {
        QStringList args;
        int code;
        QString outContains, errContains;
    };
    // This path is never created, so check and export must both fail on it rather than make a new
    // file.
    const QString missing = dir.filePath("missing.sqlite");
    // Worked rows: 2026-03-03 alone holds one passing record, giving 1 tested, 1 passed, 100.00%;
    // a range from 2027 finds nothing and exits kNothingFound while still printing a header with
    // "tested"; sync without any line settings is a usage error; a from and to at the same instant
    // is refused as an empty range.
    const std::vector<Case> cases = {
        {{"yield", "--database", db, "--by", "position,day"}, cli::kOk,
         "row  col         day  tested  passed  failed    yield\n"
         "0      0  2026-03-02       2       2       0  100.00%\n"
         "0      0  2026-03-03       1       1       0  100.00%\n"
         "0      1  2026-03-02       1       0       1    0.00%\n", ""},
        {{"yield", "--database", db, "--from", "2026-03-03", "--to", "2026-03-03"}, cli::kOk, "ST-1          1       1       0  100.00%", ""},
        {{"yield", "--database", db, "--from", "2027-01-01"}, cli::kNothingFound, "tested", ""},
        {{"yield", "--database", db, "--by", "colour"}, cli::kUsage, "", "--by takes"},
        {{"export", "--database", db, "--from", "March"}, cli::kUsage, "", "--from March: not a date"},
        {{"export", "--database", db, "--frm", "2026-03-01"}, cli::kUsage, "", "unknown option --frm"},
        {{"check", "--database", db}, cli::kOk, "4 records (4 not in the line database)", ""},
        {{"check", "--database", missing}, cli::kFailed, "", "no records database at " + missing},
        {{"export", "--database", missing}, cli::kFailed, "", "no records database at " + missing},
        {{"sync", "--database", db}, cli::kUsage, "", "no line database"},
        {{"pareto", "--database", db}, cli::kOk, "Failure reasons: 1 (", ""},
        {{"pareto", "--database", db, "--from", "2026-03-03"}, cli::kNothingFound, "No failures recorded", ""},
        {{"paretto"}, cli::kUsage, "", "unknown command \"paretto\""},
        {{"yield", "--database", db, "--from", "2026-03-03", "--to", "2026-03-02"}, cli::kUsage, "", "is not before --to"},
        {{"export", "--database", db, "--from", "2026-03-03T10:00:00", "--to", "2026-03-03T10:00:00"}, cli::kUsage, "",
         "is not before --to"},
        {{"yield", "--line"}, cli::kUsage, "", "no line database"},
        {{"yield", "--line", "--host", "h", "--dbname", "d", "--port", "abc"}, cli::kUsage, "", "not \"abc\""},
        {{"sync", "--port", "70000"}, cli::kUsage, "", "not \"70000\""},
        {{"--version"}, cli::kOk, "station-records 1.", ""},
        {{"--help"}, cli::kOk, "Exit status: 0 success, 1 nothing found", ""},
    };
    for (const Case& c : cases) {
        const Result r = Invoke(c.args);
        // On failure the joined arguments and stderr are printed, so the failing row can be
        // identified.
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.outContains)) << c.args.join(' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.errContains)) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
    }
}

TEST_F(StationRecordsCli, RecordsNotConfirmedCountOnlyWithAllAndNeverInTheCounters) {
    // A failing record at R0C1 on day two, later marked unconfirmed and ended by closing, so it
    // must stay out of the counters.
    records::TestRecord kept = recordstest::MakeRecord(1, 1, "FAIL",
                                                       QDateTime(QDate(2026, 3, 3), QTime(11, 0)).toMSecsSinceEpoch());
    kept.confirmed = false;
    kept.endedBy = records::PartEnd::Closing;
    {
        records::RecordWriter w(recordstest::WriterOptions(db));
        w.Start();
        ASSERT_TRUE(w.WaitDurable(w.Submit(kept), 10s));
        // Still 4, the fixture's records: the unconfirmed one is written but not counted.
        EXPECT_EQ(w.CurrentCounters().Station().tested, 4);
    }
    records::RecordWriter restarted(recordstest::WriterOptions(db));
    restarted.Start();
    // An empty ChangeEntry only gives the restarted writer a sequence to wait on; the counters
    // read after it must still leave the unconfirmed record out.
    ASSERT_TRUE(restarted.WaitDurable(restarted.Submit(records::ChangeEntry{}), 10s));
    EXPECT_EQ(restarted.CurrentCounters().Station().tested, 4);
    const QStringList day{"yield", "--database", db, "--from", "2026-03-03", "--to", "2026-03-03"};
    // Without --all, 2026-03-03 holds just the confirmed pass: 1 tested, 1 passed.
    EXPECT_TRUE(Invoke(day).out.contains("ST-1          1       1       0  100.00%")) << Invoke(day).out.toStdString();
    const Result all = Invoke(day + QStringList{"--all"});
    // With --all the unconfirmed FAIL joins: 2 tested, 1 passed, 1 failed, so 1 of 2 is 50.00%.
    EXPECT_TRUE(all.out.contains("ST-1          2       1       1  50.00%")) << all.out.toStdString();
    const QString file = dir.filePath("day.csv");
    // Export takes the unconfirmed record without --all.
    ASSERT_EQ(Invoke({"export", "--database", db, "--from", "2026-03-03", "--to", "2026-03-03", "--output", file}).code,
              cli::kOk);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(f.readAll());
    // The end reason is written as "closing", followed by the record's channel values.
    EXPECT_TRUE(csv.contains(",closing,1000,1001,1900,1003,")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(",,0,0,0\r\n")) << csv.toStdString();  // confirmed, serial_cut, attempt
}

TEST_F(StationRecordsCli, AnExportNeverOverwritesTheDatabaseNorLeavesAHalfWrittenFile) {
    // The database, its journal and other names for them (a link, a hard link) are refused.
    ASSERT_TRUE(QFile::link(db, dir.filePath("link.csv")));
    // POSIX link makes a second name for the same file and returns 0 on success.
    ASSERT_EQ(::link(QFile::encodeName(db).constData(), QFile::encodeName(dir.filePath("hard.csv")).constData()), 0);
    // The database's bytes before the refused exports, to prove afterwards that none of them wrote
    // to it.
    const QByteArray before = [&] {
        QFile f(db);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // "./records.sqlite" is the database under a different spelling of its path.
    for (const QString& output : {db, db + "-wal", dir.filePath("link.csv"), dir.filePath("hard.csv"),
                                  dir.filePath("./records.sqlite")}) {
        if (!QFile::exists(output)) continue;  // no journal left after a clean close
        const Result r = Invoke({"export", "--database", db, "--output", output});
        EXPECT_EQ(r.code, cli::kUsage) << output.toStdString();
        // Every name for the database is refused as a usage error before anything is written.
        EXPECT_TRUE(r.err.contains("is the records database")) << r.err.toStdString();
    }
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // A passing check shows the file is still a readable database, not just the same bytes.
    EXPECT_EQ(Invoke({"check", "--database", db}).code, cli::kOk);
    // An export that fails half-way leaves the file it would replace as it was.
    const QString old = dir.filePath("old.csv");
    {
        QFile o(old);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("what was there\n");
    }
    {
        QFile d(db);
        ASSERT_TRUE(d.open(QIODevice::ReadWrite));
        // Overwriting 8192 bytes from offset 4096 damages pages past the header, so the export can
        // start but fails partway through reading records.
        d.seek(4096);
        d.write(QByteArray(8192, '\x77'));
    }
    // With the SQLite write-ahead file gone, only the damaged main file can be read.
    QFile::remove(db + "-wal");
    // The failed export must leave old.csv with the text it had before.
    EXPECT_EQ(Invoke({"export", "--database", db, "--output", old}).code, cli::kFailed);
    QFile o(old);
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_EQ(o.readAll(), "what was there\n");
}

TEST_F(StationRecordsCli, RecordsKeptWhenTheStationClosedAreImportedFirst) {
    recordstest::Fault fault;
    // This fault makes the writer's writes fail, so the record below is never stored in the
    // database.
    fault.Set("read-only file");
    {
        records::RecordWriter w(recordstest::WriterOptions(db, &fault));
        w.Start();
        w.Submit(recordstest::MakeRecord(1, 1, "PASS", QDateTime(QDate(2026, 3, 3), QTime(12, 0)).toMSecsSinceEpoch()));
        w.Stop();
        QString where, error;
        ASSERT_EQ(w.KeepWaiting(&where, &error), 1u) << error.toStdString();
    }
    // Before counting, the command imports the spool: day 2026-03-03 then holds the fixture's pass
    // and the kept pass, 2 tested and 2 passed.
    const Result r = Invoke({"yield", "--database", db, "--from", "2026-03-03", "--to", "2026-03-03"});
    EXPECT_EQ(r.code, cli::kOk);
    EXPECT_TRUE(r.err.contains("1 kept records imported from " + db + ".spool.jsonl")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("ST-1          2       2       0  100.00%")) << r.out.toStdString();
    // The spool is removed after import, so a second command cannot import it again.
    EXPECT_FALSE(QFile::exists(db + ".spool.jsonl"));
}

TEST_F(StationRecordsCli, ADamagedDatabaseFailsItsCheckAndSaysWhere) {
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Overwriting from offset 4096 leaves the header page intact, so the damage shows only when
    // the check reads the table.
    f.seek(4096);  // the first table's page: the header still reads as a database
    f.write(QByteArray(4096, '\x77'));
    f.close();
    QFile::remove(db + "-wal");
    const Result r = Invoke({"check", "--database", db});
    EXPECT_EQ(r.code, cli::kFailed);
    // The message names the damaged file's path.
    EXPECT_TRUE(r.err.contains(db)) << r.err.toStdString();
}

TEST_F(StationRecordsCli, ExportsOpenAsTheyAreInASpreadsheetOrAParser) {
    const QString csv = dir.filePath("out.csv"), jsonl = dir.filePath("out.jsonl");
    // With --to 2026-03-02 only day one's three records are written.
    ASSERT_EQ(Invoke({"export", "--database", db, "--to", "2026-03-02", "--output", csv}).code, cli::kOk);
    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = c.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three records, the last line's end
    EXPECT_TRUE(lines[0].startsWith("id,station,operator,program_version,firmware,device_type,setup_fingerprint,start,end,row,col,unit,serial,verdict"));
    EXPECT_TRUE(lines[0].trimmed().endsWith(",ch62,ch63,confirmed,serial_cut,attempt"));
    // A serial with a comma and quotes stays one field; one that looks like a formula is not run.
    EXPECT_TRUE(lines[1].contains(",\"'=1+2,\"\"x\"\"\",PASS,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",FAIL,1,CH2 HIGH 1900>1500,3,4,acknowledged,1000,1001,1900,1003,")) << lines[2].toStdString();

    // The only difference from the CSV call is the .jsonl suffix, so the output format follows the
    // file name.
    ASSERT_EQ(Invoke({"export", "--database", db, "--output", jsonl}).code, cli::kOk);
    QFile j(jsonl);
    ASSERT_TRUE(j.open(QIODevice::ReadOnly));
    int n = 0;
    // One JSON object per line; the empty piece after the final newline is skipped.
    for (const QByteArray& line : j.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(o["station"].toString(), "ST-1");
        EXPECT_EQ(o["channels"].toArray().size(), 4);
        ++n;
    }
    // No range was given, so all four records are written.
    EXPECT_EQ(n, 4);
}

TEST_F(StationRecordsCli, SyncPushesToTheLineDatabaseAndYieldReadsIt) {
    recordstest::PgServer server;
    QString why;
    ASSERT_TRUE(server.Start(&why)) << why.toStdString();
    ASSERT_TRUE(server.CreateDatabase("line", &why)) << why.toStdString();
    const records::LineConfig line = server.Line("line");
    const QStringList where{"--host", line.host, "--port", QString::number(line.port), "--dbname", "line", "--user", line.user};
    Result r = Invoke(QStringList{"sync", "--database", db} + where);
    EXPECT_EQ(r.code, cli::kOk) << r.err.toStdString();
    // All four fixture records reach the line database and none stay waiting.
    EXPECT_EQ(r.out, "sent 4 records and changes; 0 waiting\n");
    r = Invoke(QStringList{"yield", "--line", "--by", "station"} + where);
    EXPECT_EQ(r.code, cli::kOk) << r.err.toStdString();
    // The line database counts 3 passes and 1 failure: 3 of 4 is 75.00%.
    EXPECT_TRUE(r.out.contains("ST-1          4       3       1  75.00%")) << r.out.toStdString();
    server.Stop();
    r = Invoke(QStringList{"sync", "--database", db} + where);
    // With the server stopped, sync still succeeds because nothing is left to send.
    EXPECT_EQ(r.code, cli::kOk) << "nothing left to send: " << r.err.toStdString();
    r = Invoke(QStringList{"yield", "--line"} + where);
    EXPECT_EQ(r.code, cli::kFailed);
    // A failing line query names the line database it tried to reach, as LineConfig::Describe
    // prints it.
    EXPECT_TRUE(r.err.contains(line.Describe())) << r.err.toStdString();
}

}  // namespace
