// Statistics cost per measurement cycle of an 8 x 8 station of 64-channel units at the default
// window of 100 cycles: the filing thread's copy into the inbox (all 64 units), and the user
// interface thread's drain into the rolling windows.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/station_state.h"
#include "stats/readings_inbox.h"
#include "stats/station_statistics.h"

namespace {

constexpr int kSide = 8;

engine::UnitChannelRecord MakeUnit(std::mt19937& rng) {
    engine::UnitChannelRecord unit;
    unit.channelCount = 64;
    std::uniform_int_distribution<int> around(2900, 3100);
    for (int k = 0; k < 64; ++k) {
        unit.REFERENCE[k] = 3000;
        unit.THRESHOLD_HIGH[k] = 3080;  // a few readings count as touched
        unit.THRESHOLD_LOW[k] = 2800;
        unit.readings[k] = static_cast<std::uint16_t>(around(rng));
    }
    return unit;
}

// One cycle = 64 filings handed over, then drained into the windows.
void BM_StatisticsPerCycle(benchmark::State& state) {
    std::mt19937 rng(3);
    std::vector<engine::UnitChannelRecord> units;
    for (int i = 0; i < 16; ++i) units.push_back(MakeUnit(rng));
    stats::ReadingsInbox inbox;
    stats::StationStatistics station;
    std::size_t turn = 0;
    for (auto _ : state) {
        for (int col = 0; col < kSide; ++col)
            for (int row = 0; row < kSide; ++row)
                inbox.ReadingsFiled(col, row, units[(turn + std::size_t(col * kSide + row)) % units.size()]);
        inbox.Drain([&](const stats::FiledReadings& f) { station.Add(f); });
        ++turn;
    }
    benchmark::DoNotOptimize(station.Unit(0, 0)->Sums(0));
}
BENCHMARK(BM_StatisticsPerCycle)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The user interface thread's part alone: 64 filings added to full windows.
void BM_WindowsPerCycle(benchmark::State& state) {
    std::mt19937 rng(5);
    std::vector<stats::FiledReadings> filed(64);
    for (int i = 0; i < 64; ++i) {
        const engine::UnitChannelRecord unit = MakeUnit(rng);
        filed[i].col = i % kSide;
        filed[i].row = i / kSide;
        filed[i].count = 64;
        filed[i].readings = unit.readings;
        filed[i].touched = stats::TouchedChannels(unit, 64);
    }
    stats::StationStatistics station;
    for (auto _ : state)
        for (const stats::FiledReadings& f : filed) station.Add(f);
    benchmark::DoNotOptimize(station.Unit(0, 0)->Sums(0));
}
BENCHMARK(BM_WindowsPerCycle)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
