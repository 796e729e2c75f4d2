#pragma once
// What one bar-graph frame shows, copied from the station under its lock, and the repaint's
// judging pass that goes with it. The painter draws only from this copy, so a bring-up that
// replaces the station's records never leaves it holding pointers into them.
#include <array>

#include "display/bar_geometry.h"
#include "display/evaluation.h"
#include "engine/station_limits.h"
#include "engine/station_state.h"
#include "engine/unit_channel_record.h"

namespace display {

struct FrameData {
    int rows = 0, cols = 0;  // grid shown, within the records the station holds
    engine::DisplayOptions display;
    // [col][row] as in the station; only the grid's records are copied.
    std::array<std::array<engine::UnitChannelRecord, engine::kMaxGridRows>, engine::kMaxGridCols>
        records{};
    std::array<std::array<Verdict, engine::kMaxGridRows>, engine::kMaxGridCols> verdicts{};
    bool judged = false;  // verdicts hold this pass's results (showVerdict was set)
    int failCount = 0;    // the fail count in force after the pass
    bool latchesReset = false;  // the pass ended with the automatic latch reset
    int waiting = 0;      // units of this pass without fresh readings (VERDICT_WAIT)
    // The unit framed as the keyboard's selection; -1: none.
    int focusRow = -1, focusCol = -1;

    const engine::UnitChannelRecord& Unit(int row, int col) const { return records[col][row]; }
    Verdict UnitVerdict(int row, int col) const { return verdicts[col][row]; }
};

// Copies what a frame shows from the station (no judging): grid, display options, the grid's
// records. Verdicts are cleared and failCount is left to the caller.
void CaptureFrame(const engine::StationData& station, FrameData& frame);

// True when the two frames would paint the same pixels at the same size; and its parts: one
// unit's record, and everything of the display options that changes pixels (not the selection).
bool SameUnit(const engine::UnitChannelRecord& a, const engine::UnitChannelRecord& b);
bool SameLook(const engine::DisplayOptions& a, const engine::DisplayOptions& b);
bool SameFrame(const FrameData& a, const FrameData& b);

// The pointer for the repaint's hit test and the client size it divides.
struct HitInput {
    int width = 0, height = 0;
    int mx = 0, my = 0;
};

// One repaint's evaluation: under the state's lock, captures the frame (latches as they were
// before this pass), runs RunJudgingPass on the live records, takes this pass's similarities,
// verdicts and fail count into the frame, publishes the fail count to state.failCount and, with
// hit, runs the hit test on the live display options.
void PrepareFrame(engine::StationState& state, FrameData& frame, const HitInput* hit = nullptr);

// The hit test (run by every repaint and by the main window's right-click handler): stores the
// selected row, column and slot found at (mx, my) into station.display.
void HitTest(engine::StationData& station, const HitInput& at);

// Double-click: steps MASK of CHANNELORDER[selected slot] of the selected unit through
// 0 -> 1 -> 2 -> 4 -> 8 -> 0 (other codes stay). Returns whether a code changed; a selection
// outside the records or an order byte naming no channel changes nothing.
bool CycleSelectedChannelMode(engine::StationData& station);

}  // namespace display
