// `station-records golden` and `station-records fixture` on a records file.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/cli.h"
#include "prefs/station_settings.h"
#include "records/golden_store.h"
#include "records/local_database.h"
#include "records/record_writer.h"
#include "records_fixture.h"
#include "cli_invoke.h"

namespace {

using namespace std::chrono_literals;

using clitest::Invoke;
using clitest::Result;

TEST(StationRecordsTrust, GoldenAndFixtureListWhatTheFileHolds) {
    QTemporaryDir dir;
    qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
    // With warnAt at 3, a position that has reached three uses is shown as WARN.
    prefs::OpenSettings()->setValue("fixture/warnAt", 3);
    const QString db = dir.filePath("records.sqlite");
    {
        records::RecordWriter w(recordstest::WriterOptions(db));
        w.Start();
        // These records carry no fixture name, so neither golden nor fixture has anything to list
        // yet.
        w.Submit(recordstest::MakeRecord(0, 0, "PASS", 500));  // before the fixture was known
        ASSERT_TRUE(w.WaitDurable(w.Submit(recordstest::MakeRecord(0, 0, "PASS", 600)), 10s));
    }
    // Exit code 1 is nothing found, for golden runs and for fixture data alike.
    EXPECT_EQ(Invoke({"golden", "--database", db}).code, 1);
    EXPECT_EQ(Invoke({"fixture", "--database", db}).code, 1);
    {
        records::RecordWriter w(recordstest::WriterOptions(db));
        w.Start();
        std::uint64_t last = 0;
        // SN-1 fails at R0C0 and passes at R0C1: a false FAIL at R0C0. SN-2 fails at R0C0 only.
        for (auto [col, serial, verdict, ms] : {std::tuple{0, "SN-1", "FAIL", 1000}, {1, "SN-1", "PASS", 1100},
                                                {0, "SN-2", "FAIL", 1200}, {0, "SN-3", "PASS", 1300}}) {
            records::TestRecord r = recordstest::MakeRecord(col, 0, verdict, ms);
            r.serial = serial;
            r.fixture = "FX-1";
            last = w.Submit(r);
        }
        ASSERT_TRUE(w.WaitDurable(last, 10s));
    }
    records::LocalDatabase local;
    ASSERT_TRUE(local.Open(db).ok);
    records::GoldenPanel panel;
    panel.serial = "G-001";
    panel.deviceType = "TP64";
    panel.reference = {{1000, 50}};
    // RegisterGolden returns an empty string on success; a golden run must name a registered panel
    // serial.
    ASSERT_EQ(records::RegisterGolden(local.Db(), panel), "");
    records::GoldenRun run;
    run.id = records::NewRecordId();
    run.station = "ST-1";
    run.timeMs = 2000;
    run.serial = "G-001";
    run.fixture = "FX-1";
    run.result = "GOLDEN FAIL CH7 +12 %";
    // InsertGoldenRun also signals success with an empty string.
    ASSERT_EQ(records::InsertGoldenRun(local.Db(), records::Engine::Local, run), "");

    const Result golden = Invoke({"golden", "--database", db});
    EXPECT_EQ(golden.code, 0) << golden.err.toStdString();
    EXPECT_TRUE(golden.out.contains("G-001")) << golden.out.toStdString();
    EXPECT_TRUE(golden.out.contains("GOLDEN FAIL CH7 +12 %"));
    // The single run's result text counts as a failure.
    EXPECT_TRUE(golden.out.contains("1 runs, 1 failed"));
    const Result fixture = Invoke({"fixture", "--database", db});
    EXPECT_EQ(fixture.code, 0) << fixture.err.toStdString();
    const QStringList lines = fixture.out.split('\n');
    // R0C0: three parts and the golden run, at the warning; two FAILs, one passed elsewhere.
    const QString r0c0 = lines.filter("R0C0").value(0).simplified();
    // 2 of R0C0's parts failed and SN-1 passed elsewhere, so 1 of 2 failures is a false FAIL, 50.0
    // %.
    EXPECT_TRUE(r0c0.startsWith("FX-1 R0C0 4 - WARN 2 1 50.0 %")) << fixture.out.toStdString();
    // R0C1 saw one part and no failures, so it stays ok and shows "-" for the rate.
    EXPECT_TRUE(lines.filter("R0C1").value(0).simplified().startsWith("FX-1 R0C1 1 - ok 0 0 -"));
    EXPECT_EQ(Invoke({"fixture", "--database", db, "--line"}).code, 2);  // the station's own file only
}

}  // namespace
