/*
 * Copies the station's unit records into a frame under the state's lock, runs the judging pass on
 * the live data and merges its fail count, waiting count, verdicts and new similarities into that
 * frame. SameFrame, built on SameUnit and SameLook, tells whether a newly prepared frame differs
 * from an older one in anything it compares. HitTest turns a mouse position into a selected unit
 * and display slot. CycleSelectedChannelMode steps the mode of the channel shown in the selected
 * slot.
 */
#include "display/frame_data.h"

#include <algorithm>

namespace display {
using engine::UnitChannelRecord;

// A field left out of this comparison cannot, when it alone changes, make SameFrame report a
// different frame.
bool SameUnit(const UnitChannelRecord& a, const UnitChannelRecord& b) {
    return a.readings == b.readings && a.THRESHOLD_HIGH == b.THRESHOLD_HIGH &&
           a.THRESHOLD_LOW == b.THRESHOLD_LOW && a.MASK == b.MASK && a.REFERENCE == b.REFERENCE &&
           a.CHANNELORDER == b.CHANNELORDER && a.VIEWDATARANGE_MAX == b.VIEWDATARANGE_MAX &&
           a.VIEWDATARANGE_MIN == b.VIEWDATARANGE_MIN && a.excessLatches == b.excessLatches &&
           a.PEARSONEN == b.PEARSONEN && a.similarity == b.similarity &&
           a.PEARSONTHRES == b.PEARSONTHRES && a.channelCount == b.channelCount &&
           a.freshReadings == b.freshReadings && a.setupPending == b.setupPending;
}

// The selection fields are not compared here; SameFrame compares only the frame's focusRow and
// focusCol.
bool SameLook(const engine::DisplayOptions& a, const engine::DisplayOptions& b) {
    return a.BAR == b.BAR && a.OVER == b.OVER && a.HIGH == b.HIGH && a.LOW == b.LOW &&
           a.MASK == b.MASK && a.ENABLEBAR == b.ENABLEBAR && a.ENABLEOVER == b.ENABLEOVER &&
           a.ENABLEMASK == b.ENABLEMASK && a.excessIndication == b.excessIndication &&
           a.showVerdict == b.showVerdict;
}

// Only the clamped rows x cols cells are copied and reset. Cells outside keep older contents, but
// SameFrame and PrepareFrame never visit them.
void CaptureFrame(const engine::StationData& station, FrameData& frame) {
    // GUIROW/GUICOL are plain ints; the frame shows only the records the station holds.
    frame.rows = std::clamp(station.GUIROW, 0, engine::kMaxGridRows);
    frame.cols = std::clamp(station.GUICOL, 0, engine::kMaxGridCols);
    frame.display = station.display;
    for (int col = 0; col < frame.cols; ++col)
        for (int row = 0; row < frame.rows; ++row) {
            frame.records[col][row] = station.records[col][row];
            // PASS until PrepareFrame writes the pass's verdict over it.
            frame.verdicts[col][row] = VERDICT_PASS;
        }
    frame.judged = false;
    frame.latchesReset = false;
    frame.waiting = 0;
}

// The header fields are checked first, so a changed grid size returns before any cell is read.
bool SameFrame(const FrameData& a, const FrameData& b) {
    if (a.rows != b.rows || a.cols != b.cols || a.judged != b.judged ||
        a.failCount != b.failCount || a.waiting != b.waiting || a.focusRow != b.focusRow ||
        a.focusCol != b.focusCol || !SameLook(a.display, b.display))
        return false;
    for (int col = 0; col < a.cols; ++col)
        for (int row = 0; row < a.rows; ++row)
            if (a.verdicts[col][row] != b.verdicts[col][row] ||
                !SameUnit(a.records[col][row], b.records[col][row]))
                return false;
    return true;
}

void PrepareFrame(engine::StationState& state, FrameData& frame, const HitInput* hit) {
    state.Locked([&](engine::StationData& live) {
        CaptureFrame(live, frame);  // before the pass: a latch set now shows from the next frame
        // The previous count goes in because, with showVerdict at 0, nothing is judged and
        // AutoResetLatches uses the count already in force.
        const JudgingPass pass = RunJudgingPass(live, state.failCount.load());
        state.failCount.store(pass.failCount);
        state.waitingCount.store(pass.waiting);
        frame.failCount = pass.failCount;
        frame.judged = pass.judged;
        frame.latchesReset = pass.latchesReset;
        frame.waiting = pass.waiting;
        for (int col = 0; col < frame.cols; ++col)
            for (int row = 0; row < frame.rows; ++row) {
                const UnitChannelRecord& unit = live.records[col][row];
                frame.records[col][row].similarity = unit.similarity;  // computed in this pass
                // Same row-major numbering as RunJudgingPass, whose cols is clamped the same way:
                // with 4 columns, row 2, col 1 is unit 9.
                const int number = frame.cols * row + col;
                // Unit numbers past the pass's table only exist for grids written past SetGrid;
                // judging the record again gives the same verdict JudgeStation counted.
                frame.verdicts[col][row] =
                    number < engine::kMaxUnits ? pass.verdicts[number] : UnitVerdict(unit);
            }
        // Runs under the same lock, after the pass. Only the three selection fields are copied
        // into the frame; its other display options stay as captured.
        if (hit) {
            HitTest(live, *hit);
            frame.display.selectedRow = live.display.selectedRow;
            frame.display.selectedCol = live.display.selectedCol;
            frame.display.selectedSlot = live.display.selectedSlot;
        }
    });
}

// The layout uses GUIROW and GUICOL unclamped. When Record finds no unit at the hit cell, the slot
// count comes from HitSlotCount(false, 0).
void HitTest(engine::StationData& station, const HitInput& at) {
    const FrameLayout layout = FrameLayout::Make(at.width, at.height, station.GUIROW,
                                                 station.GUICOL, station.display.showVerdict != 0);
    HitResult hit = HitCell(layout, at.mx, at.my, station.display.selectedSlot);
    const UnitChannelRecord* unit = station.Record(hit.col, hit.row);
    const int n = HitSlotCount(unit != nullptr, unit ? unit->channelCount : 0);
    hit.slot = HitSlot(layout, hit.col, at.mx, n, hit.slot);
    station.display.selectedRow = hit.row;
    station.display.selectedCol = hit.col;
    station.display.selectedSlot = hit.slot;
}

// True only when the mode actually changed. It is false for a selection off the grid, a missing
// record, a slot outside 0..63, an order byte naming no channel, or a mode that NextChannelMode
// leaves unchanged.
bool CycleSelectedChannelMode(engine::StationData& station) {
    const engine::DisplayOptions& d = station.display;
    // Only a unit on the screen; the last pixel column can select one column past the grid.
    if (d.selectedRow < 0 || d.selectedRow >= station.GUIROW || d.selectedCol < 0 ||
        d.selectedCol >= station.GUICOL)
        return false;
    UnitChannelRecord* unit = station.Record(d.selectedCol, d.selectedRow);
    if (!unit || d.selectedSlot < 0 || d.selectedSlot >= engine::kMaxChannels) return false;
    const int c = unit->CHANNELORDER[d.selectedSlot];
    if (c >= engine::kMaxChannels) return false;  // an order byte may hold up to 255
    const std::uint8_t next = NextChannelMode(unit->MASK[c]);
    if (next == unit->MASK[c]) return false;
    unit->MASK[c] = next;
    return true;
}

}  // namespace display
