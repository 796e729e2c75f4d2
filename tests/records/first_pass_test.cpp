// Attempts and first-pass yield against hand-computed serial histories, on the local file and on
// the line database the histories are synced to.
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "pg_server.h"
#include "records/first_pass.h"
#include "records/line_sync.h"
#include "records/local_database.h"
#include "records/record_sql.h"
#include "records/record_writer.h"
#include "records_fixture.h"

namespace {

using namespace std::chrono_literals;

// Each serial's verdicts in the order tested; its first attempt at column `firstCol`, retests
// at the other column.
struct History {
    const char* serial;
    int firstCol;
    std::vector<const char*> verdicts;
};
// Hand-computed: first pass A E G K; passed by the second attempt A B E G H I K; passed at the
// last A B C G H I J K. Column 0 first: A B E G I K; column 1 first: C D F H J.
const std::vector<History> kHistories = {
    {"A", 0, {"PASS"}},                          {"B", 0, {"FAIL", "PASS"}},
    {"C", 1, {"FAIL", "FAIL", "PASS"}},          {"D", 1, {"FAIL"}},
    {"E", 0, {"PASS", "FAIL"}},                  {"F", 1, {"FAIL", "FAIL"}},
    {"G", 0, {"PASS"}},                          {"H", 1, {"FAIL", "PASS", "PASS"}},
    {"I", 0, {"LOAD", "PASS"}},                  {"J", 1, {"FAIL", "FAIL", "FAIL", "PASS"}},
    {"K", 0, {"PASS", "PASS"}},
};

std::string Summary(const records::FirstPassRow& r) {
    return (r.bySerial ? "serial" : "record") + std::string(" c") + std::to_string(r.col) + " " +
           std::to_string(r.parts) + "/" + std::to_string(r.firstPass) + "/" + std::to_string(r.secondPass) + "/" +
           std::to_string(r.finalPass);
}

std::vector<std::string> Figures(QSqlDatabase& db, unsigned groups) {
    QString error;
    std::vector<std::string> out;
    for (const auto& r : records::QueryFirstPass(db, 0, 99991231, groups, &error)) out.push_back(Summary(r));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return out;
}

const std::vector<std::string> kByStation{"serial c-1 11/4/7/8", "record c-1 3/2/2/2"};
const std::vector<std::string> kByPosition{"serial c0 6/4/6/5", "serial c1 5/0/1/3", "record c0 3/2/2/2"};

TEST(FirstPassYield, HandComputedHistoriesOnTheLocalFileAndTheLineDatabase) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    {
        records::RecordWriter w(recordstest::WriterOptions(path));
        w.Start();
        std::int64_t t = 1'700'000'000'000;
        // Round by round, so one serial's attempts lie between others'.
        for (std::size_t round = 0; round < 4; ++round)
            for (const History& h : kHistories)
                if (round < h.verdicts.size()) {
                    records::TestRecord r = recordstest::MakeRecord(round == 0 ? h.firstCol : 1 - h.firstCol, 0,
                                                                    h.verdicts[round], t += 1000);
                    r.serial = h.serial;
                    w.Submit(r);
                }
        for (const char* v : {"PASS", "FAIL", "PASS"}) w.Submit(recordstest::MakeRecord(0, 0, v, t += 1000));
        // Closing kept it, not confirmed: left out.
        records::TestRecord kept = recordstest::MakeRecord(1, 0, "FAIL", t += 1000);
        kept.serial = "A";
        kept.confirmed = false;
        ASSERT_TRUE(w.WaitDurable(w.Submit(kept), 10s));
    }
    records::LocalDatabase local;
    ASSERT_TRUE(local.Open(path).ok);
    // Attempts: the number of each serial's test, in order.
    std::map<std::string, std::vector<int>> attempts;
    for (const auto& r : records::RecordsBetween(local.Db(), 0, INT64_MAX, nullptr))
        if (r.confirmed) attempts[r.serial.toStdString()].push_back(r.attempt);
    EXPECT_EQ(attempts["J"], (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(attempts["A"], (std::vector<int>{1}));
    EXPECT_EQ(attempts[""], (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Figures(local.Db(), records::ByStation), kByStation);
    EXPECT_EQ(Figures(local.Db(), records::ByPosition), kByPosition);

    recordstest::PgServer server;
    QString why;
    ASSERT_TRUE(server.Start(&why)) << why.toStdString();
    ASSERT_TRUE(server.CreateDatabase("fpy", &why)) << why.toStdString();
    records::LineSync::Options sync;
    sync.localPath = path;
    sync.line = server.Line("fpy");
    const auto synced = records::LineSync::SyncNow(sync);
    ASSERT_EQ(synced.state, records::LineSync::State::Synced) << synced.reason.toStdString();
    recordstest::PgCheck line(sync.line);
    EXPECT_EQ(line.Count("SELECT MAX(attempt) FROM records WHERE serial = 'J'"), 4);
    EXPECT_EQ(Figures(line.Db(), records::ByStation), kByStation);
    EXPECT_EQ(Figures(line.Db(), records::ByPosition), kByPosition);
}

}  // namespace
