// Loading a 4 x 4 station against its floor: the loader's fixed pauses plus 1 ms per report.
// The figure is the median of the repetitions (the machine's scheduler stalls threads now and
// then for tens of milliseconds).
#include <benchmark/benchmark.h>

#include "bench_station.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_LoadStation4x4(benchmark::State& st) {
    bench::BenchStation s(4, 4);
    s.head->SetPollInterval(std::chrono::milliseconds(1));
    for (auto _ : st) {
        s.head->ClearTrace();
        const auto start = Clock::now();
        s.engine.LoadStation();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        st.SetIterationTime(seconds);
        // Six 20 ms pauses per unit (three arrays, the mask, the parameter record twice).
        const double floor = 16 * 6 * 0.020 + 0.001 * static_cast<double>(s.Reports());
        st.counters["load_ms"] = 1000.0 * seconds;
        st.counters["ratio_to_floor"] = seconds / floor;
    }
}

BENCHMARK(BM_LoadStation4x4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
