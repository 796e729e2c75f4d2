#pragma once
// The history chart: the chosen channels' readings over the last minutes, each with the limits
// its mode judges drawn as dashed lines in the channel's colour.
#include <QChartView>
#include <map>
#include <vector>

#include "stats/channel_figures.h"
#include "stats/channel_history.h"

class QLineSeries;
class QValueAxis;

namespace stats {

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
    int SeriesCount() const;

private:
    struct Lines {
        QLineSeries* readings = nullptr;
        QLineSeries* high = nullptr;
        QLineSeries* low = nullptr;
    };
    Lines& LinesFor(int channel);
    void Drop(int channel);

    bool english_;
    int minutes_;
    QChart* chart_;
    QValueAxis* time_;
    QValueAxis* value_;
    std::map<int, Lines> lines_;
};

}  // namespace stats
