// One record per physical part, through the main window on the simulated head: each case plays
// a sequence of the operator's and the fixture's events and names the records it must leave.
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <string>

#include "app/record_keeper.h"
#include "headsim/sensor_socket.h"
#include "link/protocol.h"
#include "prefs/station_settings.h"
#include "records/local_database.h"
#include "records/record_sql.h"
#include "window_fixture.h"

namespace apptest {
namespace {

// One scripted event in a case. col and row default to 0, and serial is used only by Scan. For
// Exchange, Pull and Insert, col is a unit number, while Pull and Insert still look the position
// up as (col, row) with row left at 0.
struct Step {
    enum Kind {
        ReadAll,    // every unit in the grid read again since the last end
        Ack,        // Enter
        RecordNow,  // File > "Record now"
        Scan,       // a scanner's burst for (col, row)
        Exchange,   // the panel at unit `col` swapped for one failing channel 3 HIGH
        Pull,       // the sensor of unit `col` taken out, and the socket seen empty
        Insert,     // put back, and read as a panel
        NoSerialAt  // (col, row) holds no serial
    } kind;
    int col = 0, row = 0;
    const char* serial = "";
};

// A scripted sequence and the records the database must hold after closing, compared without
// regard to order. presence is written to the records/presence setting before the window opens.
struct Case {
    const char* name;
    std::vector<Step> steps;  // closing follows the last
    std::vector<std::string> records;  // "R<row>C<col> <verdict> <ended_by>[ sn S][ unconfirmed]"
    bool presence = false;
    bool lastUnitOffGrid = false;  // R1C1 has no unit: it is never read
};

// Builds the same text form as Case::records from a stored record, so a mismatch shows up as a
// readable string difference.
std::string Describe(const records::TestRecord& r) {
    std::string s = "R" + std::to_string(r.row) + "C" + std::to_string(r.col) + " " + r.verdict.toStdString() +
                    " " + records::PartEndName(r.endedBy).toStdString();
    if (!r.serial.isEmpty()) s += " sn " + r.serial.toStdString();
    if (!r.confirmed) s += " unconfirmed";
    return s;
}

// Times repeats one expected record n times and Join concatenates expected lists, for cases whose
// records come in groups.
std::vector<std::string> Times(int n, const std::string& s) { return std::vector<std::string>(n, s); }
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The four positions of the 2 x 2 grid, each ended by one acknowledgement with no serial.
const std::vector<std::string> kAllAcked{"R0C0 PASS acknowledged", "R0C1 PASS acknowledged",
                                         "R1C0 PASS acknowledged", "R1C1 PASS acknowledged"};

// In the presence case, each Pull ends the part in socket 0. The first ends the panel there at
// start-up (unconfirmed), and the three after an Insert each end a part begun by it, giving three
// confirmed removals; the other three positions end only at closing. In the scan-for-unread case
// R1C1 is off the grid, so each set has three records and GHOST-1 never lands in one.
const Case kCases[] = {
    {"start-up with panels in the fixture, closing: kept, not confirmed",
     {{Step::ReadAll}},
     {"R0C0 PASS closing unconfirmed", "R0C1 PASS closing unconfirmed", "R1C0 PASS closing unconfirmed",
      "R1C1 PASS closing unconfirmed"}},
    {"acknowledged, then closing: the same panels are not recorded again",
     {{Step::ReadAll}, {Step::Ack}, {Step::ReadAll}},
     kAllAcked},
    {"acknowledged, then Record now (and closing): nothing more",
     {{Step::ReadAll}, {Step::Ack}, {Step::ReadAll}, {Step::RecordNow}, {Step::ReadAll}},
     kAllAcked},
    {"acknowledged, exchanged, acknowledged: two sets",
     {{Step::ReadAll}, {Step::Ack}, {Step::Exchange, 0}, {Step::ReadAll}, {Step::Ack}, {Step::ReadAll}},
     Join({kAllAcked,
           {"R0C0 FAIL acknowledged", "R0C1 PASS acknowledged", "R1C0 PASS acknowledged", "R1C1 PASS acknowledged"}})},
    {"scan A for R0C0, acknowledged",
     {{Step::ReadAll}, {Step::Scan, 0, 0, "A-0001"}, {Step::ReadAll}, {Step::Ack}},
     {"R0C0 PASS acknowledged sn A-0001", "R0C1 PASS acknowledged", "R1C0 PASS acknowledged",
      "R1C1 PASS acknowledged"}},
    {"a scan for a position never read is gone with its set",
     {{Step::ReadAll}, {Step::Scan, 1, 1, "GHOST-1"}, {Step::Scan, 0, 0, "B-0002"}, {Step::ReadAll}, {Step::Ack},
      {Step::NoSerialAt, 1, 1}, {Step::ReadAll}, {Step::Ack}},
     {"R0C0 PASS acknowledged sn B-0002", "R0C1 PASS acknowledged", "R1C0 PASS acknowledged",
      "R0C0 PASS acknowledged", "R0C1 PASS acknowledged", "R1C0 PASS acknowledged"},
     false,
     true},
    {"two scans for one position before an acknowledgement: the first part ends at the second",
     {{Step::ReadAll}, {Step::Scan, 0, 0, "A-0001"}, {Step::ReadAll}, {Step::Scan, 0, 0, "A-0002"},
      {Step::ReadAll}, {Step::Ack}},
     {"R0C0 PASS scan sn A-0001", "R0C0 PASS acknowledged sn A-0002", "R0C1 PASS acknowledged",
      "R1C0 PASS acknowledged", "R1C1 PASS acknowledged"}},
    {"presence rule: a sensor put in and pulled three times is three parts (the one there at start-up "
     "is kept, not confirmed)",
     {{Step::ReadAll}, {Step::Pull, 0}, {Step::Insert, 0}, {Step::Pull, 0}, {Step::Insert, 0}, {Step::Pull, 0},
      {Step::Insert, 0}, {Step::Pull, 0}},
     Join({Times(3, "R0C0 PASS removed"), {"R0C0 PASS removed unconfirmed"},
           {"R0C1 PASS closing unconfirmed", "R1C0 PASS closing unconfirmed", "R1C1 PASS closing unconfirmed"}}),
     true},
    {"presence rule: an acknowledged panel taken out is not recorded again; the next one is",
     {{Step::ReadAll}, {Step::Ack}, {Step::ReadAll}, {Step::Pull, 0}, {Step::Insert, 0}},
     Join({kAllAcked, {"R0C0 PASS closing"}}),
     true},
};

class PartRule : public WindowFixture, public ::testing::WithParamInterface<Case> {
protected:
    // Points the settings file at the test's temporary folder and writes the station, the database
    // path and the presence rule there, all before the test body opens the window.
    void SetUp() override {
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        auto s = prefs::OpenSettings();
        s->setValue("records/station", "LINE-7");
        s->setValue("records/database", dir.filePath("records.sqlite"));
        s->setValue("records/presence", GetParam().presence);
    }
    // Drops the window before the fixture's temporary folder, a member destroyed after this, is
    // removed along with the database in it.
    void TearDown() override { window.reset(); }

    // Waits until the tracker has an open part at each grid position, addressed as (col, row), and
    // returns Pump's result. With R1C1 off the grid, that position is left out because it never
    // gets one.
    bool ReadAll() {
        const bool skip = GetParam().lastUnitOffGrid;
        return Pump([&] {
            const auto& t = window->Records().Tracker();
            return t.Open(0, 0) && t.Open(1, 0) && t.Open(0, 1) && (skip || t.Open(1, 1));
        });
    }
    // A scanner types faster than any person: one burst, then Enter.
    void ScanSerial(const char* serial) {
        QTest::keyClicks(window.get(), serial);
        QTest::keyClick(window.get(), Qt::Key_Return);
    }
    // Rewrites the head's unit table in its simulated memory: decode it, move entry 3 (the unit at
    // R1C1 in the u / 2, u % 2 layout) to column 7, then encode it and write it back. The test
    // calls this before Open, so the window reads the changed layout.
    void TakeLastUnitOffGrid() {
        auto bytes = head->Memory(headlink::kUnitTableAddress, headlink::UnitTable::kSize);
        std::array<std::uint8_t, headlink::UnitTable::kSize> raw{};
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        headlink::UnitTable table = headlink::UnitTable::Decode(raw);
        table.entries[3].COL = 7;  // outside the 2 x 2 grid
        const auto encoded = table.Encode();
        head->SetMemory(headlink::kUnitTableAddress, {encoded.begin(), encoded.end()});
    }
    QTemporaryDir dir;
};

TEST_P(PartRule, EveryRecordIsOnePhysicalPart) {
    const Case& c = GetParam();
    if (c.lastUnitOffGrid) TakeLastUnitOffGrid();
    // The sockets are made on the head before the window opens, so Pull and Insert can act on it
    // during the steps.
    headsim::SensorSockets sockets(head);
    Open();
    ASSERT_TRUE(Measuring());
    // The head's device type is asked once per layout; wait for it so records carry it.
    ASSERT_TRUE(Pump([&] { return !window->Records().Tracker().Context().deviceType.isEmpty(); }));
    // SCOPED_TRACE adds the step's index to any failure message raised within that step.
    int stepNo = 0;
    for (const Step& s : c.steps) {
        SCOPED_TRACE(stepNo++);
        switch (s.kind) {
            case Step::ReadAll: ASSERT_TRUE(ReadAll()); break;
            // An operator's Enter, sent on its own after a short pause, unlike ScanSerial's burst
            // of characters followed by Enter.
            case Step::Ack: QTest::qWait(60); QTest::keyClick(window.get(), Qt::Key_Return); break;
            case Step::RecordNow: window->OnCommand(app::RecordKeeper::kCmdRecordNow); break;
            case Step::Scan:
                // The scan target picks the position the next serial binds to; the assertion
                // checks that the serial reached the tracker at that position.
                window->Records().SetScanTarget(s.col, s.row);
                ScanSerial(s.serial);
                ASSERT_EQ(window->Records().Tracker().Serial(s.col, s.row), s.serial);
                break;
            case Step::Exchange:
                head->SetStuckChannel(s.col, 3, 3000);
                // The new panel is there once its failing channel has been read (unit u is at
                // R(u / 2)C(u % 2) in the 2 x 2 grid).
                ASSERT_TRUE(Pump([&] {
                    // For unit 0 this reads Record(0, 0), the position R0C0; the wait ends once
                    // the stuck value 3000 on channel 3 is in the snapshot.
                    return window->State().Snapshot().Record(s.col % 2, s.col / 2)->readings[3] == 3000;
                }));
                break;
            case Step::Pull:
                // Pull and Insert each wait until the tracker sees the socket empty or the
                // position open again, before the next step runs.
                ASSERT_TRUE(sockets.Pull(s.col));
                ASSERT_TRUE(Pump([&] { return window->Records().Tracker().Empty(s.col, s.row); }));
                break;
            case Step::Insert:
                ASSERT_TRUE(sockets.Insert(s.col));
                ASSERT_TRUE(Pump([&] { return window->Records().Tracker().Open(s.col, s.row); }));
                break;
            case Step::NoSerialAt: EXPECT_EQ(window->Records().Tracker().Serial(s.col, s.row), ""); break;
        }
    }
    // Closing the window is itself a part end, so records are read only after Closed reports it
    // done.
    window->close();
    ASSERT_TRUE(Pump([&] { return window->Closed(); }));
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    std::vector<std::string> found;
    // Reads every stored record over the full time range. Both lists are sorted because only the
    // set of records is checked, not the order they were written in.
    for (const auto& r : records::RecordsBetween(db.Db(), 0, INT64_MAX, nullptr)) found.push_back(Describe(r));
    std::vector<std::string> expected = c.records;
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.name;
}

// Cases are named by index because gtest parameter names may hold only letters, digits and
// underscores, which the descriptive names do not; the description is printed on failure instead.
INSTANTIATE_TEST_SUITE_P(Sequences, PartRule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return "case" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace apptest
