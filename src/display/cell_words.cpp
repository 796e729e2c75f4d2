#include "display/cell_words.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>

namespace display {
namespace {

constexpr int kMaxBand = 64;

// The largest bold font (pixel size) in which every line fits w x h.
QFont Fitted(const QStringList& lines, int w, int h) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    const int count = std::max<int>(static_cast<int>(lines.size()), 1);
    for (int size = std::max(h / count - 2, 6); size >= 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics m(font);
        bool fits = m.height() * count <= h;
        for (const QString& line : lines) fits = fits && m.horizontalAdvance(line) <= w;
        if (fits) return font;
    }
    font.setPixelSize(6);
    return font;
}

}  // namespace

bool CellWords::Empty() const {
    for (const auto& column : cells)
        for (const CellWord& w : column)
            if (!w.text.isEmpty()) return false;
    return true;
}

Rect WordBand(const FrameLayout& layout, int row, int col) {
    const int left = Trunc(layout.CellX(col)) + 1, right = Trunc(layout.CellX(col + 1));
    const int top = Trunc(layout.CellY(row)), bottom = Trunc(layout.CellY(row + 1));
    // A third of the cell, at most kMaxBand: legible from the seat, most bars still in view.
    const int height = std::min((bottom - top) / 3, kMaxBand);
    const int upper = top + (bottom - top - height) / 2;
    return {left, upper, right, upper + height};
}

void PaintCellWords(QPainter& painter, const FrameLayout& layout, const CellWords& words) {
    painter.save();
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) {
            const CellWord& word = words.cells[col][row];
            const Rect band = WordBand(layout, row, col);
            if (word.text.isEmpty() || band.Empty()) continue;
            const QRect r(band.left, band.top, band.right - band.left, band.bottom - band.top);
            painter.fillRect(r, word.fill);
            // White on dark bands, black on light ones (by the fill's luminance).
            painter.setPen(word.fill.lightnessF() < 0.6 ? Qt::white : Qt::black);
            const QStringList lines = word.text.split(QLatin1Char('\n'));
            painter.setFont(Fitted(lines, r.width() - 8, r.height() - 4));
            painter.drawText(r, Qt::AlignCenter, word.text);
        }
    painter.restore();
}

}  // namespace display
