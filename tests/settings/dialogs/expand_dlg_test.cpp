// The expand-board dialog against a simulated head: layout, mapping list, OK's writes, refresh,
// and what the measurement sees while it is open.
#include "settings/dialogs/expand_dlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "dialog_fixture.h"
#include "engine/null_station_ui.h"
#include "engine/station_engine.h"
#include "settings/dialogs/dialog_support.h"
#include "settings/dialogs/dialog_texts.h"
#include "settings/dialogs/edit_list_ctrl.h"

namespace {

using namespace dialogtest;
using settings::dialogs::CEditListCtrl;
using settings::dialogs::Control;
using settings::dialogs::CExpandDlg;
namespace texts = settings::dialogs::texts;
using Id = CExpandDlg::Id;

using Row = std::array<int, 6>;  // Num, Row, Col, Index, Port, ChNum

// Reads the first six columns of every row as integers; empty or non-numeric cells count as 0
// because QString::toInt returns 0 on failure.
std::vector<Row> Rows(CEditListCtrl& list) {
    std::vector<Row> rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        Row row{};
        for (int c = 0; c < 6; ++c) row[static_cast<std::size_t>(c)] = list.CellText(r, c).toInt();
        rows.push_back(row);
    }
    return rows;
}

// A simulated 2 × 3 station with 40 channels per unit. Open clears the trace and the pause notes
// after showing the dialog, so Sent() holds only what happens after opening.
struct ExpandDialog : ::testing::Test, HeadRig {
    ExpandDialog() : HeadRig(headsim::SimHead::MakeStation(2, 3, 40)) {}
    std::unique_ptr<CExpandDlg> Open() {
        auto dlg = std::make_unique<CExpandDlg>(link, messages);
        dlg->show();
        ClearTrace();
        return dlg;
    }
    static QLineEdit* Edit(CExpandDlg& dlg, int id) { return Control<QLineEdit>(dlg, id); }
    static void Click(CExpandDlg& dlg, int id) { Control<QPushButton>(dlg, id)->click(); }
};

TEST_F(ExpandDialog, OpensWithTheHeadsLayoutAndUnitTableInEitherLanguage) {
    for (const bool english : {false, true}) {
        // The config is written to the head before each Open, so the dialog takes its language and
        // address 7 (0x77, shown as 119) from the head. Address 0 comes from the simulated
        // station's own config.
        auto config = head->Config();
        config.options = english ? headlink::ConfigRecord::ENGLISH : 0;
        config.EXPANDBOARDADDRESS[7] = 0x77;
        head->SetConfig(config);
        const auto dlg = Open();
        EXPECT_EQ(dlg->windowTitle(), english ? "Expand board setting" : "扩展板参数设定");
        EXPECT_EQ(Edit(*dlg, Id::IDC_BOARD_COUNT)->text(), "1");
        EXPECT_EQ(Edit(*dlg, CExpandDlg::kAddressIds[0])->text(), "112");
        EXPECT_EQ(Edit(*dlg, CExpandDlg::kAddressIds[7])->text(), "119");
        EXPECT_EQ(Edit(*dlg, Id::IDC_ROWS)->text(), "2");
        EXPECT_EQ(Edit(*dlg, Id::IDC_COLS)->text(), "3");
        CEditListCtrl& list = dlg->MappingList();
        ASSERT_EQ(list.columnCount(), 6);
        EXPECT_EQ(list.horizontalHeaderItem(5)->text(), "ChNum");
        EXPECT_EQ(list.columnWidth(5), 60);
        // The six units of a 2 × 3 grid in row-major order. Num and Port count 0..5, Row and Col
        // follow the grid, Index is 0, and ChNum is the head's 40.
        EXPECT_EQ(Rows(list), (std::vector<Row>{{0, 0, 0, 0, 0, 40}, {1, 0, 1, 0, 1, 40}, {2, 0, 2, 0, 2, 40},
                                                {3, 1, 0, 0, 3, 40}, {4, 1, 1, 0, 4, 40}, {5, 1, 2, 0, 5, 40}}));
    }
}

TEST_F(ExpandDialog, InitMappingFillsTheDefaultRowsAndLeavesTheHeadAlone) {
    const auto dlg = Open();
    for (int r = 0; r < 6; ++r) dlg->MappingList().SetCellText(r, 5, "9");
    Click(*dlg, Id::IDC_INIT_MAPPING);
    // ChNum becomes 32 in every row, replacing both the typed 9s and the head's 40. The only
    // traffic is the block read.
    EXPECT_EQ(Rows(dlg->MappingList()), (std::vector<Row>{{0, 0, 0, 0, 0, 32}, {1, 0, 1, 0, 1, 32}, {2, 0, 2, 0, 2, 32},
                                                          {3, 1, 0, 0, 3, 32}, {4, 1, 1, 0, 4, 32}, {5, 1, 2, 0, 5, 32}}));
    EXPECT_EQ(Sent(), std::vector<std::string>{"READ_BLOCK 249"});
}

TEST_F(ExpandDialog, SetLayoutRebuildsTheListAndWritesRowsAndColumns) {
    const auto dlg = Open();
    Edit(*dlg, Id::IDC_ROWS)->setText("3");
    Edit(*dlg, Id::IDC_COLS)->setText("4");
    Click(*dlg, Id::IDC_SET_LAYOUT);
    const std::vector<Row> rows = Rows(dlg->MappingList());
    ASSERT_EQ(rows.size(), 12u);
    // With a 3 × 4 layout, unit 7 sits at row 1, column 3. Units 8..11 are on row 2 with Index 1
    // and Port n − 8; for example, unit 9 gives {9, 2, 1, 1, 1, 40}.
    EXPECT_EQ(rows[7], (Row{7, 1, 3, 0, 7, 40}));
    for (int n = 8; n < 12; ++n) EXPECT_EQ(rows[static_cast<std::size_t>(n)], (Row{n, 2, n - 8, 1, n - 8, 40}));
    EXPECT_EQ(head->Config().EXPANDBOARDROW, 3);
    EXPECT_EQ(head->Config().EXPANDBOARDCOL, 4);

    // Rows 0: an empty list, EXPANDBOARDROW 0 on the head, and a mapping write of nothing.
    Edit(*dlg, Id::IDC_ROWS)->setText("0");
    // Zero rows gives an empty list and a head row count of 0. A later mapping write then sends
    // only the block read.
    Click(*dlg, Id::IDC_SET_LAYOUT);
    EXPECT_EQ(dlg->MappingList().rowCount(), 0);
    EXPECT_EQ(head->Config().EXPANDBOARDROW, 0);
    ClearTrace();
    Click(*dlg, Id::IDC_WRITE_MAPPING);
    EXPECT_EQ(Sent(), std::vector<std::string>{"READ_BLOCK 249"});

    // Click ReadLayout: the edits show the head's values again.
    Edit(*dlg, Id::IDC_COLS)->setText("8");
    Click(*dlg, Id::IDC_READ_LAYOUT);
    EXPECT_EQ(Edit(*dlg, Id::IDC_COLS)->text(), "4");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ExpandDialog, LayoutsTheStationCannotHoldAreRefusedBeforeAnythingIsWritten) {
    // Each layout is typed, then both Set layout and OK are pressed. Each press shows the refusal
    // once, so every round expects two identical messages, an unchanged list of six rows and no
    // traffic.
    const std::pair<const char*, const char*> layouts[] = {{"10", "1"}, {"8", "9"}, {"-1", "2"}, {"2", "265"}};
    for (const auto& [rows, cols] : layouts) {
        SCOPED_TRACE(std::string(rows) + " x " + cols);
        messages.shown.clear();
        const auto dlg = Open();
        Edit(*dlg, Id::IDC_ROWS)->setText(rows);
        Edit(*dlg, Id::IDC_COLS)->setText(cols);
        Click(*dlg, Id::IDC_SET_LAYOUT);
        Click(*dlg, Id::IDOK_BUTTON);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>(2, texts::kLayoutRefused.chinese));
        EXPECT_EQ(dlg->MappingList().rowCount(), 6);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(ExpandDialog, AnEditedCellIsWrittenWithItsLowBitsOnly) {
    const auto dlg = Open();
    CEditListCtrl& list = dlg->MappingList();
    // The cursor is moved onto the cell so that confirming with Return keeps its highlight; the
    // two clicks then open the editor.
    const QPoint col = list.visualRect(list.model()->index(4, CExpandDlg::COL_COL)).center();
    QCursor::setPos(list.viewport()->mapToGlobal(col));
    dialogtest::Click(list.viewport(), col);
    dialogtest::Click(list.viewport(), col);
    ASSERT_NE(list.Editor(), nullptr);
    // Only the low bits of the typed value are kept, so 17 reads back as COL 1.
    list.Editor()->setText("17");
    Key(list.Editor(), Qt::Key_Return);
    list.SetCellText(4, CExpandDlg::COL_CHNUM, "");  // an empty cell is read as 0
    Click(*dlg, Id::IDC_WRITE_MAPPING);

    const headlink::UnitTableEntry entry = headlink::UnitTableEntry::Decode(
        std::span<const std::uint8_t, 4>(head->Memory(4 * 4, 4).data(), 4));
    EXPECT_EQ(entry.COL, 1);
    EXPECT_EQ(entry.ROW, 1);
    EXPECT_EQ(entry.CHANNELNUMBER, 0);
    EXPECT_EQ(entry.CHANNEL, 4);
    // Every unit is a full read and a full write of the table, each after 20 ms under the lock.
    const auto sent = SentWithPauses();
    EXPECT_EQ(Only(sent, "WRITE_MEM 0000/64").size(), 6u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 12),
              (std::vector<std::string>{"READ_BLOCK 249", "P20", "READ_MEM 0000/64", "READ_MEM 0040/64",
                                        "READ_MEM 0080/64", "READ_MEM 00C0/64", "P20", "WRITE_MEM 0000/64",
                                        "P10", "WRITE_MEM 0040/64", "P10", "WRITE_MEM 0080/64"}));
    // An "(unlocked)" note would mean a 20 ms pause happened while the sequence lock was free.
    EXPECT_TRUE(Only(sent, "P20 (unlocked)").empty());
}

TEST_F(ExpandDialog, OkRewritesTheConfigBlockElevenTimesThenTheTablePerUnit) {
    const auto dlg = Open();
    // "-1" is stored as its low byte, 255.
    Edit(*dlg, CExpandDlg::kAddressIds[3])->setText("-1");
    Click(*dlg, Id::IDOK_BUTTON);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    const auto sent = Sent();
    EXPECT_EQ(Only(sent, "WRITE_BLOCK 249").size(), 11u);
    EXPECT_EQ(Only(sent, "WRITE_MEM 0000/64").size(), 6u);
    EXPECT_EQ(head->Config().EXPANDBOARDADDRESS[3], 255);
    EXPECT_EQ(head->Block(headlink::BLOCK_CONFIG)[63], 0xA5);  // the block's tail is carried
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ExpandDialog, AFailedExchangeIsReportedAndTheDialogStaysOpen) {
    const auto dlg = Open();
    // The head is unplugged after Open, so only OK's exchange fails.
    bus->Unplug(headId);
    Click(*dlg, Id::IDOK_BUTTON);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{texts::kHeadWriteFailed.chinese});
}

TEST_F(ExpandDialog, OkWritesNothingThatWasNeitherReadNorSet) {
    // The head did not answer while the dialog opened: its edits and list are not the head's.
    head->SetSilent(true);
    auto dlg = Open();
    head->SetSilent(false);
    messages.shown.clear();
    Click(*dlg, Id::IDOK_BUTTON);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{texts::kExpandNotRead.chinese});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(Sent().empty());

    // Three rows typed over a list of two: units 6..8 were never set.
    dlg = Open();
    messages.shown.clear();
    Edit(*dlg, Id::IDC_ROWS)->setText("3");
    Click(*dlg, Id::IDOK_BUTTON);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{texts::kMappingIncomplete.chinese});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(Sent().empty());
    // "设置" fills the list for the new size; then OK writes every unit.
    Click(*dlg, Id::IDC_SET_LAYOUT);
    ClearTrace();
    Click(*dlg, Id::IDOK_BUTTON);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // Set layout rebuilds the list for 3 × 3, so OK writes 9 units. The messages were not cleared,
    // so still holding only the earlier one shows OK added none.
    EXPECT_EQ(Only(Sent(), "WRITE_MEM 0000/64").size(), 9u);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{texts::kMappingIncomplete.chinese});
}

TEST_F(ExpandDialog, ARefreshShowsTheHeadAgainAndDropsUnsavedEdits) {
    const auto dlg = Open();
    Edit(*dlg, Id::IDC_BOARD_COUNT)->setText("5");
    dlg->MappingList().SetCellText(2, CExpandDlg::COL_PORT, "7");
    auto config = head->Config();
    // With two columns the grid is 2 × 2, giving four rows, and row 2's port returns to the
    // default "2".
    config.EXPANDBOARDCOL = 2;  // what a bring-up meanwhile found
    head->SetConfig(config);
    dlg->RefreshFromHead();
    EXPECT_EQ(Edit(*dlg, Id::IDC_BOARD_COUNT)->text(), "1");
    EXPECT_EQ(dlg->MappingList().rowCount(), 4);
    EXPECT_EQ(dlg->MappingList().CellText(2, CExpandDlg::COL_PORT), "2");
    EXPECT_EQ(dlg->MappingList().columnCount(), 6);
}

TEST_F(ExpandDialog, AHeadLayoutBeyondTheTableShowsAndWritesSixtyFourUnitsAtMost) {
    auto config = head->Config();
    // 15 × 15 would be 225 units, but the list and the write both stop at 64.
    config.EXPANDBOARDROW = 15;
    config.EXPANDBOARDCOL = 15;
    head->SetConfig(config);
    const auto dlg = Open();
    EXPECT_EQ(dlg->MappingList().rowCount(), 64);
    Click(*dlg, Id::IDC_WRITE_MAPPING);
    EXPECT_EQ(Only(Sent(), "WRITE_MEM 0000/64").size(), 64u);
}

// A station UI that answers only what the measurement asks.
struct QuietUi : engine::NullStationUi {
    // Reports whether a dialog has registered itself, and forwards refresh requests to it.
    bool ExpandDialogOpen() override { return open != nullptr; }
    void RefreshExpandDialog() override {
        if (open) open->RefreshFromHead();
    }
    CExpandDlg* open = nullptr;
};

TEST_F(ExpandDialog, WhileItIsOpenTheMeasurementFilesNoReadings) {
    QuietUi ui;
    engine::StationEngine engine(link, station, ui);
    station.Locked([](engine::StationData& d) { d.SetGrid(2, 3); });
    auto reading = [&] { return station.Snapshot().records[2][1].readings[0]; };
    {
        // The dialog hands itself to the callback on construction and nullptr on destruction,
        // which the check after the block relies on.
        CExpandDlg dlg(link, messages, [&](CExpandDlg* open) { ui.open = open; });
        EXPECT_EQ(ui.open, &dlg);
        // While the dialog is open, a measurement cycle leaves record [2][1] at 0.
        engine.RunCycle();
        EXPECT_EQ(reading(), 0);
        dlg.MappingList().SetCellText(0, CExpandDlg::COL_CHNUM, "3");
        ui.RefreshExpandDialog();
        // The refresh reloads the head's 40 and drops the typed 3.
        EXPECT_EQ(dlg.MappingList().CellText(0, CExpandDlg::COL_CHNUM), "40");
    }
    EXPECT_EQ(ui.open, nullptr);
    // Once the dialog is closed, a cycle files a nonzero reading.
    engine.RunCycle();
    EXPECT_GT(reading(), 0);
}

}  // namespace
