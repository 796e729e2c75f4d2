// Repainting only the damaged areas over the frame on the screen must give exactly the frame a
// full repaint of the new state gives, with one painter carried from frame to frame (its kept
// drawings included) as the bar-graph window does.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "display_fixtures.h"

namespace {

using namespace display_test;

constexpr int kWidth = 801, kHeight = 601;

std::unique_ptr<display::FrameData> FrameOf(const engine::StationData& station) {
    engine::StationState state;
    state.Locked([&](engine::StationData& d) { d = station; });
    auto frame = std::make_unique<display::FrameData>();
    display::PrepareFrame(state, *frame);
    return frame;
}

// A 2 x 2 station of 16 channels with the similarity shown, one unit failing so the station
// overlay is off unless a case changes that.
engine::StationData Start() {
    engine::StationData d = Station(2, 2, 16);
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 2; ++row) {
            engine::UnitChannelRecord& u = d.records[col][row];
            u.PEARSONEN = 1;
            u.PEARSONTHRES = 0.9;
            for (int c = 0; c < 16; ++c) u.REFERENCE[c] = static_cast<std::uint16_t>(300 + 20 * c);
            u.readings = u.REFERENCE;
        }
    d.records[1][1].readings[3] = 900;
    return d;
}

struct ChangeCase {
    std::string name;
    std::function<void(engine::StationData&)> change;
    bool wholeFrame;  // the damage must be the whole picture
    double maxShare = 0.25;  // else: at most this share of the picture (a unit's cell)
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class PartialRepaint : public testing::TestWithParam<ChangeCase> {};

TEST_P(PartialRepaint, DamageRepaintedOverTheShownFrameGivesTheNextFrame) {
    const engine::StationData before = Start();
    engine::StationData after = before;
    GetParam().change(after);
    const auto shown = FrameOf(before), next = FrameOf(after);

    display::BarPainter painter;
    QImage screen;
    painter.Render(*shown, kWidth, kHeight, screen);
    const std::vector<display::Rect> damage = painter.Damage(*shown, *next, kWidth, kHeight);
    painter.Render(*next, kWidth, kHeight, screen, damage);

    const QImage expected = Render(after, kWidth, kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) wrong += Px(screen, x, y) != Px(expected, x, y);
    EXPECT_EQ(wrong, 0);

    long damaged = 0;
    for (const display::Rect& r : damage) {
        EXPECT_FALSE(r.Empty());
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kWidth && r.bottom <= kHeight);
        damaged += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    }
    if (GetParam().wholeFrame)
        EXPECT_EQ(damage, (std::vector<display::Rect>{{0, 0, kWidth, kHeight}}));
    else
        EXPECT_LE(damaged, GetParam().maxShare * kWidth * kHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PartialRepaint,
    testing::Values(
        ChangeCase{"Nothing", [](engine::StationData&) {}, false},
        ChangeCase{"OneReading",  // its bar's end, its labels and the unit's similarity
                   [](engine::StationData& d) { d.records[0][1].readings[5] += 37; }, false,
                   0.02},
        ChangeCase{"UnitStartsFailing",
                   [](engine::StationData& d) { d.records[0][0].readings[0] = 10; }, false},
        ChangeCase{"SimilarityDrops",
                   [](engine::StationData& d) {
                       for (int c = 0; c < 16; ++c) d.records[1][0].readings[c] = 500;
                   },
                   false},
        ChangeCase{"LastFailureCleared_OverlayAppears",
                   [](engine::StationData& d) { d.records[1][1].readings[3] = 360; }, true},
        ChangeCase{"LimitChanged_CachedLayerRebuilt",
                   [](engine::StationData& d) { d.records[1][0].THRESHOLD_HIGH[2] = 600; },
                   true},
        ChangeCase{"BarColour", [](engine::StationData& d) { d.display.ENABLEBAR = false; }, true}),
    [](const testing::TestParamInfo<ChangeCase>& p) { return p.param.name; });

TEST(PartialRepaint, KeptDrawingsFollowEveryFrameOfARun) {
    // Frame after frame with a different unit changed each time, as the measurement delivers
    // them: the screen never drifts from the full repaint.
    engine::StationData station = Start();
    display::BarPainter painter;
    QImage screen;
    auto shown = FrameOf(station);
    painter.Render(*shown, kWidth, kHeight, screen);
    for (int step = 0; step < 12; ++step) {
        engine::UnitChannelRecord& u = station.records[step % 2][(step / 2) % 2];
        for (int c = 0; c < 16; ++c)
            u.readings[c] = static_cast<std::uint16_t>(260 + (step * 53 + c * 31) % 480);
        auto next = FrameOf(station);
        painter.Render(*next, kWidth, kHeight, screen,
                       painter.Damage(*shown, *next, kWidth, kHeight));
        shown = std::move(next);
        const QImage expected = Render(station, kWidth, kHeight);
        ASSERT_EQ(screen, expected) << "step " << step;
    }
}

}  // namespace
