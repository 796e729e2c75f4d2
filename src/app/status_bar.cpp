/*
 * Paints the status bar by hand. It fills the whole bar with the button-face colour, then draws
 * each of three panes with its own filled or hatched background and left- or right-aligned text.
 * The panes are laid out left to right from fixed widths. SetPane stores a style and schedules a
 * repaint. The progress bar is a child widget laid over panes 0 and 1, placed again on every
 * resize while it is shown.
 */
#include "app/status_bar.h"

#include <QFontMetrics>
#include <QPainter>

namespace app {
namespace {

// ColourValue keeps red in its low byte, green in the next and blue in the third, so 0x0000FF is
// pure red.
QColor ToQColor(headlink::ColourValue c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

QFont CStatusBarEx::StatusFont() {
    // A font height of 20 means the whole character cell (ascent and descent), which is what
    // QFontMetrics::height() measures: the largest pixel size whose cell is 20 at most.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setWeight(QFont::Normal);
    // The loop tries sizes from kFontHeight downward; if none fits, the font is left at pixel size
    // 2, the last one tried.
    for (int size = kFontHeight; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= kFontHeight) break;
    }
    return font;
}

CStatusBarEx::CStatusBarEx(QWidget* parent) : QWidget(parent), progress_(new QProgressBar(this)) {
    setFixedHeight(kHeight);
    for (auto& p : panes_) p.background = engine::kButtonFace;
    progress_->setRange(0, 100);
    progress_->setValue(50);
    progress_->setTextVisible(false);
    progress_->hide();
    setFont(StatusFont());
}

QRect CStatusBarEx::PaneRect(int pane) const {
    int left = 0;
    // Each pane is followed by a 2-pixel gap: pane 1 starts at 92 and pane 2 at 92 + 352 = 444.
    for (int i = 0; i < pane; ++i) left += kPaneWidths[i] + 2;
    // Pane 2 takes the rest of the bar's width, but never less than its own 200 pixels.
    const int width = pane == 2 ? std::max(kPaneWidths[2], this->width() - left) : kPaneWidths[pane];
    // With kHeight 22 each pane spans y 2 to 20, 19 pixels high.
    return QRect(left, 2, width, height() - 3);
}

void CStatusBarEx::SetPane(int pane, const engine::PaneStyle& style) {
    // Out-of-range panes are ignored here, and Pane() returns a default style for them.
    if (pane < 0 || pane > 2) return;
    panes_[pane] = style;
    update();
}

engine::PaneStyle CStatusBarEx::Pane(int pane) const {
    return pane >= 0 && pane <= 2 ? panes_[pane] : engine::PaneStyle{};
}

void CStatusBarEx::ShowProgress() {
    if (progressShown_) return;
    progressShown_ = true;
    PlaceProgress();
    progress_->show();
    // repaint() draws at once, where update() would wait for the event loop.
    repaint();
}

void CStatusBarEx::HideProgress() {
    progressShown_ = false;
    progress_->hide();
}

void CStatusBarEx::PlaceProgress() {
    const QRect p0 = PaneRect(0), p1 = PaneRect(1);
    // With the default widths the bar runs from x 2 for 440 pixels, across pane 0 and nearly all
    // of pane 1, and is 18 pixels high (20 - 4 + 2).
    progress_->setGeometry(p0.left() + 2, p0.top(), (p0.width() + p1.width()) - p0.left(),
                           p0.bottom() - 2 * p0.top() + 2);
}

void CStatusBarEx::resizeEvent(QResizeEvent*) {
    if (progressShown_) PlaceProgress();
}

void CStatusBarEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(engine::kButtonFace));
    for (int i = 0; i < 3; ++i) {
        const engine::PaneStyle& s = panes_[i];
        const QRect r = PaneRect(i);
        // Any other mode leaves only the bar's base fill behind the text.
        if (s.mode == engine::PaneBackground::Filled) {
            p.fillRect(r, ToQColor(s.background));
        } else if (s.mode == engine::PaneBackground::Hatched) {
            p.setPen(QColor(155, 155, 155));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.fillRect(r.adjusted(1, 1, -1, -1), QBrush(QColor(155, 155, 155), Qt::DiagCrossPattern));
        }
        p.setPen(ToQColor(s.textColour));
        const QString text = QString::fromUtf8(s.text);
        // Text with any other alignment is not drawn.
        if (s.align == engine::PaneAlign::Left)
            p.drawText(r.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        else if (s.align == engine::PaneAlign::Right)
            p.drawText(r.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

}  // namespace app
