#pragma once
// The main window's three-pane status bar: owner-drawn panes (fill, hatch, colours,
// alignment) and a progress bar laid over panes 0 and 1 while it is shown.
#include <QProgressBar>
#include <QWidget>
#include <array>

#include "engine/station_ui.h"

namespace app {

class CStatusBarEx : public QWidget {
public:
    static constexpr int kHeight = 22;
    static constexpr std::array<int, 3> kPaneWidths = {90, 350, 200};  // pane 2 stretches
    static constexpr int kFontHeight = 20;  // character cell of the panes' text, in pixels

    // The panes' font: normal weight, a character cell of kFontHeight pixels.
    static QFont StatusFont();

    explicit CStatusBarEx(QWidget* parent = nullptr);

    void SetPane(int pane, const engine::PaneStyle& style);
    engine::PaneStyle Pane(int pane) const;
    // The rectangle of a pane in the bar's coordinates.
    QRect PaneRect(int pane) const;

    void ShowProgress();
    void HideProgress();
    bool ProgressShown() const { return progressShown_; }
    QProgressBar* Progress() { return progress_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void PlaceProgress();

    std::array<engine::PaneStyle, 3> panes_{};
    QProgressBar* progress_;
    bool progressShown_ = false;
};

}  // namespace app
