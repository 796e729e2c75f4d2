#pragma once
// Why a unit fails and how many of its channels are taken out of the judgement: plain numbers
// and the short texts the verdict box shows under or beside its word. The same reason serves
// anything that records a failure (no Qt, no locking: works on the caller's copy of a record).
#include <cstdint>
#include <string>

#include "display/evaluation.h"
#include "engine/unit_channel_record.h"

namespace display {

struct FailReason {
    enum class Kind { None, Channel, Similarity };
    Kind kind = Kind::None;
    // Kind::Channel: the worst failing channel (the one farthest beyond its limit, the lowest
    // number on a tie), its class (High or Low), its reading and the limit it crossed.
    int channel = -1;
    ChannelClass cls = ChannelClass::Pass;
    std::uint16_t reading = 0;
    std::uint16_t limit = 0;
    // The similarity and its threshold (shown for Kind::Similarity; filled whenever PEARSONEN).
    double similarity = 0.0;
    double threshold = 0.0;
    // Further failures besides the one shown: other failing channels, and the similarity when
    // it fails too and a channel is shown.
    int more = 0;
    bool operator==(const FailReason&) const = default;
};

// The reason JudgeUnit gives FAIL, by the same rules (all 64 slots, their modes, the stored
// similarity); Kind::None when it does not (PASS or LOAD). Freshness is the caller's matter.
FailReason ExplainFailure(const engine::UnitChannelRecord& unit);

// "CH7 HIGH 2600>1705", "CH12 LOW 900<1200", "SIM 91.20%<95.00%", with " +2" when more fail;
// empty for Kind::None. Channel numbers count from 0, as the number strip shows them.
std::string FormatReason(const FailReason& reason);

// The same without the numbers, for a narrow box: "CH7 HIGH", "SIM", with " +2" when more fail.
std::string FormatShortReason(const FailReason& reason);

// Channels below the unit's channel count whose mode takes them out of the judgement (hidden,
// shaded and unknown codes): a unit can pass only because of them.
int MaskedChannels(const engine::UnitChannelRecord& unit);

// "3 masked"; empty for none.
std::string FormatMasked(int masked);

// "R0C1": how every text of the station names the unit at display row 0, column 1 (counting
// from 0, as the context menu's "Row 0 Col 1" does).
std::string PositionName(int row, int col);

}  // namespace display
