/*
 * Failure rows are filtered by time range and station. Each valid row is then counted once under
 * its channel and once under its station, row and column position. Both tallies are ranked and
 * given running shares of the total. FormatPareto prints the result as text tables, and
 * CountAxisFor picks whole-number ticks for the chart. The class words map to the enum and back.
 */
#include "stats/failure_pareto.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace stats {

std::optional<FailureClass> ParseFailureClass(const std::string& text) {
    if (text == "HIGH") return FailureClass::High;
    if (text == "LOW") return FailureClass::Low;
    if (text == "SIMILARITY") return FailureClass::Similarity;
    return std::nullopt;
}

const char* FailureClassName(FailureClass kind) {
    switch (kind) {
        case FailureClass::High: return "HIGH";
        case FailureClass::Low: return "LOW";
        case FailureClass::Similarity: return "SIMILARITY";
    }
    return "";
}

namespace {

bool Valid(const FailureRow& r) {
    // Similarity rows must carry channel -1 and other rows 0..63. The -2 that FailureRowsFrom
    // gives unknown classes therefore fails here.
    const bool channelOk = r.kind == FailureClass::Similarity ? r.channel == -1 : (r.channel >= 0 && r.channel < 64);
    return channelOk && r.row >= 0 && r.col >= 0;
}

void Count(ParetoBar& bar, FailureClass kind) {
    ++bar.count;
    // Any kind other than High or Low counts as similarity.
    if (kind == FailureClass::High) ++bar.high;
    else if (kind == FailureClass::Low) ++bar.low;
    else ++bar.similarity;
}

// Largest first; a stable sort keeps the key order of the map for ties.
std::vector<ParetoBar> Ranked(std::vector<ParetoBar> bars, int total) {
    std::stable_sort(bars.begin(), bars.end(), [](const ParetoBar& a, const ParetoBar& b) { return a.count > b.count; });
    // Counts 5, 3 and 2 out of a total of 10 give shares 0.5, 0.8 and 1.0. Each ranking's counts
    // sum to the total, so its last share is 1.0.
    int running = 0;
    for (ParetoBar& bar : bars) {
        running += bar.count;
        bar.cumulativeShare = total > 0 ? double(running) / total : 0;
    }
    return bars;
}

}  // namespace

ParetoResult BuildPareto(std::span<const FailureRow> rows, const ParetoFilter& filter) {
    ParetoResult result;
    std::map<int, ParetoBar> channels;
    std::map<std::tuple<std::string, int, int>, ParetoBar> positions;
    for (const FailureRow& r : rows) {
        // The range is half-open, and the station filter runs before the validity check. As a
        // result, skipped counts only rows inside the range and station.
        if (r.timeMs < filter.fromMs || r.timeMs >= filter.toMs) continue;
        if (!filter.station.empty() && r.station != filter.station) continue;
        if (!Valid(r)) {
            ++result.skipped;
            continue;
        }
        ++result.total;
        ParetoBar& c = channels[r.channel];
        c.channel = r.channel;
        Count(c, r.kind);
        // The map's tuple key sorts by station, then row, then column. This gives the tie order
        // the stable sort keeps.
        ParetoBar& p = positions[{r.station, r.row, r.col}];
        p.station = r.station;
        p.row = r.row;
        p.col = r.col;
        Count(p, r.kind);
    }
    std::vector<ParetoBar> c, p;
    for (auto& [key, bar] : channels) c.push_back(bar);
    for (auto& [key, bar] : positions) p.push_back(bar);
    result.byChannel = Ranked(std::move(c), result.total);
    result.byPosition = Ranked(std::move(p), result.total);
    return result;
}

std::string FormatPareto(const ParetoResult& result) {
    char line[200];
    std::string failed;
    // A failedParts value of -1 means the count was not told, so its line is left out.
    if (result.failedParts >= 0) {
        std::snprintf(line, sizeof line, "Failed parts: %d (records with verdict FAIL)\n", result.failedParts);
        failed = line;
    }
    // The empty message appears only when there are no reasons and no known failed part.
    if (result.total == 0 && result.failedParts <= 0) return "No failures recorded in this range.\n";
    std::string out;
    auto row = [&](const char* label, const ParetoBar& b) {
        std::snprintf(line, sizeof line, "%-24s %7d %6d %6d %10d %7.1f%%\n", label, b.count, b.high, b.low,
                      b.similarity, 100.0 * b.cumulativeShare);
        out += line;
    };
    // Reasons, not parts: one part may fail on several channels, and a part that failed while
    // on the fixture keeps its reasons even when it passed in the end.
    std::snprintf(line, sizeof line,
                  "Failure reasons: %d (each channel and class a part failed on; a part may have several)\n",
                  result.total);
    out += line;
    out += failed;
    std::snprintf(line, sizeof line, "\n%-24s %7s %6s %6s %10s %8s\n", "Channel", "Reasons", "HIGH", "LOW",
                  "SIMILARITY", "Cum.");
    out += line;
    for (const ParetoBar& b : result.byChannel) {
        char label[32];
        // Channel -1 is the whole-unit similarity reason.
        if (b.channel < 0) std::snprintf(label, sizeof label, "similarity");
        else std::snprintf(label, sizeof label, "%d", b.channel);
        row(label, b);
    }
    std::snprintf(line, sizeof line, "\n%-24s %7s %6s %6s %10s %8s\n", "Position (station r,c)", "Reasons", "HIGH",
                  "LOW", "SIMILARITY", "Cum.");
    out += line;
    for (const ParetoBar& b : result.byPosition) {
        char label[64];
        // The station is cut to 14 characters so the label fits the 24-wide column.
        std::snprintf(label, sizeof label, "%.14s %d,%d", b.station.c_str(), b.row, b.col);
        row(label, b);
    }
    if (result.skipped > 0) {
        std::snprintf(line, sizeof line, "\n%d rows skipped: no valid channel or position.\n", result.skipped);
        out += line;
    }
    return out;
}

// With most 23, the steps tried are 1, 2, then 5; 5 times 5 reaches 23, so step 5 and top 25. With
// most 60, the steps run 1, 2, 5, 10, 20, giving step 20 and top 60. A most of 0 or less gives top
// 1 and step 1.
CountAxis CountAxisFor(int most) {
    most = std::max(most, 1);
    int step = 1;
    for (int power = 1; step * 5 < most; power *= 10)
        for (int m : {1, 2, 5}) {
            step = m * power;
            if (step * 5 >= most) break;
        }
    return {(most + step - 1) / step * step, step};
}

}  // namespace stats
