#pragma once
// The history chart: the chosen channels' readings over the last minutes, each with the limits
// its mode judges drawn as dashed lines in the channel's colour. Qt Charts gives the axes, the
// title; the lines themselves are drawn by HistoryLines.
#include <QChartView>
#include <vector>

#include "stats/channel_figures.h"
#include "stats/channel_history.h"

class QValueAxis;

namespace stats {

class HistoryLines;

// The colour of a channel's line (and of its number in the table while it is charted).
QColor ChannelColour(int channel);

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
    bool english_;
    int minutes_;
    QChart* chart_;
    QValueAxis* time_;
    QValueAxis* value_;
    HistoryLines* lines_;
    int lineCount_ = 0;
};

}  // namespace stats
