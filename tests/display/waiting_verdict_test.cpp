// A unit is judged only on readings filed for it since it was loaded: before that, and after a
// failed read, it waits, neither passing nor failing, and the station counts no failure for it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "display/frame_data.h"
#include "evaluation_fixtures.h"

namespace {

using display::VERDICT_FAIL;
using display::VERDICT_PASS;
using display::VERDICT_WAIT;

// A 2 x 2 station as a loader leaves it: limits set, nothing read yet. Unit (0, 0) reads far
// above its limits, the others within.
struct Station {
    engine::StationState state;
    Station() {
        state.Locked([](engine::StationData& d) {
            d.SetGrid(2, 2);
            for (auto& column : d.records)
                for (auto& unit : column) {
                    const bool fresh = unit.freshReadings;
                    unit = display_test::PassingUnit(8);
                    unit.freshReadings = fresh;  // as the grid left it
                }
        });
    }
    void File(int col, int row, std::uint16_t value) {
        std::array<std::uint16_t, 8> values;
        values.fill(value);
        EXPECT_TRUE(state.StoreReadings(col, row, values, 8));
    }
    display::FrameData Frame() {
        display::FrameData frame;
        display::PrepareFrame(state, frame);
        return frame;
    }
};

TEST(WaitingVerdict, NoVerdictBeforeFreshReadings) {
    Station s;
    // Freshly loaded (and never-loaded) units wait, even one whose stale readings would fail.
    s.state.Locked([](engine::StationData& d) {
        for (int k = 0; k < 8; ++k) d.records[0][0].readings[k] = 9000;
    });
    display::FrameData f = s.Frame();
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) EXPECT_EQ(f.UnitVerdict(row, col), VERDICT_WAIT);
    EXPECT_EQ(f.failCount, 0);
    EXPECT_EQ(f.waiting, 4);

    // Readings filed for two units: they are judged, the others still wait.
    s.File(0, 0, 9000);
    s.File(1, 0, 1000);
    f = s.Frame();
    EXPECT_EQ(f.UnitVerdict(0, 0), VERDICT_FAIL);
    EXPECT_EQ(f.UnitVerdict(0, 1), VERDICT_PASS);
    EXPECT_EQ(f.UnitVerdict(1, 0), VERDICT_WAIT);
    EXPECT_EQ(f.failCount, 1);
    EXPECT_EQ(f.waiting, 2);
    EXPECT_EQ(s.state.failCount.load(), 1);

    // A failed raw read: the failing unit waits again and leaves the fail count.
    s.state.MarkStale(0, 0);
    f = s.Frame();
    EXPECT_EQ(f.UnitVerdict(0, 0), VERDICT_WAIT);
    EXPECT_EQ(f.failCount, 0);
    EXPECT_EQ(s.state.failCount.load(), 0);

    // Every unit read: nothing waits.
    s.File(0, 0, 1000);
    s.File(0, 1, 1000);
    s.File(1, 1, 1000);
    f = s.Frame();
    EXPECT_EQ(f.waiting, 0);
    EXPECT_EQ(f.failCount, 0);

    // A new grid (a reload, another layout): every unit waits for its own readings again.
    s.state.Locked([](engine::StationData& d) { d.SetGrid(2, 2); });
    EXPECT_EQ(s.Frame().waiting, 4);
}

}  // namespace
