#pragma once
// The failure Pareto as a window: a time range (From included, To excluded), and per channel and
// per position a chart of the largest failure-reason counts (stacked by class, with the cumulative share) and the full table.
// The rows come from a source the opener gives (the test records' failure query).
#include <QWidget>
#include <functional>
#include <vector>

#include "stats/failure_pareto.h"

class QChartView;
class QDateTimeEdit;
class QLabel;
class QTableWidget;

namespace stats {

// Failure rows with their time in [fromMs, toMs), and how many parts ended FAIL there (-1: not
// known).
struct FailureSet {
    FailureSet(std::vector<FailureRow> r = {}, int failed = -1) : rows(std::move(r)), failedParts(failed) {}
    std::vector<FailureRow> rows;
    int failedParts = -1;
};
using FailureSource = std::function<FailureSet(std::int64_t fromMs, std::int64_t toMs)>;

class ParetoView : public QWidget {
public:
    static constexpr int kMostBars = 20;  // the chart shows the largest; the table shows all

    ParetoView(FailureSource source, bool english, QWidget* parent = nullptr);

    // Queries the source for the range [fromMs, toMs) and shows the result; "From" shows its start.
    void ShowRange(std::int64_t fromMs, std::int64_t toMs);
    // "Show": the range of the two fields, ending now unless the user changed "To".
    void ShowPressed();
    QDateTimeEdit& To() { return *to_; }
    const ParetoResult& Result() const { return result_; }
    QTableWidget& ChannelTable() { return *channelTable_; }
    QTableWidget& PositionTable() { return *positionTable_; }
    QString StatusText() const;

private:
    void Fill(QTableWidget& table, QChartView& chart, const std::vector<ParetoBar>& bars, bool byChannel);
    QString Label(const ParetoBar& bar, bool byChannel) const;

    FailureSource source_;
    bool english_;
    ParetoResult result_;
    QDateTimeEdit* from_;
    QDateTimeEdit* to_;
    bool toChosen_ = false;  // the user changed "To": the range ends there
    bool settingTo_ = false;
    QLabel* status_;
    QTableWidget* channelTable_;
    QTableWidget* positionTable_;
    QChartView* channelChart_;
    QChartView* positionChart_;
};

}  // namespace stats
