#pragma once
// Tells an empty socket from a panel by its readings. An open fixture reads far below every
// lower limit on nearly every channel; a panel, even one that fails LOW, reads near its limits.
// So a unit counts as empty when at least `share` of its channels with a lower limit read below
// that limit by more than `margin` (a fraction of the limit). A panel that reads as low as an
// open fixture on that many channels cannot be told from an empty socket.
#include "engine/unit_channel_record.h"

namespace records {

struct PresenceRule {
    bool on = false;      // records/presence
    double share = 0.8;   // records/presenceShare: of the channels with a lower limit
    double margin = 0.5;  // records/presenceMargin: 0.5 = below half the lower limit
};

// True when the unit's readings look like an empty socket under the rule. A unit without a
// channel that has a lower limit is never empty (nothing tells).
bool LooksEmpty(const PresenceRule& rule, const engine::UnitChannelRecord& unit);

}  // namespace records
