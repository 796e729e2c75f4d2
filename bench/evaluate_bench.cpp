// Cost of one repaint's evaluation: an 8 x 8 station of 64-channel units with the correlation
// check on, readings scattered around their limits and renewed before every pass.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "display/evaluation.h"

namespace {

constexpr int kRows = 8;
constexpr int kCols = 8;
constexpr int kFrames = 64;  // precomputed reading sets, cycled through

engine::StationData MakeStation() {
    engine::StationData station;
    station.SetGrid(kRows, kCols);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> baseline(2500, 3500);
    for (int col = 0; col < kCols; ++col)
        for (int row = 0; row < kRows; ++row) {
            engine::UnitChannelRecord& unit = station.records[col][row];
            unit.channelCount = 64;
            unit.PEARSONEN = 1;
            unit.PEARSONTHRES = 0.9;
            unit.freshReadings = true;  // as after the measurement filed its readings
            for (int k = 0; k < 64; ++k) {
                const int ref = baseline(rng);
                unit.REFERENCE[k] = static_cast<std::uint16_t>(ref);
                unit.THRESHOLD_HIGH[k] = static_cast<std::uint16_t>(ref * 115 / 100);
                unit.THRESHOLD_LOW[k] = static_cast<std::uint16_t>(ref * 85 / 100);
                unit.MASK[k] = k % 16 == 5 ? engine::MODE_LOW_ONLY
                             : k % 16 == 9 ? engine::MODE_HIDDEN
                                           : engine::MODE_BOTH;
            }
        }
    return station;
}

// Readings mostly within +-8 % of the baseline; about one channel in 64 strays to +-25 %, so a
// changing part of the units crosses a limit in each frame.
std::vector<std::array<engine::ChannelValues, kRows * kCols>> MakeFrames(
    const engine::StationData& station) {
    std::vector<std::array<engine::ChannelValues, kRows * kCols>> frames(kFrames);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> spread(-8, 8);
    std::uniform_int_distribution<int> stray(-25, 25);
    std::uniform_int_distribution<int> pick(0, 63);
    for (auto& frame : frames)
        for (int u = 0; u < kRows * kCols; ++u) {
            const engine::UnitChannelRecord& unit = station.records[u % kCols][u / kCols];
            for (int k = 0; k < 64; ++k)
                frame[u][k] = static_cast<std::uint16_t>(
                    unit.REFERENCE[k] * (100 + (pick(rng) == 0 ? stray(rng) : spread(rng))) / 100);
        }
    return frames;
}

void BM_JudgingPass8x8(benchmark::State& state) {
    engine::StationData station = MakeStation();
    const auto frames = MakeFrames(station);
    int failCount = 0;
    std::size_t frame = 0;
    for (auto _ : state) {
        // The copy (8 KiB) stays inside the timing: pausing the clock would cost more than it.
        for (int u = 0; u < kRows * kCols; ++u)
            station.records[u % kCols][u / kCols].readings = frames[frame][u];
        frame = (frame + 1) % frames.size();
        const display::JudgingPass pass = display::RunJudgingPass(station, failCount);
        failCount = pass.failCount;
        benchmark::DoNotOptimize(pass);
    }
    state.counters["failCount"] = failCount;  // of the last pass: a sanity check on the data
}
BENCHMARK(BM_JudgingPass8x8)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
