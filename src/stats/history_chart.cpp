#include "stats/history_chart.h"

#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <set>

#include "stats/stats_texts.h"

namespace stats {

namespace {
QColor ChannelColour(int channel) {
    // Spread the hues so neighbouring channels differ clearly.
    return QColor::fromHsv((channel * 47) % 360, 220, 200);
}
}  // namespace

HistoryChart::HistoryChart(bool english, int minutes, QWidget* parent)
    : QChartView(parent), english_(english), minutes_(minutes), chart_(new QChart), time_(new QValueAxis),
      value_(new QValueAxis) {
    chart_->setTitle(QString::fromUtf8(texts::kChartTitle(english)).arg(minutes));
    chart_->legend()->setAlignment(Qt::AlignRight);
    time_->setTitleText(QString::fromUtf8(texts::kAxisTime(english)));
    time_->setRange(-60.0 * minutes, 0);
    time_->setLabelFormat(QStringLiteral("%d"));
    value_->setTitleText(QString::fromUtf8(texts::kAxisReading(english)));
    value_->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(time_, Qt::AlignBottom);
    chart_->addAxis(value_, Qt::AlignLeft);
    setChart(chart_);  // the view owns the chart
    setRenderHint(QPainter::Antialiasing, false);
}

int HistoryChart::SeriesCount() const { return int(chart_->series().size()); }

HistoryChart::Lines& HistoryChart::LinesFor(int channel) {
    auto it = lines_.find(channel);
    if (it != lines_.end()) return it->second;
    Lines l;
    auto add = [&](QLineSeries* s) {
        chart_->addSeries(s);
        s->attachAxis(time_);
        s->attachAxis(value_);
        return s;
    };
    l.readings = add(new QLineSeries);
    l.readings->setName(QString::fromUtf8(texts::kChannelSeries(english_)).arg(channel));
    l.readings->setPen(QPen(ChannelColour(channel), 1));
    return lines_[channel] = l;
}

void HistoryChart::Drop(int channel) {
    auto it = lines_.find(channel);
    if (it == lines_.end()) return;
    for (QLineSeries* s : {it->second.readings, it->second.high, it->second.low})
        if (s) {
            chart_->removeSeries(s);
            delete s;
        }
    lines_.erase(it);
}

void HistoryChart::Show(const std::vector<ChartedChannel>& channels, std::int64_t nowMs) {
    std::set<int> wanted;
    for (const ChartedChannel& c : channels) wanted.insert(c.channel);
    std::vector<int> gone;
    for (const auto& [channel, l] : lines_)
        if (!wanted.count(channel)) gone.push_back(channel);
    for (int channel : gone) Drop(channel);

    double low = 1e9, high = -1e9;
    const double left = -60.0 * minutes_;
    for (const ChartedChannel& c : channels) {
        Lines& l = LinesFor(c.channel);
        QList<QPointF> points;
        points.reserve(qsizetype(c.points.size()));
        for (const HistoryPoint& p : c.points) {
            points.append(QPointF(double(p.timeMs - nowMs) / 1000.0, p.value));
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
        l.readings->replace(points);
        // A limit line only for the limits the channel's mode judges.
        const bool judgesHigh = c.limits.mode == 0 || c.limits.mode == 8;
        const bool judgesLow = c.limits.mode == 0 || c.limits.mode == 4;
        auto limitLine = [&](QLineSeries*& s, bool shown, std::uint16_t value, const texts::Text& name) {
            if (!shown) {
                if (s) {
                    chart_->removeSeries(s);
                    delete s;
                    s = nullptr;
                }
                return;
            }
            if (!s) {
                s = new QLineSeries;
                chart_->addSeries(s);
                s->attachAxis(time_);
                s->attachAxis(value_);
                s->setName(QString::fromUtf8(name(english_)).arg(c.channel));
                s->setPen(QPen(ChannelColour(c.channel).lighter(130), 1, Qt::DashLine));
                for (QLegendMarker* m : chart_->legend()->markers(s)) m->setVisible(false);
            }
            s->replace(QList<QPointF>{{left, double(value)}, {0.0, double(value)}});
            low = std::min(low, double(value));
            high = std::max(high, double(value));
        };
        limitLine(l.high, judgesHigh, c.limits.high, texts::kHighLimit);
        limitLine(l.low, judgesLow, c.limits.low, texts::kLowLimit);
    }
    chart_->legend()->setVisible(channels.size() <= 16);  // beyond that the legend hides the chart
    if (low > high) {
        low = 0;
        high = 1;
    }
    const double margin = std::max((high - low) * 0.05, 1.0);
    value_->setRange(low - margin, high + margin);
}

}  // namespace stats
