// The channel statistics commands: one statistics window per command for the selected unit, and
// the failure Pareto over the test records.
#include <QDateTime>

#include "app/main_window.h"
#include "stats/statistics_feed.h"
#include "stats/statistics_window.h"

namespace app {

void CVareredaduzudEvavDlgDlg::OpenStatistics() {
    const auto [display, cols, rows] = state_.Locked([](const engine::StationData& d) {
        return std::tuple(d.display, d.GUICOL, d.GUIROW);
    });
    if (display.selectedCol >= cols || display.selectedRow >= rows) return;  // no station loaded
    if (!statsFeed_) statsFeed_ = std::make_unique<stats::StatisticsFeed>(state_, stats::LoadStatsPrefs());
    const stats::StatisticsWindowOptions options{files_, &messages_, English()};
    auto* window = new stats::StatisticsWindow(*statsFeed_, display.selectedCol, display.selectedRow,
                                               display.selectedRow * cols + display.selectedCol, options, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void CVareredaduzudEvavDlgDlg::OpenPareto() {
    auto* view = new stats::ParetoView(failureSource_, English(), this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    const auto now = QDateTime::currentDateTime();
    view->ShowRange(now.addDays(-1).toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
    view->show();
}

}  // namespace app
