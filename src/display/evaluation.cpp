#include "display/evaluation.h"

#include <algorithm>
#include <cmath>

namespace display {
namespace {

using engine::kMaxChannels;
using engine::UnitChannelRecord;

constexpr bool IsJudgedMode(std::uint8_t mode) {
    return mode == engine::MODE_BOTH || mode == engine::MODE_LOW_ONLY ||
           mode == engine::MODE_HIGH_ONLY;
}

// The channel count as a bound on the 64 slots (the field is a byte and may hold more).
int BoundedCount(const UnitChannelRecord& unit) {
    return std::min<int>(unit.channelCount, kMaxChannels);
}

// The grid actually visited: GUIROW/GUICOL are plain ints, so keep them within the records
// held. A grid refused by SetGrid can only come from a direct write; it is still walked inside
// the held records rather than read past them.
struct Grid {
    int rows;
    int cols;
};

Grid VisitedGrid(const engine::StationData& station) {
    return {std::clamp(station.GUIROW, 0, engine::kMaxGridRows),
            std::clamp(station.GUICOL, 0, engine::kMaxGridCols)};
}

// Calls fn(row, col, record) for every unit of the grid, row by row.
template <typename Station, typename F>
void ForEachUnit(Station& station, F&& fn) {
    const Grid grid = VisitedGrid(station);
    for (int row = 0; row < grid.rows; ++row)
        for (int col = 0; col < grid.cols; ++col)
            if (auto* record = station.Record(col, row)) fn(row, col, *record);
}

}  // namespace

ChannelClass ClassifyChannel(const UnitChannelRecord& unit, int c) {
    if (c < 0 || c >= kMaxChannels) return ChannelClass::Pass;
    const std::uint16_t r = unit.readings[c];
    if (r > unit.THRESHOLD_HIGH[c]) return ChannelClass::High;  // tested first: crossed limits are high
    if (r < unit.THRESHOLD_LOW[c]) return ChannelClass::Low;
    return ChannelClass::Pass;
}

void UpdateExcessLatches(UnitChannelRecord& unit) {
    const int slots = std::max(BoundedCount(unit), 2);
    for (int i = 0; i < slots; ++i) {
        const int c = unit.CHANNELORDER[i];
        if (c >= kMaxChannels) continue;  // an order byte may hold up to 255
        const bool above = unit.readings[c] > unit.THRESHOLD_HIGH[c];
        unit.excessLatches[c] |= static_cast<std::uint8_t>(IsJudgedMode(unit.MASK[c]) & above);
    }
}

double ComputeCorrelation(UnitChannelRecord& unit) {
    // Integer sums: 64 products of two u16 stay far below 2^53, so converting them to double
    // gives exactly the double-precision sums, and every term below is exact up to the product
    // of the two spreads.
    std::uint64_t sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
    for (int k = 0; k < kMaxChannels; ++k) {
        const std::uint32_t m = unit.MASK[k] == engine::MODE_BOTH ? 1 : 0;
        const std::uint32_t x = m * unit.readings[k];  // products of two u16 fit in 32 bits
        const std::uint32_t y = m * unit.REFERENCE[k];
        sx += x;
        sy += y;
        sxy += std::uint64_t{x * y};
        sxx += std::uint64_t{x * x};
        syy += std::uint64_t{y * y};
    }
    constexpr double n = kMaxChannels;  // all 64 slots take part, excluded ones as (0, 0)
    const double dx = static_cast<double>(sx), dy = static_cast<double>(sy);
    const double numerator = static_cast<double>(sxy) - dx * dy / n;
    const double spreadX = static_cast<double>(sxx) - dx * dx / n;
    const double spreadY = static_cast<double>(syy) - dy * dy / n;
    const double product = spreadX * spreadY;
    // A spread that rounds to zero or below is a degenerate one; sqrt of it would give NaN.
    unit.similarity = product > 0.0 ? numerator / std::sqrt(product) : 0.0;
    return unit.similarity;
}

Verdict JudgeUnit(const UnitChannelRecord& unit) {
    // Branch-free over the slots: readings scatter around the limits, so a branch per channel
    // would mispredict often on a 5 ms repaint of up to 64 units.
    unsigned failed = 0;
    unsigned active = 0;
    for (int k = 0; k < kMaxChannels; ++k) {
        const unsigned mode = unit.MASK[k];
        const unsigned both = mode == engine::MODE_BOTH;
        const unsigned above = unit.readings[k] > unit.THRESHOLD_HIGH[k];
        const unsigned below = unit.readings[k] < unit.THRESHOLD_LOW[k];
        failed |= (above & (both | (mode == engine::MODE_HIGH_ONLY))) |
                  (below & (both | (mode == engine::MODE_LOW_ONLY)));
        active |= both;
    }
    if (!active) return VERDICT_LOAD;  // no MODE_BOTH channel: nothing on the fixture to judge
    if (failed) return VERDICT_FAIL;
    if (unit.PEARSONEN != 0 && unit.PEARSONTHRES > unit.similarity) return VERDICT_FAIL;
    return VERDICT_PASS;
}

Verdict UnitVerdict(const UnitChannelRecord& unit) {
    return unit.freshReadings ? JudgeUnit(unit) : VERDICT_WAIT;
}

int JudgeStation(engine::StationData& station,
                 const std::function<void(int row, int col, Verdict)>& onVerdict) {
    int fails = 0;
    ForEachUnit(station, [&](int row, int col, const UnitChannelRecord& unit) {
        Verdict verdict = UnitVerdict(unit);
        switch (station.holds[col][row]) {
            case engine::PositionHold::None: break;
            case engine::PositionHold::Wait: verdict = VERDICT_WAIT; break;
            case engine::PositionHold::Fail: verdict = VERDICT_FAIL; break;
        }
        if (onVerdict) onVerdict(row, col, verdict);
        if (verdict == VERDICT_FAIL) ++fails;
    });
    return fails;
}

bool AutoResetLatches(engine::StationData& station, int failCount) {
    const Grid grid = VisitedGrid(station);
    if (failCount != 0 || grid.rows * grid.cols == 0) return false;
    // A position held back (its route check pending) has no verdict yet: the parts do not end.
    bool held = false;
    ForEachUnit(station, [&](int row, int col, const UnitChannelRecord&) {
        held = held || station.holds[col][row] != engine::PositionHold::None;
    });
    if (held) return false;
    // Totals over the whole station, not per unit.
    int judged = 0;
    int latched = 0;
    ForEachUnit(station, [&](int, int, const UnitChannelRecord& unit) {
        const int count = BoundedCount(unit);
        for (int k = 0; k < count; ++k) {
            if (IsJudgedMode(unit.MASK[k])) ++judged;
            if (unit.excessLatches[k] != 0) ++latched;
        }
    });
    if (judged != latched) return false;
    station.ClearExcessLatches();
    return true;
}

void SetExcessIndication(engine::StationData& station, std::uint8_t guioverd) {
    station.display.excessIndication = guioverd;
}

JudgingPass RunJudgingPass(engine::StationData& station, int previousFailCount) {
    JudgingPass pass;
    pass.failCount = previousFailCount;
    ForEachUnit(station, [](int, int, UnitChannelRecord& unit) {
        UpdateExcessLatches(unit);
        if (unit.PEARSONEN != 0) ComputeCorrelation(unit);
    });
    if (station.display.showVerdict != 0) {
        const int cols = VisitedGrid(station).cols;
        pass.failCount = JudgeStation(station, [&](int row, int col, Verdict verdict) {
            const int unitNumber = cols * row + col;
            // Only a grid set past SetGrid reaches beyond the unit numbers held; such a unit
            // still counts in the fail count.
            if (unitNumber < engine::kMaxUnits) pass.verdicts[unitNumber] = verdict;
            if (verdict == VERDICT_WAIT) ++pass.waiting;
        });
        pass.judged = true;
    }
    pass.latchesReset = AutoResetLatches(station, pass.failCount);
    return pass;
}

}  // namespace display
