#pragma once
// The history chart's lines, drawn as one integer polyline each over the chart's plot area:
// a chart series draws every segment on its own, which is too slow for 64 channels of 1000
// points at the screen's pace. The chart keeps the axes, the title and the legend.
#include <QColor>
#include <QGraphicsItem>
#include <QPoint>
#include <QPointF>
#include <vector>

class QChart;

namespace stats {

struct HistoryLine {
    QColor colour;
    Qt::PenStyle style = Qt::SolidLine;
    std::vector<QPointF> values;  // in axis units: seconds, reading
};

class HistoryLines : public QGraphicsItem {
public:
    explicit HistoryLines(QChart* chart);

    void SetLines(std::vector<HistoryLine> lines);
    void SetRanges(double timeFrom, double timeTo, double valueFrom, double valueTo);
    // Follows the chart's plot area (call when it changes).
    void PlotAreaChanged();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QChart* chart_;
    std::vector<HistoryLine> lines_;
    double t0_ = 0, t1_ = 1, v0_ = 0, v1_ = 1;
    std::vector<QPoint> scratch_;
};

}  // namespace stats
