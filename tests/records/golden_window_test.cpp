// Golden checks and fixture contact counters in the main window on the simulated head: the
// cells say when a check is due and how it went, PASS is held while a required check is due, a
// drifted position fails its check on the drifted channel, and contact counters warn, stop and
// are reset with a reason, every act in the change log.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/record_keeper.h"
#include "app/trust_keeper.h"
#include "headsim/sensor_socket.h"
#include "records/presence_rule.h"
#include "prefs/station_settings.h"
#include "records/local_database.h"
#include "records/record_sql.h"
#include "window_fixture.h"

namespace apptest {
namespace {

class GoldenWindow : public WindowFixture {
protected:
    void SetUp() override {
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        auto s = prefs::OpenSettings();
        s->setValue("records/station", "LINE-7");
        s->setValue("records/database", dir.filePath("records.sqlite"));
        s->setValue("golden/cycles", 3);
        s->setValue("fixture/id", "FX-1");
    }
    void TearDown() override { window.reset(); }
    void Setting(const char* key, const QVariant& value) { prefs::OpenSettings()->setValue(key, value); }
    void OpenEnglish() {
        headlink::ConfigRecord config = head->Config();
        config.options |= headlink::ConfigRecord::ENGLISH;
        head->SetConfig(config);
        Open();
        ASSERT_TRUE(Measuring());
        ASSERT_TRUE(AllOpen());
    }
    bool AllOpen() {
        return Pump([&] {
            const auto& t = window->Records().Tracker();
            return t.Open(0, 0) && t.Open(1, 0) && t.Open(0, 1) && t.Open(1, 1) && !t.Context().deviceType.isEmpty();
        });
    }
    app::TrustKeeper& Trust() { return window->Trust(); }
    QString Word(int col, int row) { return Trust().Words().cells[col][row].text; }
    std::vector<records::TestRecord> Stored() {
        records::RecordWriter* w = window->Records().Writer();
        EXPECT_TRUE(w->WaitDurable(w->Queued(), std::chrono::seconds(5)));
        records::LocalDatabase db;
        EXPECT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
        return records::RecordsBetween(db.Db(), 0, INT64_MAX, nullptr);
    }
    QStringList Changes() {
        records::RecordWriter* w = window->Records().Writer();
        EXPECT_TRUE(w->WaitDurable(w->Queued(), std::chrono::seconds(5)));
        records::LocalDatabase db;
        EXPECT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
        QStringList out;
        for (const records::ChangeEntry& e : records::ChangesBetween(db.Db(), 0, INT64_MAX, nullptr)) out << e.what;
        return out;
    }
    // Scans `serial` for (col, row), as a barcode scanner or the control port would bind it.
    void Scan(int col, int row, const QString& serial) {
        window->Records().SetScanTarget(col, row);
        ASSERT_TRUE(window->Records().GiveSerial(serial)) << window->Records().StatusText().toStdString();
    }
    void Acknowledge() {
        ASSERT_TRUE(AllOpen());
        QTest::keyClick(window.get(), Qt::Key_Return);
    }
    QTemporaryDir dir;
};

TEST_F(GoldenWindow, AGoldenPanelIsRegisteredCheckedAtEveryPositionAndPassWaitsForIt) {
    Setting("golden/required", true);
    // One golden panel moved from position to position: every unit reads the same sensor.
    for (int unit = 1; unit < 4; ++unit) {
        headsim::SimUnit u = head->Unit(unit);
        u.baseline = head->Unit(0).baseline;
        head->SetUnit(unit, u);
    }
    OpenEnglish();
    // Nothing checked yet: every position says so.
    ASSERT_TRUE(Pump([&] { return Word(1, 1) == "golden check due"; }));
    EXPECT_TRUE(Trust().PassBlocked());

    // Register the panel at R0C0 from three cycles of its readings.
    Scan(0, 0, "G-001");
    ASSERT_EQ(Trust().StartRegistration(0, 0, "G-001"), "");
    ASSERT_TRUE(Pump([&] { return !Trust().Registering(); }, 10000));
    ASSERT_EQ(Trust().Panels(false).size(), 1u);
    EXPECT_EQ(Trust().Panels(false)[0].cycles, 3);
    EXPECT_TRUE(Changes().contains("golden panel registered"));

    // Required and due: parts are recorded, none as passed.
    Acknowledge();
    ASSERT_TRUE(Pump([&] { return Stored().size() >= 4; }, 5000));
    for (const records::TestRecord& r : Stored()) {
        EXPECT_NE(r.verdict, "PASS") << "R" << r.row << "C" << r.col;
        EXPECT_EQ(r.fixture, "FX-1");
    }

    // The golden panel scanned at every position: each cell shows its result.
    for (const auto& [col, row] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        Scan(col, row, "G-001");
        ASSERT_TRUE(Pump([&] { return Word(col, row) == "GOLDEN OK"; }, 10000))
            << "R" << row << "C" << col << ": " << Word(col, row).toStdString();
        EXPECT_EQ(Trust().DueAt(col, row), records::GoldenDue::No);
    }
    EXPECT_FALSE(Trust().PassBlocked());
    const std::size_t before = Stored().size();
    Acknowledge();
    ASSERT_TRUE(Pump([&] { return Stored().size() >= before + 4; }, 5000));
    const std::vector<records::TestRecord> stored = Stored();
    int passed = 0;
    for (std::size_t i = before; i < stored.size(); ++i) passed += stored[i].verdict == "PASS";
    EXPECT_GT(passed, 0);
    for (const records::TestRecord& r : stored) EXPECT_NE(r.serial, "G-001");  // golden runs are no test records

}

TEST_F(GoldenWindow, DriftAtAPositionFailsItsGoldenCheckOnTheDriftedChannel) {
    OpenEnglish();
    Scan(0, 0, "G-002");
    ASSERT_EQ(Trust().StartRegistration(0, 0, "G-002"), "");
    ASSERT_TRUE(Pump([&] { return !Trust().Registering(); }, 10000));
    // Not required: a due check only warns, PASS is recorded.
    EXPECT_FALSE(Trust().PassBlocked());
    // Scanned before it is put in: the empty socket's readings are no golden cycles.
    headsim::SensorSockets sockets(head);
    ASSERT_TRUE(sockets.Pull(0));
    ASSERT_TRUE(Pump([&] { return records::LooksEmpty({}, window->State().Snapshot().records[0][0]); }, 5000));
    Scan(0, 0, "G-002");
    QTest::qWait(500);
    EXPECT_EQ(Word(0, 0), "golden check 0/3");
    ASSERT_TRUE(sockets.Insert(0));
    ASSERT_TRUE(Pump([&] { return Word(0, 0) == "GOLDEN OK"; }, 10000)) << Word(0, 0).toStdString();
    head->SetDrift(0, 7, 40.0);  // R0C0's channel 7 climbs 40 counts with every read
    ASSERT_TRUE(Pump([&] { return window->State().Snapshot().records[0][0].readings[7] >
                                  Trust().Panels(false)[0].reference[7].mean + 400; },
                     10000));
    Scan(0, 0, "G-002");
    ASSERT_TRUE(Pump([&] { return Word(0, 0).startsWith("GOLDEN FAIL CH7 +"); }, 10000)) << Word(0, 0).toStdString();
    EXPECT_EQ(Trust().DueAt(0, 0), records::GoldenDue::Failed);
}

TEST_F(GoldenWindow, ContactCountersWarnStopAndAreResetWithAReason) {
    Setting("fixture/warnAt", 2);
    Setting("fixture/stopAt", 3);
    Setting("fixture/scanPrefix", "FX-");
    OpenEnglish();
    for (int part = 1; part <= 3; ++part) {
        Acknowledge();
        ASSERT_TRUE(Pump([&] { return Stored().size() >= std::size_t(4 * part); }, 5000));
    }
    EXPECT_EQ(Trust().Contacts(1, 0).contacts, 3);
    EXPECT_EQ(Trust().Level(1, 0), records::ContactLevel::Stop);
    EXPECT_TRUE(Word(1, 0).contains("contacts 3 / 3\nSTOP")) << Word(1, 0).toStdString();
    // Stopped: the positions test no more.
    Acknowledge();
    QTest::qWait(300);
    EXPECT_EQ(Stored().size(), 12u);
    EXPECT_EQ(Trust().Contacts(1, 0).contacts, 3);

    // A golden check at R0C1 (allowed while stopped; it adds no contact there).
    Scan(1, 0, "G-003");
    ASSERT_EQ(Trust().StartRegistration(1, 0, "G-003"), "");
    ASSERT_TRUE(Pump([&] { return !Trust().Registering(); }, 10000));
    Scan(1, 0, "G-003");
    ASSERT_TRUE(Pump([&] { return Word(1, 0).startsWith("GOLDEN OK"); }, 10000)) << Word(1, 0).toStdString();
    EXPECT_EQ(Trust().DueAt(1, 0), records::GoldenDue::No);
    EXPECT_EQ(Trust().Contacts(1, 0).contacts, 3);

    // File > "Fixture maintenance...": a reset needs a reason.
    window->OnCommand(app::TrustKeeper::kCmdFixtureMaintenance);
    auto* dialog = window->findChild<QDialog*>("fixtureMaintenance");
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>("counters");
    auto* status = dialog->findChild<QLabel*>("status");
    table->selectRow(1);  // R0C1
    dialog->findChild<QPushButton*>("resetPosition")->click();
    EXPECT_TRUE(status->text().contains("reason")) << status->text().toStdString();
    EXPECT_EQ(Trust().Contacts(1, 0).contacts, 3);
    dialog->findChild<QLineEdit*>("reason")->setText("new pins");
    dialog->findChild<QPushButton*>("resetPosition")->click();
    EXPECT_EQ(Trust().Contacts(1, 0).contacts, 0);
    EXPECT_EQ(Trust().DueAt(1, 0), records::GoldenDue::FixtureReset);
    dialog->close();
    EXPECT_TRUE(Changes().contains("fixture counter reset"));
    Acknowledge();
    ASSERT_TRUE(Pump([&] { return Trust().Contacts(1, 0).contacts == 1; }, 5000));
    EXPECT_EQ(Trust().Contacts(0, 0).contacts, 3);  // still stopped

    // Another fixture scanned: its own counters, and the change logged.
    window->Records().SetScanTarget(1, 1);
    ASSERT_TRUE(window->Records().GiveSerial("FX-2"));
    EXPECT_EQ(Trust().Fixture(), "FX-2");
    EXPECT_EQ(window->Records().ScanTarget(), std::make_pair(1, 1));  // no position took it
    EXPECT_EQ(Trust().Contacts(0, 0).contacts, 0);
    EXPECT_TRUE(Changes().contains("fixture"));

    // Counters survive a restart (FX-1 counted in the file, FX-2 kept as the station's fixture).
    window.reset();
    Open();
    ASSERT_TRUE(Measuring());
    EXPECT_EQ(Trust().Fixture(), "FX-2");
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    QString error;
    const auto counts = records::LoadContactCounters(db.Db(), &error);
    EXPECT_EQ(counts.at({"FX-1", 0, 0}).contacts, 3);
    EXPECT_EQ(counts.at({"FX-1", 1, 0}).contacts, 1);
}

}  // namespace
}  // namespace apptest
