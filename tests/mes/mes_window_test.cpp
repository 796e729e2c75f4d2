// The station window with the MES on the simulated head: a table of serial scripts against what
// each cell shows, what the head signals and what the record says; the check-outs that follow.
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "app/mes_station.h"
#include "app/record_keeper.h"
#include "display/bar_geometry.h"
#include "fake_mes.h"
#include "prefs/station_settings.h"
#include "records/local_database.h"
#include "records/record_sql.h"
#include "window_fixture.h"

namespace apptest {
namespace {

using mes::CellState;

// Each test gets a fake MES and a settings file in its own temporary directory. SetUp only writes
// settings, so a test that changes them must do so before OpenMeasuring starts the station.
class MesWindow : public WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.Start());
        // The variable points prefs at a file inside dir, so every later OpenSettings call, from
        // the station or the test, reads these values.
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        auto s = prefs::OpenSettings();
        s->setValue("records/station", "LINE-7");
        s->setValue("records/database", dir.filePath("records.sqlite"));
        s->setValue("mes/url", fake.Url());
        s->setValue("mes/timeoutMs", 20000);  // the slow answer is released by the test
        s->setValue("mes/operation", "touch-test");
    }
    // Derived members are destroyed before the base's, so without this the station would outlive
    // fake and dir. Resetting it here stops the station while the fake MES and the database file
    // still exist.
    void TearDown() override { window.reset(); }
    // Sets or clears the head's English option before opening. It then waits until all four
    // positions of the 2×2 grid are open and a device type is known, since a check-in sends
    // DeviceType. A null Mes() means no MES was set up from the url setting.
    void OpenMeasuring(bool english = true) {
        headlink::ConfigRecord config = head->Config();
        if (english) config.options |= headlink::ConfigRecord::ENGLISH;
        else config.options &= ~headlink::ConfigRecord::ENGLISH;
        head->SetConfig(config);
        Open();
        ASSERT_TRUE(Measuring());
        ASSERT_TRUE(Pump([&] {
            const auto& t = window->Records().Tracker();
            return t.Open(0, 0) && t.Open(1, 0) && t.Open(0, 1) && t.Open(1, 1) && !t.Context().deviceType.isEmpty();
        }));
        ASSERT_NE(window->Records().Mes(), nullptr);
    }
    // Keys and Enter go in one quick burst, which the scanner takes as a serial rather than an
    // acknowledgement.
    void Scan(const char* serial) {
        QTest::keyClicks(window.get(), serial);
        QTest::keyClick(window.get(), Qt::Key_Return);
    }
    const mes::CheckInGate& Gate() { return window->Records().Mes()->Gate(); }
    // The colour the MES's words paint at the middle of a cell (white where it paints none).
    QColor CellColour(int col, int row) {
        // Only the cell words are painted, on white, with a 400×400 layout of two columns and two
        // rows. The sample is 6 pixels in from the cell's left edge, at half its height.
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const display::FrameLayout layout = display::FrameLayout::Make(400, 400, 2, 2, true);
        window->Records().PaintCellWords(p, layout);
        p.end();
        return image.pixelColor(int(layout.CellX(col) + 6), int(layout.CellY(row) + layout.cellH / 2));
    }
    // Reopens the database on each poll until at least n records are stored or 5 seconds pass, so
    // it can return fewer. Records sharing a serial collapse to the last one read, which puts
    // every part without a serial under the empty key.
    std::map<QString, records::TestRecord> StoredBySerial(std::size_t n) {
        std::map<QString, records::TestRecord> out;
        Pump([&] {
            records::LocalDatabase db;
            if (!db.Open(dir.filePath("records.sqlite"), false).ok) return false;
            out.clear();
            const auto all = records::RecordsBetween(db.Db(), 0, INT64_MAX, nullptr);
            for (const auto& r : all) out[r.serial] = r;
            return all.size() >= n;
        }, 5000);
        return out;
    }
    QTemporaryDir dir;
    mestest::FakeMes fake;
};

TEST_F(MesWindow, EachSerialScriptDecidesTheCellTheHeadAndTheRecord) {
    OpenMeasuring();
    struct Case {
        const char* serial;
        int col, row;
        CellState whileAsking;  // once the quick answers are in
        QColor colour;          // what the cell shows then
        CellState last;         // after the slow answer and the MES's return
        const char* record;
    };
    const QColor checking(230, 160, 0), rejected(200, 0, 0), away(110, 110, 110);
    const std::vector<Case> cases = {
        {"SLOW-1", 0, 0, CellState::Checking, checking, CellState::Confirmed, "checked in"},
        {"HOLD-2", 1, 0, CellState::Rejected, rejected, CellState::Rejected,
         "refused by MES: Rejected_Hold: on hold: ECO 4711 待复检"},
        {"PASS-3", 0, 1, CellState::Rejected, rejected, CellState::Rejected,
         "refused by MES: Rejected_Pass: already passed at ST-3"},
        {"E500-4", 1, 1, CellState::AwayBlocked, away, CellState::Confirmed, "checked in"},
    };
    for (const Case& c : cases) Scan(c.serial);
    ASSERT_TRUE(Pump([&] { return Gate().At(1, 1).state == CellState::AwayBlocked && Gate().At(0, 1).state == CellState::Rejected; }));
    for (const Case& c : cases) {
        EXPECT_EQ(Gate().At(c.col, c.row).state, c.whileAsking) << c.serial;
        const QColor shown = CellColour(c.col, c.row);
        // Only red and green are compared, with a summed tolerance of 40. Slight blending at the
        // sample point then passes, while amber, red and grey stay far apart.
        EXPECT_LT(std::abs(shown.red() - c.colour.red()) + std::abs(shown.green() - c.colour.green()), 40)
            << c.serial << " shows " << shown.name().toStdString();
    }
    // The head: FAIL for the refused parts, and no PASS while a position waits for the MES.
    EXPECT_TRUE(Pump([&] { return head->LcdLine2() == "      FAIL      "; }));
    // At least two fails: one each for the refused HOLD-2 and PASS-3.
    EXPECT_GE(window->State().failCount.load(), 2);
    EXPECT_TRUE(window->Records().StatusText().contains("MES away (HTTP 500)")) << window->Records().StatusText().toStdString();
    // The slow answer comes; the MES mends itself and the blocked position is asked again.
    fake.ReleaseSlow();
    // Scripting E500-4 to OK lets the retry of the blocked position succeed. The second check-in
    // counted below is that retry.
    fake.SetScript("E500-4", "OK");
    ASSERT_TRUE(Pump([&] { return Gate().At(0, 0).state == CellState::Confirmed && Gate().At(1, 1).state == CellState::Confirmed; }, 8000));
    EXPECT_EQ(fake.CheckIns("E500-4"), 2);
    EXPECT_TRUE(window->Records().StatusText().contains("MES ok")) << window->Records().StatusText().toStdString();
    // A confirmed cell paints no MES words, so its sample is plain white.
    EXPECT_EQ(CellColour(0, 0), QColor(Qt::white));
    const QJsonObject asked = *fake.LastCheckIn("PASS-3");
    EXPECT_EQ(asked["Station"].toString(), "LINE-7");
    EXPECT_EQ(asked["Operation"].toString(), "touch-test");
    EXPECT_FALSE(asked["DeviceType"].toString().isEmpty());
    // Column 0, row 1 of the 2×2 grid is position 3, and a part's first test is attempt 1.
    EXPECT_EQ(asked["Units"].toArray().at(0).toObject()["PositionNumber"].toInt(), 3);
    EXPECT_EQ(asked["Units"].toArray().at(0).toObject()["Attempt"].toInt(), 1);

    // The pause keeps this lone Enter apart from any burst, so it is read as an acknowledgement,
    // not a scan.
    QTest::qWait(100);
    QTest::keyClick(window.get(), Qt::Key_Return);  // the operator's acknowledgement
    std::map<QString, records::TestRecord> stored = StoredBySerial(4);
    ASSERT_EQ(stored.size(), 4u);
    for (const Case& c : cases) {
        const records::TestRecord& r = stored[c.serial];
        EXPECT_EQ(r.mes, QString::fromUtf8(c.record)) << c.serial;
        if (c.last == CellState::Rejected) {
            EXPECT_EQ(r.verdict, "FAIL") << c.serial << ": a refused part never passes";
        }
        // After the acknowledgement every gate is back to None.
        EXPECT_EQ(Gate().At(c.col, c.row).state, CellState::None) << c.serial << ": free for the next part";
    }
    // Each record's result reaches the MES by its id.
    ASSERT_TRUE(Pump([&] { return fake.CheckOuts().size() == 4; }, 8000));
    // Each stored record is checked out exactly once, found by its id.
    for (const auto& [serial, r] : stored) EXPECT_EQ(fake.CheckOutsOf(r.id), 1) << serial.toStdString();
    // The policy went into the change log when the station started.
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("SELECT before_value, after_value FROM change_log WHERE what = 'MES policy'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "off");
    // whenAway was never set in SetUp, so the logged policy shows block.
    EXPECT_EQ(q.value(1).toString(), "url=" + fake.Url() + "; whenAway=block; timeoutMs=20000; operation=touch-test");
}

// With whenAway set to mark, a check-in that times out after 1000 ms still lets the part be
// tested. Its record says not checked in, and the later check-in's Confirmed answer goes out with
// the check-out as LateCheckIn.
TEST_F(MesWindow, MarkTestsAPartWhileTheMesIsAwayAndChecksItInLater) {
    prefs::OpenSettings()->setValue("mes/whenAway", "mark");
    prefs::OpenSettings()->setValue("mes/timeoutMs", 1000);
    OpenMeasuring(false);  // the station in Chinese
    Scan("SLOW-1");
    ASSERT_TRUE(Pump([&] { return Gate().At(0, 0).state == CellState::AwayMarked; }));
    EXPECT_EQ(Gate().Hold(0, 0), engine::PositionHold::None) << "the part is tested";
    EXPECT_TRUE(window->Records().StatusText().contains(QString::fromUtf8("MES 不可达（1000 毫秒内无应答）")))
        << window->Records().StatusText().toStdString();
    fake.SetScript("SLOW-1", "OK");
    QTest::qWait(100);
    QTest::keyClick(window.get(), Qt::Key_Return);
    std::map<QString, records::TestRecord> stored = StoredBySerial(4);
    // The three positions without a serial share the empty key and carry no MES note.
    EXPECT_EQ(stored["SLOW-1"].mes, "not checked in");
    EXPECT_EQ(stored[""].mes, "") << "parts without a serial are none of the MES's business";
    ASSERT_TRUE(Pump([&] { return fake.CheckOutsOf(stored["SLOW-1"].id) == 1; }, 8000));
    EXPECT_EQ(fake.CheckIns("SLOW-1"), 2);
    EXPECT_EQ(fake.LastCheckOut(stored["SLOW-1"].id)->value("LateCheckIn").toString(), "Confirmed");
    // Only the serial part is checked out; parts without a serial send nothing.
    EXPECT_EQ(fake.CheckOuts().size(), 1u);
}

}  // namespace
}  // namespace apptest
