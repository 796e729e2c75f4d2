/*
 * Places and paints the grid's row and column tags and the frame around the keyboard-selected
 * slot, all with QPainter. RowLabel and ColumnLabel compute the tag rectangles from the layout,
 * and PaintGridLabels fills and letters exactly those rectangles, so callers get the same
 * rectangles that are painted. Every tag path goes through Numbered, and both painters save and
 * restore the painter state they change.
 */
#include "display/grid_labels.h"

#include <QFont>
#include <QPainter>
#include <QString>
#include <algorithm>

namespace display {
namespace {

constexpr int kTagHeight = 18;
constexpr int kTagWidth = 30;

// Tags appear only when there is more than one unit and a cell leaves 4 pixels around a tag, which
// means cells at least 34 wide and 22 tall.
bool Numbered(const FrameLayout& layout) {
    return layout.rows * layout.cols > 1 && layout.cellW >= kTagWidth + 4 && layout.cellH >= kTagHeight + 4;
}

QRect ToQRect(const Rect& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

Rect RowLabel(const FrameLayout& layout, int row) {
    if (!Numbered(layout) || row < 0 || row >= layout.rows) return {};
    // Centres the 18-pixel tag on the row's middle, 9 pixels above and below it, 1 pixel in from
    // the left edge.
    const int top = Trunc(layout.CellY(row) + layout.cellH / 2) - kTagHeight / 2;
    return {1, top, 1 + kTagWidth, top + kTagHeight};
}

Rect ColumnLabel(const FrameLayout& layout, int col) {
    if (!Numbered(layout) || col < 0 || col >= layout.cols) return {};
    // One pixel left of where the next column starts, so the 30-pixel tag stays inside this
    // column.
    const int right = Trunc(layout.CellX(col + 1)) - 1;
    return {right - kTagWidth, 1, right, 1 + kTagHeight};
}

void PaintGridLabels(QPainter& painter, const FrameLayout& layout) {
    if (!Numbered(layout)) return;
    painter.save();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(kTagHeight - 4);
    font.setBold(true);
    painter.setFont(font);
    auto tag = [&](const Rect& r, const QString& text) {
        painter.fillRect(ToQRect(r), QColor(60, 60, 70));
        painter.setPen(Qt::white);
        painter.drawText(ToQRect(r), Qt::AlignCenter, text);
    };
    for (int row = 0; row < layout.rows; ++row) tag(RowLabel(layout, row), QStringLiteral("R%1").arg(row));
    for (int col = 0; col < layout.cols; ++col) tag(ColumnLabel(layout, col), QStringLiteral("C%1").arg(col));
    painter.restore();
}

void PaintSlotFrame(QPainter& painter, const FrameLayout& layout, int row, int col, int slot, int slotCount) {
    if (slotCount <= 0 || row < 0 || col < 0 || row >= layout.rows || col >= layout.cols) return;
    // Slots split the cell width evenly: a cell at a whole x with cellW 100 in 4 slots gives w 25,
    // and slot 1 runs from x + 26 to x + 50.
    const double w = layout.cellW / slotCount;
    const int left = Trunc(layout.CellX(col) + slot * w) + 1;
    const int right = Trunc(layout.CellX(col) + (slot + 1) * w);
    const int top = Trunc(layout.CellY(row)) + 2, bottom = Trunc(layout.CellY(row + 1)) - 1;
    painter.save();
    painter.setPen(QPen(QColor(0, 90, 200), 2));
    // At least 1 pixel each way, so a slot narrower than its pen still gets a visible frame.
    painter.drawRect(QRect(left, top, std::max(right - left - 1, 1), std::max(bottom - top - 1, 1)));
    painter.restore();
}

}  // namespace display
