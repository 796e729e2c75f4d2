/*
 * Applies the presence rule to one unit's readings: only channels judged against a positive lower
 * limit count.
 */
#include "records/presence_rule.h"

#include <algorithm>

namespace records {

bool LooksEmpty(const PresenceRule& rule, const engine::UnitChannelRecord& unit) {
    int withLimit = 0, farBelow = 0;
    const int count = std::min<int>(unit.channelCount, engine::kMaxChannels);
    for (int k = 0; k < count; ++k) {
        const std::uint8_t mode = unit.MASK[k];
        if (mode != engine::MODE_BOTH && mode != engine::MODE_LOW_ONLY) continue;
        const double limit = unit.THRESHOLD_LOW[k];
        if (limit <= 0) continue;
        ++withLimit;
        if (unit.readings[k] < limit * (1.0 - rule.margin)) ++farBelow;
    }
    // With share 0.8 and five such channels, four far below gives 4 >= 4.0: empty.
    return withLimit > 0 && farBelow >= rule.share * withLimit;
}

}  // namespace records
