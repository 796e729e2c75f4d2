/*
 * Implements in-place editing of single cells in a QTableWidget. CEditListCtrl keeps its own
 * current cell apart from Qt's selection: a first click or an arrow key marks a cell, and a second
 * click on it, F2 or Enter opens a CItemEdit over it. The edit box reports its end once through
 * onEnd, which calls EndEdit to store or drop the text and delete the box later; CancelEdit closes
 * it without storing. EditListDelegate paints every cell, reading the list's state to draw the
 * highlight box and dotted frame on the current cell only.
 */
#include "settings/dialogs/edit_list_ctrl.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace settings::dialogs {

// --- CItemEdit ---

CItemEdit::CItemEdit(QWidget* parent) : QLineEdit(parent) { setFrame(true); }

// Moving onEnd out and clearing it before the call makes a second End, for example the focus-out
// that hiding the box causes, return at once.
void CItemEdit::End(bool confirmed) {
    if (!onEnd) return;
    auto end = std::move(onEnd);  // once only: hiding the box moves the focus again
    onEnd = nullptr;
    end(confirmed);
}

// Enter and Escape end the edit instead of reaching QLineEdit, so Enter never triggers a default
// button in the dialog.
void CItemEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return End(true);
        case Qt::Key_Escape: return End(false);
        default: QLineEdit::keyPressEvent(event);
    }
}

void CItemEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Losing focus counts as confirming, so clicking anywhere else stores the typed text.
    End(true);
}

void CItemEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    // Only the left edge is forced back; a move that changes only y, as vertical scrolling of the
    // viewport does, is kept, while horizontal shifts are undone.
    if (x() != forcedLeft_) move(forcedLeft_, y());
}

// --- cell drawing ---

// Draws every cell itself: the row selection of the list is not shown, only the current cell's
// highlight box and focus rectangle.
class EditListDelegate : public QStyledItemDelegate {
public:
    explicit EditListDelegate(CEditListCtrl& list) : QStyledItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect label = option.rect;
        const QFontMetrics metrics(option.font);
        // An empty cell still gets a box 41 pixels wide, so a selected empty cell stays visible.
        const int textWidth = text.isEmpty() ? 41 : metrics.horizontalAdvance(text);
        // The box starts 4 pixels in and ends 10 pixels past the text, clipped to the cell; with
        // the cell's left edge at 100, its right edge at 154 and text 20 pixels wide, it spans 104
        // to 130.
        QRect box(QPoint(label.left() + 4, label.top()),
                  QPoint(std::min(label.left() + textWidth + 10, label.right()), label.bottom()));

        painter->save();
        painter->fillRect(label, option.palette.base());
        QColor textColour = option.palette.color(QPalette::Text);
        // The box is drawn only for the list's own current cell and only after a mouse press has
        // set ButtonPressed; Qt's row selection is never painted.
        if (list_.ButtonPressed() && index.row() == list_.CurrentRow() &&
            index.column() == list_.CurrentColumn()) {
            if (list_.CellSelected()) {
                painter->fillRect(box, option.palette.highlight());
                textColour = option.palette.color(QPalette::HighlightedText);
            }
            QPen dotted(option.palette.color(QPalette::Text), 1, Qt::DotLine);
            painter->setPen(dotted);
            painter->drawRect(box.adjusted(0, 0, -1, -1));
        }
        painter->setPen(textColour);
        // The text starts 6 pixels in and is cut with an ellipsis when it is wider than the cell.
        const QRect textRect = label.adjusted(6, 0, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

private:
    CEditListCtrl& list_;
};

// --- CEditListCtrl ---

CEditListCtrl::CEditListCtrl(QWidget* parent) : QTableWidget(parent) {
    // The delegate is parented to the list, so Qt deletes it together with the list.
    setItemDelegate(new EditListDelegate(*this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // editing starts from our clicks only
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setTabKeyNavigation(false);  // Tab leaves the list; arrows move inside it
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    // Row height is the font height plus 6 pixels of padding.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

CEditListCtrl::~CEditListCtrl() {
    // The edit box is a child of the viewport and may outlive this body; clearing onEnd stops its
    // focus-out from calling EndEdit on a list being destroyed.
    if (editor_) editor_->onEnd = nullptr;
}

QString CEditListCtrl::CellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void CEditListCtrl::SetCellText(int row, int column, const QString& text) {
    // Out-of-range cells are ignored rather than growing the table.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    if (QTableWidgetItem* cell = item(row, column))
        cell->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

void CEditListCtrl::mousePressEvent(QMouseEvent* event) {
    buttonPressed_ = true;
    // A click while a cell is edited stores it first, as the edit box losing its focus would.
    if (editor_) EndEdit(true);
    // event->position() is already in viewport coordinates, which indexAt expects.
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (hit.isValid()) {
        QTableWidget::mousePressEvent(event);
        // A click on the cell that is already highlighted is the second click, which opens the
        // edit box.
        if (cellSelected_ && hit.row() == currentRow_ && hit.column() == currentColumn_) {
            BeginEdit();
            return;
        }
        currentRow_ = hit.row();
        currentColumn_ = hit.column();
        cellSelected_ = true;
    } else {
        // A click outside any cell clears the highlight but leaves the current cell's coordinates.
        if (!editor_) cellSelected_ = false;
        QTableWidget::mousePressEvent(event);
    }
    viewport()->update();
}

void CEditListCtrl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With no rows or columns there is nothing to edit, and the key falls through to the
            // base class.
            if (rowCount() == 0 || columnCount() == 0) break;
            if (!cellSelected_) {
                const QModelIndex current = currentIndex();
                // With no current cell chosen, Qt's current index is used, or the first cell when
                // there is none.
                currentRow_ = current.isValid() ? current.row() : 0;
                currentColumn_ = current.isValid() ? current.column() : 0;
                cellSelected_ = true;
            }
            BeginEdit();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            // The base class moves Qt's current index first, and the list's own current cell then
            // follows it.
            QTableWidget::keyPressEvent(event);
            if (currentIndex().isValid()) {
                currentRow_ = currentIndex().row();
                currentColumn_ = currentIndex().column();
                cellSelected_ = true;
                viewport()->update();
            }
            return;
        default:
            break;
    }
    QTableWidget::keyPressEvent(event);
}

void CEditListCtrl::focusInEvent(QFocusEvent* event) {
    event->accept();  // the list's own focus handling would move its current item
}

void CEditListCtrl::focusOutEvent(QFocusEvent* event) {
    QTableWidget::focusOutEvent(event);
    QWidget* next = QApplication::focusWidget();
    // The cell is kept when focus goes to no widget (another application), into the edit box, or
    // stays under the pointer, as when a click inside the list takes it.
    if (!next || next == editor_ || PointerInside()) return;
    DropCurrentCell();
    viewport()->update();
}

void CEditListCtrl::BeginEdit() {
    // An invalid current cell, such as -1 after DropCurrentCell or a row removed since, opens no
    // edit box.
    if (currentRow_ < 0 || currentColumn_ < 0 || currentRow_ >= rowCount() ||
        currentColumn_ >= columnCount())
        return;
    const QRect cell = visualRect(model()->index(currentRow_, currentColumn_));
    editor_ = new CItemEdit(viewport());
    editor_->SetForcedLeft(cell.left() + 4);
    // The box starts 4 pixels into the cell, matching the highlight box, and is never narrower
    // than 8 pixels.
    editor_->setGeometry(cell.left() + 4, cell.top(), std::max(cell.width() - 4, 8), cell.height());
    editor_->setText(CellText(currentRow_, currentColumn_));
    editor_->onEnd = [this](bool confirmed) { EndEdit(confirmed); };
    editor_->show();
    editor_->setFocus();
    // Selecting all of the text lets typing replace the cell's value at once.
    editor_->selectAll();
}

void CEditListCtrl::EndEdit(bool confirmed) {
    CItemEdit* editor = editor_;
    if (!editor) return;
    // editor_ and onEnd are cleared before anything else, so the focus change and hide below
    // cannot re-enter EndEdit.
    editor_ = nullptr;
    editor->onEnd = nullptr;
    // The text is stored before the box is hidden, so the box's content is still its own.
    if (confirmed) SetCellText(currentRow_, currentColumn_, editor->text());
    if (editor->hasFocus()) setFocus();  // a box closed from the keyboard gives it back here
    editor->hide();
    // deleteLater is needed because EndEdit can run inside the box's own key or focus handler,
    // where deleting it at once would destroy the object still handling the event.
    editor->deleteLater();
    // Ending the edit by clicking outside the list, or with the pointer elsewhere, also forgets
    // the current cell.
    if (!PointerInside()) DropCurrentCell();
    viewport()->update();
}

void CEditListCtrl::CancelEdit() {
    // Unlike EndEdit, this neither stores the text nor returns focus nor forgets the current cell.
    if (!editor_) return;
    CItemEdit* editor = editor_;
    editor_ = nullptr;
    editor->onEnd = nullptr;
    editor->hide();
    editor->deleteLater();
    viewport()->update();
}

void CEditListCtrl::DropCurrentCell() {
    currentRow_ = -1;
    currentColumn_ = -1;
    cellSelected_ = false;
    buttonPressed_ = false;
}

// The global cursor position is mapped into the list's own coordinates before testing against its
// rectangle.
bool CEditListCtrl::PointerInside() const { return rect().contains(mapFromGlobal(QCursor::pos())); }

}  // namespace settings::dialogs
