#pragma once
// Judgement of the unit channel records: the display class of a channel, the excess latches,
// the correlation of readings with the baseline, the unit verdicts and the station's fail
// count. Runs on whatever copy of the station data the caller holds (under the state's lock or
// on a snapshot); nothing here locks, allocates or touches the view range.
#include <array>
#include <cstdint>
#include <functional>

#include "engine/station_limits.h"
#include "engine/station_state.h"
#include "engine/unit_channel_record.h"

namespace display {

enum class ChannelClass { Pass, High, Low };

// VERDICT_WAIT: the unit has no fresh readings (none since it was loaded, or its last raw read
// failed), so it is neither passed nor failed; it does not count as a failure.
enum Verdict : int { VERDICT_PASS = 0, VERDICT_FAIL = 1, VERDICT_LOAD = 2, VERDICT_WAIT = 3 };

// High if the reading is above its upper limit, else Low if below its lower limit, else Pass
// (a reading equal to a limit is inside it). Independent of the mode code. A channel number
// outside 0..63 is Pass.
ChannelClass ClassifyChannel(const engine::UnitChannelRecord& unit, int c);

// Latches every judged channel (modes 0, 4, 8) shown in the first max(channel count, 2) display
// slots whose reading is above its upper limit. Never clears a latch. Order entries that name no
// channel slot (>= 64) are skipped.
void UpdateExcessLatches(engine::UnitChannelRecord& unit);

// Pearson coefficient of readings against REFERENCE over all 64 slots, MODE_BOTH channels only
// (the others count as 0). A degenerate spread (all values equal) gives 0.0. Stored into
// unit.similarity and returned.
double ComputeCorrelation(engine::UnitChannelRecord& unit);

// PASS or FAIL from the 64 slots' limits and, with PEARSONEN, the stored similarity; LOAD when
// no slot has MODE_BOTH, whatever else was decided.
Verdict JudgeUnit(const engine::UnitChannelRecord& unit);

// The verdict a judging repaint shows: VERDICT_WAIT without fresh readings, else JudgeUnit.
Verdict UnitVerdict(const engine::UnitChannelRecord& unit);

// Judges every unit of the grid row by row (UnitVerdict, then the position's hold) and hands each verdict to onVerdict
// (if set). Returns the number of FAIL verdicts (the new fail count); waiting units count 0.
int JudgeStation(engine::StationData& station,
                 const std::function<void(int row, int col, Verdict)>& onVerdict = {});

// Clears every latch of the grid when, over the whole station, the judged channels below each
// unit's channel count are exactly as many as the latched ones, failCount is 0, the grid is
// not empty and no position of it is held. Returns whether it cleared.
bool AutoResetLatches(engine::StationData& station, int failCount);

// Stores the configuration record's GUIOVERD byte as the excess indication switch.
void SetExcessIndication(engine::StationData& station, std::uint8_t guioverd);

// The result of one judging pass.
struct JudgingPass {
    int failCount = 0;                                 // the fail count now in force
    int waiting = 0;                                   // units judged VERDICT_WAIT
    std::array<Verdict, engine::kMaxUnits> verdicts{};  // by unit number; PASS where not judged
    bool judged = false;                               // false: showVerdict is 0, nothing judged
    bool latchesReset = false;                         // the automatic latch reset cleared them
};

// Everything one repaint evaluates, in repaint order: per unit (row-major) the latches, then the
// correlation if PEARSONEN; the station verdict if showVerdict; then the automatic latch reset
// with the fail count in force (previousFailCount when nothing was judged).
JudgingPass RunJudgingPass(engine::StationData& station, int previousFailCount);

}  // namespace display
