// The words the MES hand-off puts over the cells it holds or refused.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "app/mes_station.h"
#include "app/mes_texts.h"
#include "display/bar_geometry.h"

namespace app {
namespace {

// The largest bold font (pixel size) whose text fits w x h.
QFont Fitted(const QString& text, int w, int h, int largest) {
    // Starts at the smaller of h - 2 (never below 6) and `largest`, then steps down one pixel at a
    // time until both the text's width and the line height fit. For example, h = 30 with largest
    // 60 tries 28, then 27, and so on. If nothing fits, it returns 6 px even when the text is
    // still wider than w.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    for (int size = std::min(std::max(h - 2, 6), largest); size >= 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics m(font);
        if (m.horizontalAdvance(text) <= w && m.height() <= h) return font;
    }
    font.setPixelSize(6);
    return font;
}

}  // namespace

// Paints every cell of the layout, but only the four gate states below get a word. All other
// states skip the cell. Save and restore hand the caller back its own pen and font.
void MesStation::PaintCells(QPainter& painter, const display::FrameLayout& layout, bool english) const {
    painter.save();
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) {
            const mes::CheckInGate::Cell& cell = gate_.At(col, row);
            QString word;
            QColor fill;
            switch (cell.state) {
                case mes::CellState::Checking: word = mes_texts::kChecking(english); fill = QColor(230, 160, 0, 225); break;
                case mes::CellState::Rejected: word = mes_texts::kRejected(english); fill = QColor(200, 0, 0, 235); break;
                case mes::CellState::AwayBlocked: word = mes_texts::kAway(english); fill = QColor(110, 110, 110, 235); break;
                case mes::CellState::AwayMarked: word = mes_texts::kNotCheckedIn(english); fill = QColor(110, 110, 110, 200); break;
                default: continue;
            }
            // The box sits one pixel inside the cell on each side. Cells narrower or shorter than
            // 8 px get no words.
            const int left = display::Trunc(layout.CellX(col)) + 1, right = display::Trunc(layout.CellX(col + 1)) - 1;
            const int top = display::Trunc(layout.CellY(row)), bottom = display::Trunc(layout.CellY(row + 1));
            const int h = bottom - top;
            if (right - left < 8 || h < 8) continue;
            // A marked part is tested as usual: its note stays small, under the serial's band.
            const bool small = cell.state == mes::CellState::AwayMarked;
            const QString detail = cell.state == mes::CellState::Rejected      ? cell.message
                                   : cell.state == mes::CellState::AwayBlocked ? mes_texts::Why(cell.message, english)
                                                                               : QString();
            // Worked example with h = 120: a normal box takes the middle third, starting at top +
            // 40 and 40 px high. A marked box starts at top + min(40, 40) + 1 = top + 41 and is
            // max(12, 12) = 12 px high.
            const int boxTop = small ? top + std::min(h / 3, 40) + 1 : top + h / 3;
            const int boxHeight = small ? std::max(h / 10, 12) : h / 3;
            const QRect box(left, boxTop, right - left, boxHeight);
            painter.fillRect(box, fill);
            painter.setPen(Qt::white);
            // With a detail, the word gets three fifths of the box: a 40 px box gives 24 px to the
            // word and 16 px to the detail.
            const int wordHeight = detail.isEmpty() ? box.height() : box.height() * 3 / 5;
            const QRect wordBox(box.left(), box.top(), box.width(), wordHeight);
            painter.setFont(Fitted(word, box.width() - 8, wordHeight, 60));
            painter.drawText(wordBox, Qt::AlignCenter, word);
            if (!detail.isEmpty()) {
                const QRect detailBox(box.left() + 4, box.top() + wordHeight, box.width() - 8, box.height() - wordHeight);
                QFont font(QStringLiteral("Liberation Sans"));
                // The detail font is half the detail height, kept within 8 to 18 px, so a 16 px
                // detail area gets 8 px text.
                font.setPixelSize(std::clamp(detailBox.height() / 2, 8, 18));
                painter.setFont(font);
                // The detail is elided at twice the box width, so word wrapping leaves it at
                // roughly two lines.
                const QString shown = QFontMetrics(font).elidedText(detail, Qt::ElideRight, detailBox.width() * 2);
                painter.drawText(detailBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
            }
        }
    painter.restore();
}

}  // namespace app
