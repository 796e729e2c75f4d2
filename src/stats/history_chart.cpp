/*
 * Sets up a Qt chart view with a time axis from minus the window's seconds to zero and a reading
 * axis. The lines themselves go to a HistoryLines item placed on the chart. Show turns each
 * channel's points and judged limits into lines, fits the reading axis around them, and gives the
 * item the same ranges. This keeps its drawing aligned with the axes. Plot-area changes reach the
 * item through the plotAreaChanged connection.
 */
#include "stats/history_chart.h"

#include <QLegend>
#include <QPen>
#include <QValueAxis>
#include <algorithm>

#include "stats/history_lines.h"
#include "stats/stats_texts.h"

namespace stats {

QColor ChannelColour(int channel) {
    // Spread the hues so neighbouring channels differ clearly.
    return QColor::fromHsv((channel * 47) % 360, 220, 200);
}

HistoryChart::HistoryChart(bool english, int minutes, QWidget* parent)
    : QChartView(parent), english_(english), minutes_(minutes), chart_(new QChart), time_(new QValueAxis),
      value_(new QValueAxis) {
    chart_->setTitle(QString::fromUtf8(texts::kChartTitle(english)).arg(minutes));
    chart_->legend()->hide();  // the table shows each charted channel's number in its colour
    time_->setTitleText(QString::fromUtf8(texts::kAxisTime(english)));
    // Ten minutes gives an axis from -600 to 0 seconds.
    time_->setRange(-60.0 * minutes, 0);
    time_->setLabelFormat(QStringLiteral("%d"));
    value_->setTitleText(QString::fromUtf8(texts::kAxisReading(english)));
    value_->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(time_, Qt::AlignBottom);
    chart_->addAxis(value_, Qt::AlignLeft);
    lines_ = new HistoryLines(chart_);
    lines_->setParentItem(chart_);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { lines_->PlotAreaChanged(); });
    setChart(chart_);  // the view owns the chart
    setRenderHint(QPainter::Antialiasing, false);
}

void HistoryChart::Show(const std::vector<ChartedChannel>& channels, std::int64_t nowMs) {
    std::vector<HistoryLine> lines;
    double low = 1e9, high = -1e9;
    const double left = -60.0 * minutes_;
    for (const ChartedChannel& c : channels) {
        HistoryLine readings{ChannelColour(c.channel), Qt::SolidLine, {}};
        readings.values.reserve(c.points.size());
        for (const HistoryPoint& p : c.points) {
            // A point taken 30 s before nowMs is placed at x = -30.
            readings.values.emplace_back(double(p.timeMs - nowMs) / 1000.0, p.value);
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
        lines.push_back(std::move(readings));
        // A limit line only for the limits the channel's mode judges.
        auto limit = [&](bool judged, std::uint16_t value) {
            if (!judged) return;
            // A limit is a dashed line across the whole time range, lighter than the channel's
            // readings. It also widens the value range so the line stays in view.
            lines.push_back({ChannelColour(c.channel).lighter(130), Qt::DashLine, {{left, double(value)}, {0.0, double(value)}}});
            low = std::min(low, double(value));
            high = std::max(high, double(value));
        };
        // Mode 0 draws both limits, mode 8 only the high one, and mode 4 only the low one. Masked
        // modes draw none.
        limit(c.limits.mode == 0 || c.limits.mode == 8, c.limits.high);
        limit(c.limits.mode == 0 || c.limits.mode == 4, c.limits.low);
    }
    // With no points and no limits, the axis falls back to 0..1.
    if (low > high) {
        low = 0;
        high = 1;
    }
    // The margin is 5% of the span, at least 1. For example, 100..300 gives a margin of 10 and an
    // axis of 90..310.
    const double margin = std::max((high - low) * 0.05, 1.0);
    value_->setRange(low - margin, high + margin);
    // The item gets exactly the axis range, so its pixels match the axis labels.
    lines_->SetRanges(left, 0, low - margin, high + margin);
    lineCount_ = int(lines.size());
    lines_->SetLines(std::move(lines));
}

}  // namespace stats
