// The main window keeps test records: parts end on the operator's keys and commands, scans give
// serials, and a database that cannot be written shows in the status bar.
#include <QSqlQuery>
#include <QTest>

#include "app/record_keeper.h"
#include "display/color_bar.h"
#include "prefs/station_settings.h"
#include "records/local_database.h"
#include "records/record_sql.h"
#include "window_fixture.h"

namespace apptest {
namespace {

class StationRecords : public WindowFixture {
protected:
    void SetUp() override {
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        auto s = prefs::OpenSettings();
        s->setValue("records/station", "LINE-7");
        s->setValue("records/operator", "amy");
        s->setValue("records/database", dir.filePath("records.sqlite"));
    }
    // The window (and its writer) ends before the folder its database lives in.
    void TearDown() override { window.reset(); }
    // Waits until every unit has fresh readings judged, so each position has an open part.
    bool AllOpen() {
        // The head's device type is asked once per layout, beside the window.
        return Pump([&] {
            const auto& t = window->Records().Tracker();
            return t.Open(0, 0) && t.Open(1, 0) && t.Open(0, 1) && t.Open(1, 1) &&
                   !t.Context().deviceType.isEmpty();
        });
    }
    std::vector<records::TestRecord> Stored() {
        records::RecordWriter* w = window->Records().Writer();
        EXPECT_TRUE(w->WaitDurable(w->Durable() + 0, std::chrono::seconds(5)));
        records::LocalDatabase db;
        EXPECT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
        return records::RecordsBetween(db.Db(), 0, INT64_MAX, nullptr);
    }
    // Waits until the file holds n records (the writer also stores change-log entries).
    bool WrittenUpTo(std::size_t n) {
        return Pump([&] { return Stored().size() >= n; }, 5000);
    }
    QTemporaryDir dir;
};

TEST_F(StationRecords, EnterRecordsEveryMeasuredPositionAndClosingWhatIsOpen) {
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WrittenUpTo(4));
    std::vector<records::TestRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 4u);
    for (const auto& r : stored) {
        EXPECT_EQ(r.station, "LINE-7");
        EXPECT_EQ(r.operatorName, "amy");
        EXPECT_EQ(r.endedBy, records::PartEnd::Acknowledged);
        EXPECT_FALSE(r.firmware.isEmpty());
        EXPECT_FALSE(r.deviceType.isEmpty());
        EXPECT_FALSE(r.channels.empty());
        EXPECT_EQ(r.unit, r.row * 2 + r.col);
    }
    EXPECT_TRUE(window->Records().StatusText().startsWith("Tested 4 ")) << window->Records().StatusText().toStdString();
    // "Record now" and closing end the parts measured since.
    ASSERT_TRUE(AllOpen());
    window->OnCommand(app::RecordKeeper::kCmdRecordNow);
    ASSERT_TRUE(AllOpen());
    window->close();
    ASSERT_TRUE(Pump([&] { return window->Closed(); }));
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("SELECT ended_by, COUNT(*) FROM records GROUP BY ended_by ORDER BY ended_by"));
    std::vector<std::pair<std::string, int>> byEvent;
    while (q.next()) byEvent.emplace_back(q.value(0).toString().toStdString(), q.value(1).toInt());
    EXPECT_EQ(byEvent, (std::vector<std::pair<std::string, int>>{{"acknowledged", 4}, {"closing", 4}, {"record now", 4}}));
}

TEST_F(StationRecords, AScanGivesTheNextPositionItsSerialAndIsNoAcknowledgement) {
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    QTest::keyClicks(window.get(), "SN 4711-A");  // a scanner's burst, space included
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClicks(window.get(), "SN-4712");
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(Stored().empty());  // nothing recorded by the scans
    EXPECT_EQ(window->Records().Tracker().Serial(0, 0), "SN 4711-A");
    EXPECT_EQ(window->Records().Tracker().Serial(1, 0), "SN-4712");
    QTest::qWait(100);  // a person's Enter, well after the last character
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WrittenUpTo(4));
    std::map<std::pair<int, int>, QString> serials;
    for (const auto& r : Stored()) serials[{r.col, r.row}] = r.serial;
    EXPECT_EQ(serials[std::make_pair(0, 0)], "SN 4711-A");
    EXPECT_EQ(serials[std::make_pair(1, 0)], "SN-4712");
    EXPECT_EQ(serials[std::make_pair(0, 1)], "");
}

TEST_F(StationRecords, ADatabaseThatCannotBeWrittenShowsRecordsNotStoredAndTestingGoesOn) {
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prefs::OpenSettings()->setValue("records/database", dir.filePath("not-a-folder/records.sqlite"));
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    QTest::keyClick(window.get(), Qt::Key_Space);
    const bool en = window->Records().English();  // the status speaks the station's language
    ASSERT_TRUE(Pump([&] {
        return window->Records().StatusText().contains(QString::fromUtf8(en ? "records not stored" : "记录未保存"));
    }));
    const QString text = window->Records().StatusText();
    EXPECT_TRUE(text.contains("not-a-folder")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(en ? "4 waiting" : "4 条等待中"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith("Tested 4 ")) << text.toStdString();
    EXPECT_TRUE(window->Engine().Measuring());
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A scan shows whole on its cell with the next position framed and named in the status bar;
// the acknowledgement that records the parts shows on their cells for about a second.
TEST_F(StationRecords, AScanShowsOnItsCellAndTheRecordedCellsShowACue) {
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    QTest::keyClicks(window.get(), "SN-4711");
    QTest::keyClick(window.get(), Qt::Key_Return);
    const bool en = window->Records().English();
    const display::ScanMarks& marks = window->Bar().Marks();
    EXPECT_EQ(marks.serials[0][0], "SN-4711");
    EXPECT_EQ(std::make_pair(marks.nextCol, marks.nextRow), std::make_pair(1, 0));
    EXPECT_TRUE(window->Records().StatusText().contains(QString::fromUtf8(en ? "next scan → R0C1" : "下一次扫描 → R0C1")))
        << window->Records().StatusText().toStdString();
    QTest::qWait(100);  // a person's Enter, well after the scan
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(window->Bar().Marks().recorded.count(), 4u);
    EXPECT_TRUE(window->Records().StatusText().contains(QString::fromUtf8(en ? "next scan → R0C0" : "下一次扫描 → R0C0")))
        << "the old scan's text does not stay";
    ASSERT_TRUE(Pump([&] { return window->Bar().Marks().recorded.none(); }, 3000)) << "the cue goes again";
}

}  // namespace
}  // namespace apptest
