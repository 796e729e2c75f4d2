// The dialogs from the keyboard alone: Tab leaves every list, and the in-place edited list is
// edited with F2 and Enter.
#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include "dialog_fixture.h"
#include "settings/dialogs/dialog_support.h"
#include "settings/dialogs/edit_list_ctrl.h"
#include "settings/dialogs/setting_dlg.h"

namespace {

using namespace dialogtest;
using settings::dialogs::CEditListCtrl;
using settings::dialogs::CSettingDlg;

// Whether the focus is on `list` or inside it.
bool FocusIn(QWidget* list) {
    QWidget* focus = QApplication::focusWidget();
    // Either the list itself has focus or one of its children does, such as its viewport or an
    // editor. With no focus widget the result is false.
    return focus && (focus == list || list->isAncestorOf(focus));
}

struct DialogKeys : ::testing::Test, HeadRig {
    // A 2 × 2 station with 3 channels per unit, and the station grid set to match.
    DialogKeys() : HeadRig(headsim::SimHead::MakeStation(2, 2, 3)) {
        station.Locked([](engine::StationData& d) { d.SetGrid(2, 2); });
    }
};

TEST_F(DialogKeys, TabLeavesTheSettingDialogsLists) {
    CSettingDlg dlg(link, station, messages, "ZENTARIOV2.1", 1, 0);
    dlg.show();
    dlg.activateWindow();
    // Key clicks reach the focus widget only when the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    for (int id : {CSettingDlg::IDC_SAMPLES, CSettingDlg::IDC_BASELINE_ROW}) {
        auto* list = settings::dialogs::Control<QTableWidget>(dlg, id);
        ASSERT_NE(list, nullptr) << id;
        list->setFocus();
        ASSERT_TRUE(FocusIn(list)) << id;
        // The key goes to the current focus widget, which may be a child of the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(FocusIn(list)) << id << ": Tab stays inside the list";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_TRUE(FocusIn(list)) << id << ": Shift+Tab comes back";
    }
}

TEST(EditListKeys, ArrowsChooseF2EditsEnterStoresAndTabLeaves) {
    QWidget window;
    // The window owns both widgets and deletes them. They are created in this order, so `after`
    // follows the list in the focus chain.
    auto* list = new CEditListCtrl(&window);
    auto* after = new QTableWidget(&window);  // the next control in the focus chain
    list->setColumnCount(3);
    list->setRowCount(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) list->SetCellText(r, c, QString::number(r * 10 + c));
    list->setGeometry(0, 0, 300, 120);
    after->setGeometry(0, 130, 300, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    list->setCurrentCell(0, 0);
    // Starting from (0, 0), Down and then Right lead to (1, 1).
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->CurrentRow(), 1);
    EXPECT_EQ(list->CurrentColumn(), 1);
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_NE(list->Editor(), nullptr);
    QTest::keyClicks(list->Editor(), "77");
    QTest::keyClick(list->Editor(), Qt::Key_Return);
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(list->CellText(1, 1), "77");
    EXPECT_TRUE(FocusIn(list)) << "the closed box gives the focus back to its list";
    QTest::keyClick(list, Qt::Key_Return);  // Enter edits as well; Esc drops the edit
    ASSERT_NE(list->Editor(), nullptr);
    QTest::keyClicks(list->Editor(), "5");
    QTest::keyClick(list->Editor(), Qt::Key_Escape);
    // After Escape the cell still holds the "77" stored earlier.
    EXPECT_EQ(list->CellText(1, 1), "77");
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(FocusIn(after));
}

}  // namespace
