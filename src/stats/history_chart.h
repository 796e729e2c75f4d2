#pragma once
// The history chart: the chosen channels' readings over the last minutes, each with the limits
// its mode judges drawn as dashed lines in the channel's colour. Qt Charts gives the axes, the
// title and the legend; the lines themselves are drawn by HistoryLines.
#include <QChartView>
#include <map>
#include <vector>

#include "stats/channel_figures.h"
#include "stats/channel_history.h"

class QLineSeries;
class QValueAxis;

namespace stats {

class HistoryLines;

struct ChartedChannel {
    int channel = 0;
    ChannelLimits limits;
    std::vector<HistoryPoint> points;
};

class HistoryChart : public QChartView {
public:
    HistoryChart(bool english, int minutes, QWidget* parent = nullptr);

    // Shows these channels (points oldest first) with time relative to nowMs.
    void Show(const std::vector<ChartedChannel>& channels, std::int64_t nowMs);
    // Lines drawn: one per channel and one per limit it judges.
    int LineCount() const { return lineCount_; }

private:
    void SetLegend(const std::vector<ChartedChannel>& channels);

    bool english_;
    int minutes_;
    QChart* chart_;
    QValueAxis* time_;
    QValueAxis* value_;
    HistoryLines* lines_;
    std::map<int, QLineSeries*> legend_;  // empty series, one legend entry per channel
    int lineCount_ = 0;
};

}  // namespace stats
