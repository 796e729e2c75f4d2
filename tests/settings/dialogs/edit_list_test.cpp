// The list whose cells are edited in place: highlight, edit, store, discard, and its drawing.
#include "settings/dialogs/edit_list_ctrl.h"

#include <QCursor>
#include <QImage>

#include "dialog_fixture.h"

namespace {

using dialogtest::Click;
using dialogtest::Key;
using settings::dialogs::CEditListCtrl;

// A 3 × 3 list with cell text row × 10 + column, so row 1, column 2 holds "12". It is shown at 320
// × 200 with the pointer over its centre.
struct EditList : ::testing::Test {
    EditList() {
        list.setColumnCount(3);
        list.setRowCount(3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) list.SetCellText(r, c, QString::number(r * 10 + c));
        list.resize(320, 200);
        list.show();
        PointerInside(true);
    }
    QRect Cell(int row, int col) const { return list.visualRect(list.model()->index(row, col)); }
    // visualRect is in viewport coordinates, so the click goes to the viewport.
    void ClickCell(int row, int col) { Click(list.viewport(), Cell(row, col).center()); }
    void PointerInside(bool inside) {
        // The outside position is 50 px above and to the left of the list's top-left corner.
        QCursor::setPos(inside ? list.mapToGlobal(list.rect().center()) : list.mapToGlobal(QPoint(-50, -50)));
    }
    // The first click highlights the cell and the second opens the editor.
    void OpenEditor(int row, int col) {
        ClickCell(row, col);
        ClickCell(row, col);
        ASSERT_NE(list.Editor(), nullptr);
    }
    CEditListCtrl list;
};

TEST_F(EditList, FirstClickHighlightsASecondClickOnTheSameCellEditsIt) {
    ClickCell(0, 1);
    EXPECT_EQ(list.CurrentRow(), 0);
    EXPECT_EQ(list.CurrentColumn(), 1);
    EXPECT_TRUE(list.CellSelected());
    EXPECT_EQ(list.Editor(), nullptr);

    // Only the current cell is highlighted, not its row.
    const QImage image = list.viewport()->grab().toImage();
    const QRect cell = Cell(0, 1);
    // Colours are sampled just inside each cell's left edge at its vertical centre. The current
    // cell shows the highlight colour, while its neighbour in the same row keeps the base colour.
    EXPECT_EQ(image.pixelColor(cell.left() + 6, cell.center().y()), list.palette().color(QPalette::Highlight));
    const QRect neighbour = Cell(0, 2);
    EXPECT_EQ(image.pixelColor(neighbour.left() + 6, neighbour.center().y()), list.palette().color(QPalette::Base));

    ClickCell(1, 2);  // another row: the highlight moves, no editor
    EXPECT_EQ(list.CurrentRow(), 1);
    EXPECT_EQ(list.CurrentColumn(), 2);
    EXPECT_EQ(list.Editor(), nullptr);

    ClickCell(1, 2);
    ASSERT_NE(list.Editor(), nullptr);
    EXPECT_EQ(list.Editor()->text(), "12");
    EXPECT_EQ(list.Editor()->x(), Cell(1, 2).left() + 4);
    // After the editor is moved to x = 0, it is expected back at its cell, 4 px in from the cell's
    // left edge.
    list.Editor()->move(0, list.Editor()->y());  // the list cannot push it to the first column
    EXPECT_EQ(list.Editor()->x(), Cell(1, 2).left() + 4);
}

TEST_F(EditList, EnterOrClickingElsewhereStoresEscapeDiscards) {
    struct Case {
        const char* name;
        const char* typed;
        int key;  // 0: click another cell instead
        const char* stored;
    };
    // Return and Enter store what was typed, even when it is empty. Escape keeps "11". Clicking
    // cell (2, 0) stores the typed text.
    const Case cases[] = {
        {"enter", "17", Qt::Key_Return, "17"},
        {"escape", "17", Qt::Key_Escape, "11"},
        {"empty", "", Qt::Key_Enter, ""},
        {"click elsewhere", "5", 0, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset each round so that the Escape case compares against a known value.
        list.SetCellText(1, 1, "11");
        OpenEditor(1, 1);
        list.Editor()->setText(c.typed);
        if (c.key)
            Key(list.Editor(), c.key);
        else
            ClickCell(2, 0);
        EXPECT_EQ(list.Editor(), nullptr);
        EXPECT_EQ(list.CellText(1, 1), c.stored);
        QApplication::processEvents();  // the closed edit box goes away
    }
}

TEST_F(EditList, ConfirmingWithThePointerOutsideDropsTheHighlight) {
    // With the pointer inside, confirming keeps row 0 current and selected. With it outside, the
    // current row becomes -1 and nothing is selected.
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        OpenEditor(0, 0);
        PointerInside(inside);
        Key(list.Editor(), Qt::Key_Return);
        EXPECT_EQ(list.CurrentRow(), inside ? 0 : -1);
        EXPECT_EQ(list.CellSelected(), inside);
        PointerInside(true);
        ClickCell(2, 2);  // start the next round from another cell
    }
}

}  // namespace
