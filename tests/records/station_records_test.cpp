// The main window keeps test records: parts end on the operator's keys and commands, scans give
// serials, and a database that cannot be written shows in the status bar.
#include <QSqlQuery>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/record_keeper.h"
#include "display/color_bar.h"
#include "prefs/station_settings.h"
#include "display/color_bar.h"
#include "records/local_database.h"
#include "uikit/file_chooser.h"
#include "records/record_sql.h"
#include "window_fixture.h"

namespace apptest {
namespace {

// Fixture for the main window keeping records. Each test gets its own settings file and SQLite
// database in a temporary folder. Tests set options first, then call Open themselves.
class StationRecords : public WindowFixture {
protected:
    // The settings file variable makes OpenSettings use a file inside the folder, so the station,
    // operator and database path set here are what the window reads when a test opens it.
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
            // The four positions are a 2 by 2 grid: columns 0 and 1, rows 0 and 1.
            const auto& t = window->Records().Tracker();
            return t.Open(0, 0) && t.Open(1, 0) && t.Open(0, 1) && t.Open(1, 1) &&
                   !t.Context().deviceType.isEmpty();
        });
    }
    std::vector<records::TestRecord> Stored() {
        records::RecordWriter* w = window->Records().Writer();
        // This waits for the durable count the writer has already reached. It then reads through a
        // separate LocalDatabase on the same file, not through the writer's own connection.
        EXPECT_TRUE(w->WaitDurable(w->Durable() + 0, std::chrono::seconds(5)));
        records::LocalDatabase db;
        EXPECT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
        // The range 0 to INT64_MAX takes every stored record, whatever its end time; the error is
        // not collected.
        return records::RecordsBetween(db.Db(), 0, INT64_MAX, nullptr);
    }
    // Waits until the file holds n records (the writer also stores change-log entries).
    bool WrittenUpTo(std::size_t n) {
        // Each poll reopens and reads the whole file, for at most 5000 ms.
        return Pump([&] { return Stored().size() >= n; }, 5000);
    }
    QTemporaryDir dir;
};

TEST_F(StationRecords, EnterRecordsEveryMeasuredPositionAndClosingWhatIsOpen) {
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    // One Enter acknowledges all four open parts at once, which gives four records.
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
        // The window's grid has two columns, so here R1C0 is unit 2 (the fixture's MakeRecord
        // counts four per row instead).
        EXPECT_EQ(r.unit, r.row * 2 + r.col);
    }
    // The space after the count keeps "Tested 40" from matching.
    EXPECT_TRUE(window->Records().StatusText().startsWith("Tested 4 ")) << window->Records().StatusText().toStdString();
    // "Record now" and closing end the parts begun on evidence of new panels (scans) since.
    ASSERT_TRUE(AllOpen());
    // keyClicks sends each serial as a fast burst, so the Enter after it ends a scan, not an
    // acknowledgement.
    for (const char* serial : {"P-0001", "P-0002", "P-0003", "P-0004"}) {
        QTest::keyClicks(window.get(), serial);
        QTest::keyClick(window.get(), Qt::Key_Return);
    }
    ASSERT_TRUE(AllOpen());
    // Record now ends the four scanned parts. The scan of P-0005 that follows starts a new part at
    // R0C0, and only that one is left for closing to end.
    window->OnCommand(app::RecordKeeper::kCmdRecordNow);
    QTest::keyClicks(window.get(), "P-0005");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return window->Records().Tracker().Open(0, 0); }));
    window->close();
    ASSERT_TRUE(Pump([&] { return window->Closed(); }));
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    QSqlQuery q(db.Db());
    // Grouping by ended_by and sorting it as text gives the order acknowledged, closing, record
    // now. The expected vector below follows that order.
    ASSERT_TRUE(q.exec("SELECT ended_by, COUNT(*) FROM records GROUP BY ended_by ORDER BY ended_by"));
    std::vector<std::pair<std::string, int>> byEvent;
    while (q.next()) byEvent.emplace_back(q.value(0).toString().toStdString(), q.value(1).toInt());
    EXPECT_EQ(byEvent, (std::vector<std::pair<std::string, int>>{{"acknowledged", 4}, {"closing", 1}, {"record now", 4}}));
}

TEST_F(StationRecords, AScanGivesTheNextPositionItsSerialAndIsNoAcknowledgement) {
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    // The space stays part of the serial, since the burst is taken whole.
    QTest::keyClicks(window.get(), "SN 4711-A");  // a scanner's burst, space included
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClicks(window.get(), "SN-4712");
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(Stored().empty());  // nothing recorded by the scans
    EXPECT_EQ(window->Records().Tracker().Serial(0, 0), "SN 4711-A");
    EXPECT_EQ(window->Records().Tracker().Serial(1, 0), "SN-4712");
    // Only this slow Enter acknowledges. The two scans before it wrote nothing.
    QTest::qWait(100);  // a person's Enter, well after the last character
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WrittenUpTo(4));
    std::map<std::pair<int, int>, QString> serials;
    // The map is keyed by (col, row). Position (0,1) was never scanned, so its record holds an
    // empty serial.
    for (const auto& r : Stored()) serials[{r.col, r.row}] = r.serial;
    EXPECT_EQ(serials[std::make_pair(0, 0)], "SN 4711-A");
    EXPECT_EQ(serials[std::make_pair(1, 0)], "SN-4712");
    EXPECT_EQ(serials[std::make_pair(0, 1)], "");
}

TEST_F(StationRecords, StartingWritesNoChangesAndTheCountersFromTheFirstFrame) {
    // A station that recorded 4 parts before this start.
    {
        // A writer of its own, in a scope that ends before the window opens, so the file is
        // released first.
        records::RecordWriter::Options o;
        o.path = dir.filePath("records.sqlite");
        o.station = "LINE-7";
        records::RecordWriter w(o);
        w.Start();
        for (int col = 0; col < 4; ++col) {
            records::TestRecord r;
            r.id = records::NewRecordId();
            r.station = "LINE-7";
            // col % 2 and col / 2 spread the four records over positions (0,0), (1,0), (0,1) and
            // (1,1). Adding col to endMs keeps their end times apart.
            r.col = col % 2;
            r.row = col / 2;
            r.verdict = "PASS";
            r.endMs = 1'700'000'000'000 + col;
            w.Submit(r);
        }
        ASSERT_TRUE(w.WaitDurable(4, std::chrono::seconds(5)));
    }
    Open();
    ASSERT_TRUE(Measuring());
    // Nothing was written yet, and "Tested" already counts what the file holds.
    ASSERT_TRUE(Pump([&] { return window->Records().StatusText().startsWith("Tested 4 "); }))
        << window->Records().StatusText().toStdString();
    ASSERT_TRUE(AllOpen());
    // The window keeps running for a while after its parts open, so any change entry written at
    // start has time to reach the file before the check.
    QTest::qWait(300);
    window->close();
    ASSERT_TRUE(Pump([&] { return window->Closed(); }));
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    QString error;
    const auto changes = records::ChangesBetween(db.Db(), 0, INT64_MAX, &error);
    EXPECT_TRUE(changes.empty()) << changes.size() << " changes, the first: "
                                 << (changes.empty() ? "" : (changes[0].what + " " + changes[0].after).toStdString());
}

TEST_F(StationRecords, ClosingWithRecordsNotStoredAsksAndKeepsThemForTheNextStart) {
    {
        // A file written by a newer program: this one leaves it alone and stores nothing in it.
        records::LocalDatabase db;
        // Opened with the one-argument call, unlike the checks' Open(path, false). The scope ends
        // this connection before the window opens the file.
        ASSERT_TRUE(db.Open(dir.filePath("records.sqlite")).ok);
        QSqlQuery q(db.Db());
        // A user_version of 99 makes the file look as if a newer program wrote it.
        ASSERT_TRUE(q.exec("PRAGMA user_version = 99"));
    }
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    QTest::keyClick(window.get(), Qt::Key_Return);
    // The status follows the station's language (Chinese on the factory head).
    ASSERT_TRUE(Pump([&] {
        const QString status = window->Records().StatusText();
        return status.contains("records not stored") || status.contains(QString::fromUtf8("记录未保存"));
    }));
    // Answering no to the closing question keeps the four records. They end up in the spool file
    // beside the database, one JSON line each.
    messages.answer = false;  // keep them
    window->close();
    // Closing is given up to 20 s here, far more than the other tests allow.
    ASSERT_TRUE(Pump([&] { return window->Closed(); }, 20000));
    ASSERT_EQ(messages.Asked().size(), 1u);
    const QString asked = QString::fromStdString(messages.Asked()[0].text);
    EXPECT_TRUE(asked.startsWith("4 ")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("newer")) << asked.toStdString();
    QFile spool(dir.filePath("records.sqlite.spool.jsonl"));
    ASSERT_TRUE(spool.open(QIODevice::ReadOnly));
    EXPECT_EQ(spool.readAll().count('\n'), 4);
}

TEST_F(StationRecords, ResettingTheCountersAsksFirstWithWhatItThrowsAway) {
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WrittenUpTo(4));
    // The first reset is refused. The question names the count and today's date, and the counters
    // stay at 4.
    messages.answer = false;
    window->OnCommand(app::RecordKeeper::kCmdResetCounters);
    ASSERT_EQ(messages.Asked().size(), 1u);
    const QString asked = QString::fromStdString(messages.Asked()[0].text);
    EXPECT_TRUE(asked.contains("4") && asked.contains(QDate::currentDate().toString("yyyy-MM-dd"))) << asked.toStdString();
    EXPECT_TRUE(window->Records().StatusText().startsWith("Tested 4 "));
    messages.answer = true;
    // The second reset is accepted and the count drops to 0.
    window->OnCommand(app::RecordKeeper::kCmdResetCounters);
    EXPECT_TRUE(window->Records().StatusText().startsWith("Tested 0 ")) << window->Records().StatusText().toStdString();
}

TEST_F(StationRecords, RecordsNotStoredShowABannerOverTheGrid) {
    // A plain file named not-a-folder, so the database path under it can never be created.
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prefs::OpenSettings()->setValue("records/database", dir.filePath("not-a-folder/records.sqlite"));
    Open();
    ASSERT_TRUE(Measuring());
    EXPECT_EQ(window->Records().BannerText(), "");  // nothing waits yet
    ASSERT_TRUE(AllOpen());
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return window->Records().BannerText().contains("4"); }));
    EXPECT_TRUE(window->Records().BannerText().contains("not-a-folder")) << window->Records().BannerText().toStdString();
    // In Qt, bottom() is the last row of pixels, so this holds when the banner ends at or above
    // the bar's top edge.
    EXPECT_LT(window->Records().Banner()->geometry().bottom(), window->Bar().geometry().top() + 1);
}

// Answers every save dialog with one path, as the operator would pick it.
class OnePath : public uikit::FileChooser {
public:
    // Every save dialog returns the same path. It also keeps the extension it was asked for, so
    // the test can check it.
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString& extension) override {
        asked = extension;
        return path;
    }
    // Open dialogs act as if the operator cancelled.
    std::optional<QString> OpenFile(QWidget*, const QString&) override { return std::nullopt; }
    QString path, asked;
};

TEST_F(StationRecords, TheMenusExportNeverWritesOverTheDatabase) {
    OnePath files;
    // The first export aims at the database file itself. The export is refused with a message, and
    // the four stored records are left intact.
    files.path = dir.filePath("records.sqlite");
    // The chooser is set in the options before Open, so the window uses it for its dialogs.
    options.files = &files;
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WrittenUpTo(4));
    window->OnCommand(app::RecordKeeper::kCmdExportRecords);
    EXPECT_EQ(files.asked, "csv");  // a name typed without extension is a CSV file, asked about as such
    ASSERT_TRUE(Pump([&] { return !messages.Texts().empty(); }));
    EXPECT_TRUE(QString::fromStdString(messages.Texts().back()).contains("is the records database"))
        << messages.Texts().back();
    EXPECT_EQ(Stored().size(), 4u);
    // Elsewhere it writes this production day's records (and the 30 days before).
    files.path = dir.filePath("month.csv");
    // The number of messages already shown is taken first, so the wait below ends on a new message
    // and not on the earlier refusal.
    const std::size_t shown = messages.Texts().size();
    window->OnCommand(app::RecordKeeper::kCmdExportRecords);
    ASSERT_TRUE(Pump([&] { return messages.Texts().size() > shown; }));
    QFile csv(files.path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << messages.Texts().back();
    EXPECT_EQ(csv.readAll().count('\n'), 5) << "the header and the 4 records";
}

TEST_F(StationRecords, TheRecordsDialogListsPositionsRowByRowWithTodaysFigures) {
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(WrittenUpTo(4));
    window->OnCommand(app::RecordKeeper::kCmdRecordDetails);
    auto* dialog = window->findChild<QDialog*>("recordDetails");
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>("counters");
    ASSERT_NE(table, nullptr);
    // Four position rows and one last row.
    ASSERT_EQ(table->rowCount(), 5);
    std::vector<std::string> rows;
    for (int r = 0; r < 5; ++r)
        rows.push_back((table->item(r, 0)->text() + " " + table->item(r, 1)->text() + " " + table->item(r, 2)->text() +
                        " " + table->item(r, 6)->text())
                           .toStdString());
    // Columns 0 and 1 hold row and column, so the order R0C0, R0C1, R1C0, R1C1 is row by row. Each
    // position shows 1 in columns 2 and 6. The last row shows 4 in both, with its column 1 empty;
    // its first cell is taken from the table as it is.
    EXPECT_EQ(rows, (std::vector<std::string>{"0 0 1 1", "0 1 1 1", "1 0 1 1", "1 1 1 1", table->item(4, 0)->text().toStdString() + "  4 4"}));
    EXPECT_NE(dialog->findChild<QPushButton*>("export"), nullptr);
    dialog->close();
}

TEST_F(StationRecords, ADatabaseThatCannotBeWrittenShowsRecordsNotStoredAndTestingGoesOn) {
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prefs::OpenSettings()->setValue("records/database", dir.filePath("not-a-folder/records.sqlite"));
    Open();
    ASSERT_TRUE(Measuring());
    ASSERT_TRUE(AllOpen());
    // Space here leaves the same four records waiting as Enter does elsewhere, because the file
    // cannot be written.
    QTest::keyClick(window.get(), Qt::Key_Space);
    // The expected texts depend on the language, and the language comes from the head's
    // configuration.
    const bool en = window->Records().English();  // the status speaks the station's language
    ASSERT_TRUE(Pump([&] {
        return window->Records().StatusText().contains(QString::fromUtf8(en ? "records not stored" : "记录未保存"));
    }));
    const QString text = window->Records().StatusText();
    EXPECT_TRUE(text.contains("not-a-folder")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(en ? "4 waiting" : "4 条等待中"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith("Tested 4 ")) << text.toStdString();
    // A failing database leaves measurement running.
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
    // The scan of SN-4711 lands on R0C0, so the frame moves to column 1 of row 0.
    EXPECT_EQ(marks.serials[0][0], "SN-4711");
    EXPECT_EQ(std::make_pair(marks.nextCol, marks.nextRow), std::make_pair(1, 0));
    // R names the row and C the column, so nextRow 0 and nextCol 1 read as R0C1.
    EXPECT_TRUE(window->Records().StatusText().contains(QString::fromUtf8(en ? "next scan → R0C1" : "下一次扫描 → R0C1")))
        << window->Records().StatusText().toStdString();
    QTest::qWait(100);  // a person's Enter, well after the scan
    QTest::keyClick(window.get(), Qt::Key_Return);
    // The cue marks all four recorded cells at once, and the next scan goes back to R0C0.
    EXPECT_EQ(window->Bar().Marks().recorded.count(), 4u);
    EXPECT_TRUE(window->Records().StatusText().contains(QString::fromUtf8(en ? "next scan → R0C0" : "下一次扫描 → R0C0")))
        << "the old scan's text does not stay";
    // The cue clears by itself within three seconds.
    ASSERT_TRUE(Pump([&] { return window->Bar().Marks().recorded.none(); }, 3000)) << "the cue goes again";
}

}  // namespace
}  // namespace apptest
