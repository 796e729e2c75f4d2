/*
 * Holds lines in axis units and paints them itself. On each paint, every point is mapped from the
 * time and value ranges onto the chart's current plot area and rounded to whole pixels. Repeats of
 * the same pixel are dropped, and each line is drawn as one polyline. SetRanges must mirror the
 * chart's axes for the drawing to line up.
 */
#include "stats/history_lines.h"

#include <QChart>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace stats {

HistoryLines::HistoryLines(QChart* chart) : chart_(chart) { setZValue(10); }

void HistoryLines::SetLines(std::vector<HistoryLine> lines) {
    lines_ = std::move(lines);
    update();
}

void HistoryLines::SetRanges(double timeFrom, double timeTo, double valueFrom, double valueTo) {
    t0_ = timeFrom;
    // An empty or reversed range is widened by 1 so the scale factors in paint never divide by
    // zero.
    t1_ = timeTo > timeFrom ? timeTo : timeFrom + 1;
    v0_ = valueFrom;
    v1_ = valueTo > valueFrom ? valueTo : valueFrom + 1;
    update();
}

void HistoryLines::PlotAreaChanged() {
    // The bounding rect follows the plot area, so Qt must be told before it changes.
    prepareGeometryChange();
    update();
}

QRectF HistoryLines::boundingRect() const { return chart_->plotArea(); }

void HistoryLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = chart_->plotArea();
    if (area.isEmpty()) return;
    painter->save();
    painter->setClipRect(area);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // A 600 px wide area over -600..0 s gives 1 px per second.
    const double sx = area.width() / (t1_ - t0_);
    const double sy = area.height() / (v1_ - v0_);
    for (const HistoryLine& line : lines_) {
        if (line.values.empty()) continue;
        scratch_.clear();
        for (const QPointF& v : line.values) {
            // Clamped well outside the plot area, so a wild value cannot overflow an int.
            const double x = std::clamp(area.left() + (v.x() - t0_) * sx, -1e6, 1e6);
            // Pixel y grows downward, so values are measured up from the area's bottom.
            const double y = std::clamp(area.bottom() - (v.y() - v0_) * sy, -1e6, 1e6);
            const QPoint p(int(std::lround(x)), int(std::lround(y)));
            // Consecutive points on the same pixel collapse into one, which keeps dense lines
            // short.
            if (scratch_.empty() || scratch_.back() != p) scratch_.push_back(p);
        }
        QPen pen(line.colour, 0, line.style);  // cosmetic, one pixel
        painter->setPen(pen);
        // A line whose points all land on one pixel is drawn as a single point.
        if (scratch_.size() == 1) painter->drawPoint(scratch_[0]);
        else painter->drawPolyline(scratch_.data(), int(scratch_.size()));
    }
    painter->restore();
}

}  // namespace stats
