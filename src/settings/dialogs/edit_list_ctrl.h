#pragma once
// A report list whose single cells are edited in place: the first click on a cell highlights
// it, a second click on the same cell opens an edit box over it; Enter or clicking elsewhere
// stores the text, Escape discards it.
#include <QLineEdit>
#include <QTableWidget>
#include <functional>

namespace settings::dialogs {

// The edit box over the cell being edited; it keeps its left edge at the cell, wherever the
// list would move it.
class CItemEdit : public QLineEdit {
public:
    explicit CItemEdit(QWidget* parent);
    void SetForcedLeft(int x) { forcedLeft_ = x; }
    int ForcedLeft() const { return forcedLeft_; }
    // Called once when editing ends: true for Enter or focus loss, false for Escape.
    std::function<void(bool confirmed)> onEnd;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void End(bool confirmed);
    int forcedLeft_ = 0;
};

class CEditListCtrl : public QTableWidget {
public:
    explicit CEditListCtrl(QWidget* parent = nullptr);
    ~CEditListCtrl() override;

    // The current cell (-1, -1 when there is none) and whether it is highlighted.
    int CurrentRow() const { return currentRow_; }
    int CurrentColumn() const { return currentColumn_; }
    bool CellSelected() const { return cellSelected_; }
    bool ButtonPressed() const { return buttonPressed_; }
    // The open edit box, or nullptr.
    CItemEdit* Editor() const { return editor_; }

    // Cell text ("" for a cell without an item) and a setter that creates the item.
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    // Closes an open edit box without storing its text.
    void CancelEdit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Arrow keys choose the cell, F2 or Enter edits it (Enter in the box stores, Esc drops).
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class EditListDelegate;
    void BeginEdit();
    void EndEdit(bool confirmed);
    void DropCurrentCell();
    bool PointerInside() const;

    int currentRow_ = -1;
    int currentColumn_ = -1;
    bool cellSelected_ = false;
    bool buttonPressed_ = false;
    CItemEdit* editor_ = nullptr;
};

}  // namespace settings::dialogs
