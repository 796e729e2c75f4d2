// Test records: how fast the writer stores batches, how long an event takes to become durable
// (median and p99), how fast the sync fills the line database, and the yield query by position
// and day over 1 000 000 records on SQLite and on PostgreSQL (a server this program starts).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "pg_server.h"
#include "records/line_sync.h"
#include "records/first_pass.h"
#include "records/local_database.h"
#include "records/record_queries.h"
#include "records/record_writer.h"
#include "records/schema.h"
#include "records_fixture.h"

namespace {

using namespace std::chrono_literals;

// Function-local static, so every benchmark in the run shares one temporary directory. It is
// created on first use and deleted at exit.
QTemporaryDir& Dir() {
    static QTemporaryDir dir;
    return dir;
}

// Connections and the server go before the application object does (see main).
std::unique_ptr<recordstest::PgServer> server;
// Held outside the benchmarks so that a database filled once serves every argument and repetition.
// main releases it before the server.
std::unique_ptr<records::LocalDatabase> millionLocal;
std::unique_ptr<recordstest::PgCheck> millionLine;

// Starts the server at most once, on first use. If the start fails, the reason is printed, and
// callers then find Running false and skip.
recordstest::PgServer& Server() {
    if (!server) {
        server = std::make_unique<recordstest::PgServer>();
        QString why;
        if (!server->Start(&why)) std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(why));
    }
    return *server;
}

records::TestRecord FailingRecord(int i) {
    // Positions run over an 8 x 8 grid and the start time rises 1 ms per record. Every seventh
    // record (i % 7 == 0) fails. For example, i = 9 gives position (1,1), PASS, at
    // 1'700'000'000'009.
    records::TestRecord r = recordstest::MakeRecord(i % 8, i / 8 % 8, i % 7 ? "PASS" : "FAIL", 1'700'000'000'000 + i);
    r.channels.assign(64, {3000, 2950, 3050});  // a full 64-channel unit
    return r;
}

void BM_LocalWriteBatch(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    records::RecordWriter writer(recordstest::WriterOptions(Dir().filePath("write.sqlite")));
    writer.Start();
    int n = 0;
    for (auto _ : state) {
        std::uint64_t last = 0;
        // Only the id of the batch's last submission is kept, and only that id is waited on.
        for (int i = 0; i < batch; ++i) last = writer.Submit(FailingRecord(n++));
        if (!writer.WaitDurable(last, 60s)) state.SkipWithError("not durable");
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LocalWriteBatch)->Arg(16)->Arg(64)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventToDurable(benchmark::State& state) {
    records::RecordWriter writer(recordstest::WriterOptions(Dir().filePath("latency.sqlite")));
    writer.Start();
    std::vector<double> us;
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!writer.WaitDurable(writer.Submit(FailingRecord(n++)), 60s)) state.SkipWithError("not durable");
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        // Nearest-rank indices: for 400 samples, p50 is element 200 and p99 is element 396.
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}
BENCHMARK(BM_EventToDurable)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncToLine(benchmark::State& state) {
    // The local source of 20 000 records is written once, before the loop, so writing it is never
    // timed.
    if (!Server().Running()) return state.SkipWithError("no PostgreSQL server");
    constexpr int kRecords = 20000;
    const QString local = Dir().filePath("sync.sqlite");
    {
        records::RecordWriter writer(recordstest::WriterOptions(local));
        writer.Start();
        std::uint64_t last = 0;
        for (int i = 0; i < kRecords; ++i) last = writer.Submit(FailingRecord(i));
        writer.WaitDurable(last, 600s);
    }
    // Static, so repetitions never reuse a name: each iteration syncs into a fresh, empty line
    // database.
    static int round = 0;
    for (auto _ : state) {
        // Creating the database and clearing the synced flags are kept out of the timing, so that
        // only SyncNow is measured.
        state.PauseTiming();
        const QString name = QStringLiteral("sync_%1").arg(++round);
        QString why;
        Server().CreateDatabase(name, &why);
        {
            // Scoped, so the local connection is closed before the sync opens the same file.
            records::LocalDatabase db;
            db.Open(local, false);
            // Marks every record unsynced again, so each iteration sends all 20 000 records.
            QSqlQuery(db.Db()).exec("UPDATE records SET synced = 0");
        }
        records::LineSync::Options o;
        o.localPath = local;
        o.line = Server().Line(name);
        state.ResumeTiming();
        const auto status = records::LineSync::SyncNow(o);
        if (!status.reason.isEmpty()) state.SkipWithError(qPrintable(status.reason));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SyncToLine)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A million records over a year (336 production days here), 4 stations of 4 x 4 positions, three
// shifts; the yield tallies are filled from them as the schema update does.
constexpr const char* kColumns =
    "(id, station, operator, program_version, firmware, device_type, setup_fp, start_ms, end_ms, day, "
    "shift, pos_row, pos_col, unit, serial, verdict, failed_any, latched, judged, ended_by, channels)";
// Row i: records end 30 s apart, each starting 5 s before its end. The day index is i / 2977,
// which runs 0..335, and it maps onto 12 months of 28 days. For example, i = 100000 gives day
// index 33, so month 2, day 6: 20250206. The shift changes every 1000 records. Positions cycle
// over 4 x 4, and every 17th record fails.
constexpr const char* kValues =
    "SELECT 'r' || i, 'ST-' || ((i / 16) % 4), 'op', '1.1', 'V2.10', 'TP64', 'fp', "
    "1700000000000 + CAST(i AS BIGINT) * 30000 - 5000, 1700000000000 + CAST(i AS BIGINT) * 30000, "
    "20250000 + (1 + (i / 2977) / 28 % 12) * 100 + 1 + (i / 2977) % 28, 1 + (i / 1000) % 3, (i / 4) % 4, "
    "i % 4, i % 16, '', CASE WHEN i % 17 = 0 THEN 'FAIL' ELSE 'PASS' END, 0, 64, 64, 'acknowledged', '[]'";

bool FillMillion(QSqlDatabase& db, bool local) {
    QSqlQuery q(db);
    // SQLite counts 0..999999 with a recursive CTE, while PostgreSQL uses generate_series. Both
    // insert the same rows.
    const QString sql =
        local ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
                               "INSERT INTO records %1 %2 FROM n")
                    .arg(kColumns, kValues)
              : QStringLiteral("INSERT INTO records %1 %2 FROM generate_series(0, 999999) AS i").arg(kColumns, kValues);
    // The tallies are filled from the inserted records, so the insert has to succeed first. The
    // error printed is that of whichever statement stopped.
    if (!q.exec(sql) || !q.exec(records::TallyFillStatement())) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    // ANALYZE refreshes the planner's statistics after the bulk insert.
    return q.exec(QStringLiteral("ANALYZE"));
}

void Yield(benchmark::State& state, QSqlDatabase& db) {
    // range(0): 0 the whole year, 1 one month of days (the tallies), 2 thirty days of instants
    // (a bound with a time: the records themselves, by their end time)
    const int from = state.range(0) == 1 ? 20250301 : 0, to = state.range(0) == 1 ? 20250331 : 99991231;
    // The instant range starts 100 days after the first record and spans 30 days. With records 30
    // s apart, about 86 400 records fall inside it.
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000, kStart = 1700000000000 + 100 * kDayMs;
    const records::TimeRange range = state.range(0) == 2 ? records::TimeRange::Between(kStart, kStart + 30 * kDayMs)
                                                         : records::TimeRange::Days(from, to);
    std::size_t rows = 0;
    for (auto _ : state) {
        QString error;
        // rows keeps the group count of the last pass, reported as a check on the data.
        rows = records::QueryYield(db, range, records::ByPosition | records::ByDay, &error).size();
        if (!error.isEmpty()) state.SkipWithError(qPrintable(error));
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_YieldSqlite(benchmark::State& state) {
    // The static initializer runs once per process, so the million records are inserted before the
    // first timed pass only. Later arguments and repetitions reuse them.
    static bool filled = [] {
        millionLocal = std::make_unique<records::LocalDatabase>();
        return millionLocal->Open(Dir().filePath("million.sqlite")).ok && FillMillion(millionLocal->Db(), true);
    }();
    if (!filled) return state.SkipWithError("cannot fill the database");
    Yield(state, millionLocal->Db());
}
BENCHMARK(BM_YieldSqlite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YieldPostgres(benchmark::State& state) {
    // Checked on every call. The fill below never runs without a server.
    if (!Server().Running()) return state.SkipWithError("no PostgreSQL server");
    static bool filled = [] {
        QString why;
        if (!Server().CreateDatabase("million", &why)) return false;
        millionLine = std::make_unique<recordstest::PgCheck>(Server().Line("million"));
        // Migrate's empty result is taken as success. The schema has to exist before FillMillion
        // inserts into it.
        return records::Migrate(millionLine->Db(), records::Engine::Line).isEmpty() &&
               FillMillion(millionLine->Db(), false);
    }();
    if (!filled) return state.SkipWithError("cannot fill the database");
    Yield(state, millionLine->Db());
}
BENCHMARK(BM_YieldPostgres)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lookup a scan makes with a retest limit: how often the serial was tested and where last,
// over 200 000 records of 100 000 serials (two attempts each), with median and p99 per scan.
std::unique_ptr<records::LocalDatabase> serialsLocal;
std::unique_ptr<recordstest::PgCheck> serialsLine;

bool FillSerials(QSqlDatabase& db, bool local) {
    // Row i has serial SN-(i % 100000), so every serial occurs exactly twice, at i and at i +
    // 100000. Every ninth row fails. No tally fill follows, because the lookups read the records
    // themselves.
    const QString values = QStringLiteral(
        "SELECT 's' || i, 'ST-1', 'op', '1.1', 'V2.10', 'TP64', 'fp', 1700000000000 + CAST(i AS BIGINT) * 1000 - 500, "
        "1700000000000 + CAST(i AS BIGINT) * 1000, 20250101, 1, 0, i % 4, i % 4, 'SN-' || (i % 100000), "
        "CASE WHEN i % 9 = 0 THEN 'FAIL' ELSE 'PASS' END, 0, 64, 64, 'acknowledged', '[]'");
    QSqlQuery q(db);
    const QString sql =
        local ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999) "
                               "INSERT INTO records %1 %2 FROM n").arg(kColumns, values)
              : QStringLiteral("INSERT INTO records %1 %2 FROM generate_series(0, 199999) AS i").arg(kColumns, values);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return q.exec(QStringLiteral("ANALYZE"));
}

void Lookups(benchmark::State& state, QSqlDatabase& db) {
    std::vector<double> us;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QString error;
        // Each lookup must find both attempts of its serial. Any other count marks the run as
        // failed.
        const records::SerialTests tests = records::TestsOfSerial(db, QStringLiteral("SN-%1").arg((i++ * 7919) % 100000), &error);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!error.isEmpty() || tests.count != 2) state.SkipWithError(qPrintable(error.isEmpty() ? "wrong count" : error));
    }
    std::sort(us.begin(), us.end());
    // With the 2000 iterations set below, the median is element 1000 and p99 is element 1980.
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_AttemptLookupSqlite(benchmark::State& state) {
    static bool filled = [] {
        serialsLocal = std::make_unique<records::LocalDatabase>();
        return serialsLocal->Open(Dir().filePath("serials.sqlite")).ok && FillSerials(serialsLocal->Db(), true);
    }();
    if (!filled) return state.SkipWithError("cannot fill the database");
    Lookups(state, serialsLocal->Db());
}
BENCHMARK(BM_AttemptLookupSqlite)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AttemptLookupPostgres(benchmark::State& state) {
    if (!Server().Running()) return state.SkipWithError("no PostgreSQL server");
    static bool filled = [] {
        QString why;
        if (!Server().CreateDatabase("serials", &why)) return false;
        serialsLine = std::make_unique<recordstest::PgCheck>(Server().Line("serials"));
        return records::Migrate(serialsLine->Db(), records::Engine::Line).isEmpty() &&
               FillSerials(serialsLine->Db(), false);
    }();
    if (!filled) return state.SkipWithError("cannot fill the database");
    Lookups(state, serialsLine->Db());
}
BENCHMARK(BM_AttemptLookupPostgres)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The database connections are released before the server they connect to is stopped.
    millionLocal.reset();
    millionLine.reset();
    serialsLocal.reset();
    serialsLine.reset();
    server.reset();  // stops the server
    return 0;
}
