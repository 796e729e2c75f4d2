/*
 * Paints the barcode-scan marks over a laid-out grid of cells with QPainter. SerialBand gives each
 * cell's top strip, and PaintScanMarks walks every row and column: it writes the serial (or the
 * next-scan word) in that strip, frames the next position and covers recorded cells with a
 * translucent green cue. Fitted picks each text's font size, and the painter's state is saved and
 * restored around the whole pass.
 */
#include "display/scan_marks.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace display {
namespace {

constexpr int kMaxBand = 40;
const QColor kBandFill(255, 255, 255, 235);
const QColor kBandText(20, 20, 20);
const QColor kNextFrame(0, 90, 200);
const QColor kRecordedFill(0, 150, 60, 170);

// The largest font (pixel size) whose text fits w x h.
QFont Fitted(const QString& text, int w, int h) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    // Tries sizes from four pixels under the height down to 6 (h = 30 tries 26, 25, ...) and stops
    // at the first whose advance and line height both fit; below that, 6 is returned even if it
    // does not fit.
    for (int size = std::max(h - 4, 6); size >= 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics m(font);
        if (m.horizontalAdvance(text) <= w && m.height() <= h) return font;
    }
    font.setPixelSize(6);
    return font;
}

QRect ToQRect(const Rect& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

bool ScanMarks::Empty() const {
    if (nextRow >= 0 && nextCol >= 0) return false;
    if (recorded.any()) return false;
    for (const auto& column : serials)
        for (const QString& s : column)
            if (!s.isEmpty()) return false;
    return true;
}

Rect SerialBand(const FrameLayout& layout, int row, int col) {
    const int left = Trunc(layout.CellX(col)) + 1, top = Trunc(layout.CellY(row)) + 1;
    const int right = Trunc(layout.CellX(col + 1));
    // A cellH of 90 gives 30, and 150 gives 50, capped to 40; a negative result becomes 0, leaving
    // the band empty.
    const int height = std::min(Trunc(layout.cellH / 3), kMaxBand);
    return {left, top, right, top + std::max(height, 0)};
}

void PaintScanMarks(QPainter& painter, const FrameLayout& layout, const ScanMarks& marks) {
    painter.save();
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) {
            const Rect band = SerialBand(layout, row, col);
            // An empty band also skips the recorded cue, whose rectangle starts at the band.
            if (band.Empty()) continue;
            const QString& serial = marks.serials[col][row];
            const bool next = row == marks.nextRow && col == marks.nextCol;
            const QRect r = ToQRect(band);
            if (!serial.isEmpty() || next) {
                const QString text = serial.isEmpty() ? marks.nextWord : serial;
                painter.fillRect(r, kBandFill);
                painter.setPen(kBandText);
                painter.setFont(Fitted(text, r.width() - 8, r.height()));
                painter.drawText(r, Qt::AlignCenter, text);
            }
            if (next) {
                painter.setPen(QPen(kNextFrame, 3));
                painter.drawRect(r.adjusted(1, 1, -2, -2));
            }
            if (marks.recorded.test(ScanMarks::Index(col, row))) {
                const QRect cell(band.left, band.top, band.right - band.left,
                                 Trunc(layout.CellY(row + 1)) - band.top);
                painter.fillRect(cell, kRecordedFill);
                painter.setPen(Qt::white);
                painter.setFont(Fitted(marks.recordedWord, cell.width() - 8, std::min(cell.height() / 3, 60)));
                painter.drawText(cell, Qt::AlignCenter, marks.recordedWord);
            }
        }
    painter.restore();
}

}  // namespace display
