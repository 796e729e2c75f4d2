#pragma once
// Stations, frames and pixels shared by the bar-graph tests. The QApplication they paint with
// is set up once for the program by qt_environment.cpp.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <memory>

#include "display/bar_painter.h"
#include "display/frame_data.h"
#include "display/raster.h"
#include "station_fixture.h"

namespace display_test {

// The frame a repaint of this station draws at width x height (judging included), with the
// reason line as the station shows it by default, or without it: the plain verdict boxes.
inline QImage Render(const engine::StationData& station, int width, int height,
                     bool reasonLine = true) {
    engine::StationState state;
    state.Locked([&](engine::StationData& d) { d = station; });
    auto frame = std::make_unique<display::FrameData>();
    display::PrepareFrame(state, *frame);
    display::BarPainter painter;
    painter.SetReasonLine(reasonLine);
    QImage image;
    painter.Render(*frame, width, height, image);
    return image;
}

inline display::Rgb Px(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

inline display::UnitLayout UnitOf(const engine::StationData& d, int width, int height, int row,
                                  int col) {
    const auto frame =
        display::FrameLayout::Make(width, height, d.GUIROW, d.GUICOL, d.display.showVerdict != 0);
    const engine::UnitChannelRecord& u = d.records[col][row];
    return display::UnitLayout::Make(frame, row, col, u.channelCount, u.VIEWDATARANGE_MIN,
                                     u.VIEWDATARANGE_MAX);
}

constexpr display::Rgb kGrid = display::MakeRgb(100, 100, 100);
constexpr display::Rgb kWhite = display::MakeRgb(255, 255, 255);
constexpr display::Rgb kHatch = display::MakeRgb(155, 155, 155);
constexpr display::Rgb kHidden = display::MakeRgb(150, 150, 150);
constexpr display::Rgb kZoneAbove = display::MakeRgb(255, 200, 200);
constexpr display::Rgb kZoneBetween = display::MakeRgb(200, 255, 200);
constexpr display::Rgb kZoneBelow = display::MakeRgb(255, 255, 200);
constexpr display::Rgb kBaseline = display::MakeRgb(255, 0, 0);

}  // namespace display_test
