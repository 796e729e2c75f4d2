/*
 * Derives, from one unit record, the single failure to show and the count of channels left out of
 * the judgement, and formats both as short texts. ExplainFailure feeds FormatReason and
 * FormatShortReason, MaskedChannels feeds FormatMasked, and PositionName stands apart. Every
 * function works on plain values and keeps no state between calls.
 */
#include "display/unit_notes.h"

#include <algorithm>
#include <cstdio>

namespace display {

FailReason ExplainFailure(const engine::UnitChannelRecord& unit) {
    FailReason reason;
    // Anything JudgeUnit does not call FAIL yields Kind::None with every field at its default.
    if (JudgeUnit(unit) != VERDICT_FAIL) return reason;
    reason.similarity = unit.similarity;
    reason.threshold = unit.PEARSONTHRES;
    int failing = 0;
    int worstExcess = -1;
    // All slots are scanned, not only those below channelCount.
    for (int k = 0; k < engine::kMaxChannels; ++k) {
        const std::uint8_t mode = unit.MASK[k];
        const std::uint16_t r = unit.readings[k];
        const std::uint16_t high = unit.THRESHOLD_HIGH[k], low = unit.THRESHOLD_LOW[k];
        const bool judgesHigh = mode == engine::MODE_BOTH || mode == engine::MODE_HIGH_ONLY;
        const bool judgesLow = mode == engine::MODE_BOTH || mode == engine::MODE_LOW_ONLY;
        // The upper limit first, as the display class tests it (crossed limits read as high).
        int excess = -1;
        ChannelClass cls = ChannelClass::Pass;
        std::uint16_t limit = 0;
        // A reading that is both above high and below low (crossed limits) counts as High. The
        // uint16 operands promote to int, so excess is at least 1 here.
        if (judgesHigh && r > high) {
            excess = r - high, cls = ChannelClass::High, limit = high;
        } else if (judgesLow && r < low) {
            excess = low - r, cls = ChannelClass::Low, limit = low;
        }
        if (excess < 0) continue;
        ++failing;
        // Strictly greater keeps the lowest channel on a tie. For example, CH3 at 2600 over 1705
        // (excess 895) beats CH9 at 900 under 1200 (excess 300), and more becomes 1.
        if (excess > worstExcess) {
            worstExcess = excess;
            reason.kind = FailReason::Kind::Channel;
            reason.channel = k;
            reason.cls = cls;
            reason.reading = r;
            reason.limit = limit;
        }
    }
    const bool similarityFails = unit.PEARSONEN != 0 && unit.PEARSONTHRES > unit.similarity;
    if (failing > 0) {
        reason.more = failing - 1 + (similarityFails ? 1 : 0);
    } else {
        // No channel failed yet the verdict is FAIL, so the similarity is the reason; more stays
        // 0.
        reason.kind = FailReason::Kind::Similarity;
    }
    return reason;
}

std::string FormatReason(const FailReason& reason) {
    char text[96];
    int n = 0;
    switch (reason.kind) {
        case FailReason::Kind::None:
            return {};
        case FailReason::Kind::Channel: {
            const bool high = reason.cls == ChannelClass::High;
            n = std::snprintf(text, sizeof text, "CH%d %s %u%c%u", reason.channel,
                              high ? "HIGH" : "LOW", unsigned{reason.reading}, high ? '>' : '<',
                              unsigned{reason.limit});
            break;
        }
        case FailReason::Kind::Similarity:
            n = std::snprintf(text, sizeof text, "SIM %.2f%%<%.2f%%", 100.0 * reason.similarity,
                              100.0 * reason.threshold);
            break;
    }
    // snprintf returns the length it wanted, or a negative value on error; the clamp keeps the
    // string inside the buffer.
    std::string out(text, static_cast<std::size_t>(std::clamp(n, 0, int{sizeof text} - 1)));
    if (reason.more > 0) out += " +" + std::to_string(reason.more);
    return out;
}

std::string FormatShortReason(const FailReason& reason) {
    std::string out;
    switch (reason.kind) {
        case FailReason::Kind::None:
            return {};
        case FailReason::Kind::Channel:
            out = "CH" + std::to_string(reason.channel) +
                  (reason.cls == ChannelClass::High ? " HIGH" : " LOW");
            break;
        case FailReason::Kind::Similarity:
            out = "SIM";
            break;
    }
    if (reason.more > 0) out += " +" + std::to_string(reason.more);
    return out;
}

int MaskedChannels(const engine::UnitChannelRecord& unit) {
    const int count = std::min<int>(unit.channelCount, engine::kMaxChannels);
    int masked = 0;
    for (int k = 0; k < count; ++k) {
        const std::uint8_t mode = unit.MASK[k];
        // Any mode other than the three judging ones counts, with the comparison's bool adding 0
        // or 1.
        masked += mode != engine::MODE_BOTH && mode != engine::MODE_LOW_ONLY &&
                  mode != engine::MODE_HIGH_ONLY;
    }
    return masked;
}

std::string FormatMasked(int masked) {
    return masked > 0 ? std::to_string(masked) + " masked" : std::string();
}

std::string PositionName(int row, int col) {
    return "R" + std::to_string(row) + "C" + std::to_string(col);
}

}  // namespace display
