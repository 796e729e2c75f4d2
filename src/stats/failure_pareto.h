#pragma once
// The failure Pareto: which channels and which fixture positions fail most, over a time range,
// from plain failure rows (one per reason a tested part failed). No database here: the records
// query hands over rows, tests hand over a fixture.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stats {

enum class FailureClass { High, Low, Similarity };

// "HIGH", "LOW", "SIMILARITY" as stored; nullopt for anything else.
std::optional<FailureClass> ParseFailureClass(const std::string& text);
const char* FailureClassName(FailureClass kind);

struct FailureRow {
    std::string station;
    int row = 0, col = 0, unit = 0;
    int channel = -1;  // -1: the similarity of the whole unit
    FailureClass kind = FailureClass::High;
    std::int64_t timeMs = 0;  // milliseconds since the epoch, UTC
};

struct ParetoFilter {
    std::int64_t fromMs = 0;  // inclusive
    std::int64_t toMs = 0;    // exclusive; a range with toMs <= fromMs holds nothing
    std::string station;      // empty: every station
};

struct ParetoBar {
    // Per channel: channel (-1 = similarity). Per position: station, row, col.
    int channel = -1;
    std::string station;
    int row = 0, col = 0;
    int count = 0;
    int high = 0, low = 0, similarity = 0;
    double cumulativeShare = 0;  // of all failures in the range, this bar and those before it
};

struct ParetoResult {
    std::vector<ParetoBar> byChannel;   // largest first; ties in channel order
    std::vector<ParetoBar> byPosition;  // largest first; ties by station, row, column
    int total = 0;                      // failure reasons in the range (a part may have several)
    int skipped = 0;                    // rows in the range that name no valid channel or position
    int failedParts = -1;               // parts that ended FAIL in the range; -1 when not told
};

ParetoResult BuildPareto(std::span<const FailureRow> rows, const ParetoFilter& filter);

// The count axis of a chart whose largest bar is `most`: whole-number ticks every `step`
// (1, 2 or 5 times a power of ten, at most about five of them) up to `top`, the first tick at
// or above `most`.
struct CountAxis {
    int top = 1, step = 1;
};
CountAxis CountAxisFor(int most);

// Plain rows from the records' failure rows (any type with station, row, col, unit, channel,
// kind and timeMs; station and kind as text with toStdString()). A row of an unknown class
// keeps channel -2, so the Pareto counts it as skipped rather than under a wrong class.
template <typename Rows>
std::vector<FailureRow> FailureRowsFrom(const Rows& rows) {
    std::vector<FailureRow> out;
    for (const auto& r : rows) {
        const std::optional<FailureClass> kind = ParseFailureClass(r.kind.toStdString());
        out.push_back(FailureRow{r.station.toStdString(), r.row, r.col, r.unit, kind ? r.channel : -2,
                                 kind.value_or(FailureClass::High), r.timeMs});
    }
    return out;
}

// The result as a plain-text table for the command line: a header with the reasons and the
// failed parts, then both tables.
std::string FormatPareto(const ParetoResult& result);

}  // namespace stats
