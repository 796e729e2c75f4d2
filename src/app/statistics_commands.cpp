// The channel statistics commands: one statistics window per command for the selected unit, and
// the failure Pareto over the test records.
#include <QDateTime>

#include "app/main_window.h"
#include "app/record_keeper.h"
#include "records/local_database.h"
#include "records/record_queries.h"
#include "stats/failure_pareto.h"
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

namespace {

// The failure reasons and failed parts of a time range from this station's records file, counted
// as station-records pareto counts them (records not confirmed left out). The writer thread
// keeps writing it meanwhile: the write-ahead journal lets a reader in beside it.
stats::FailureSource RecordsFailureSource(const QString& databasePath) {
    return [databasePath](std::int64_t fromMs, std::int64_t toMs) {
        stats::FailureSet set;
        records::LocalDatabase db;
        if (!db.Open(databasePath, false).ok) return set;
        QString error;
        const records::TimeRange range = records::TimeRange::Between(fromMs, toMs);
        set.rows = stats::FailureRowsFrom(records::FailureReasonsIn(db.Db(), range, &error));
        set.failedParts = int(records::CountFailedParts(db.Db(), range, QString(), &error));
        return set;
    };
}

}  // namespace

void CVareredaduzudEvavDlgDlg::OpenPareto() {
    if (!failureSource_) failureSource_ = RecordsFailureSource(records_->Settings().databasePath);
    auto* view = new stats::ParetoView(failureSource_, English(), this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    // At first the production day so far, as "Today" counts in the records' details.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    view->ShowRange(records::ProductionDayStartMs(records::ShiftDayOf(now).day), now + 1);
    view->show();
}

}  // namespace app
