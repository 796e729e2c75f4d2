// The period of one measurement cycle against its floor: the cycle's fixed pauses plus 1 ms
// for every report it must exchange. The machine's scheduler now and then stalls a thread for
// tens of milliseconds, so the figure is the median cycle; the mean is reported beside it.
// The second benchmark runs the same cycle with the exchange log on (a file per run).
// The head answers at bus timing (one report per 1 ms poll). A cycle's readings are filed
// together once the stream is shown in step after them: the latency that adds, from a unit's
// last raw-read reply to its filing, is reported as a median and 99th percentile.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_station.h"
#include "engine/readings_observer.h"

namespace {

using Clock = std::chrono::steady_clock;

// When each unit's readings were filed, in filing order.
struct FilingTimes : engine::ReadingsObserver {
    void ReadingsFiled(int, int, const engine::UnitChannelRecord&) override { times.push_back(Clock::now()); }
    std::vector<Clock::time_point> times;
};

// For each unit read, in order: when its last raw-read reply arrived (the deselect follows it).
std::vector<Clock::time_point> ReadTimes(const headsim::SimHead& head) {
    std::vector<Clock::time_point> out;
    Clock::time_point lastReply{};
    for (const auto& e : head.Trace()) {
        if (e.direction == headsim::TraceEntry::Direction::FromHead) {
            lastReply = e.time;
        } else if (e.bytes[1] == 0xAA && e.bytes[3] == headlink::CMD_SELECT_UNIT && e.bytes[5] == 0) {
            out.push_back(lastReply);
        }
    }
    return out;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

void RunCycles(benchmark::State& st, bool logged) {
    const int side = static_cast<int>(st.range(0));
    bench::BenchStation s(side, side);
    const std::string logPath = "/tmp/cycle_bench_" + std::to_string(::getpid()) + ".log";
    if (logged) s.link.SetExchangeLog(headlink::ExchangeLog::Open(logPath));
    s.link.ReadConfigRecord();
    s.link.ReadUnitTable();
    s.state.Locked([&](engine::StationData& d) { d.SetGrid(side, side); });
    s.head->SetPollInterval(std::chrono::milliseconds(1));
    s.engine.RunCycle();  // warm up

    s.head->ClearTrace();
    FilingTimes filed;
    s.state.SetReadingsObserver(&filed);
    std::vector<double> cycles;
    for (auto _ : st) {
        const auto start = Clock::now();
        s.engine.RunCycle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        st.SetIterationTime(seconds);
        cycles.push_back(seconds);
    }
    // Three IO read-modify-writes with two 10 ms pauses each.
    const double pauses = 3 * 0.020;
    const double n = static_cast<double>(cycles.size());
    const double floor = pauses + 0.001 * static_cast<double>(s.Reports()) / n;
    double mean = 0;
    for (double c : cycles) mean += c / n;
    std::nth_element(cycles.begin(), cycles.begin() + cycles.size() / 2, cycles.end());
    const double median = cycles[cycles.size() / 2];
    st.counters["floor_ms"] = 1000.0 * floor;
    st.counters["median_ms"] = 1000.0 * median;
    st.counters["ratio_to_floor"] = median / floor;
    st.counters["ratio_mean"] = mean / floor;
    s.state.SetReadingsObserver(nullptr);
    const auto read = ReadTimes(*s.head);
    std::vector<double> latency;
    for (std::size_t i = 0; i < read.size() && i < filed.times.size(); ++i)
        latency.push_back(std::chrono::duration<double, std::milli>(filed.times[i] - read[i]).count());
    st.counters["filing_latency_p50_ms"] = Percentile(latency, 0.5);
    st.counters["filing_latency_p99_ms"] = Percentile(latency, 0.99);
    if (logged) {
        s.link.SetExchangeLog(nullptr);
        std::remove(logPath.c_str());
    }
}

void BM_MeasurementCycle(benchmark::State& st) { RunCycles(st, false); }
void BM_MeasurementCycleLogged(benchmark::State& st) { RunCycles(st, true); }

BENCHMARK(BM_MeasurementCycle)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

BENCHMARK(BM_MeasurementCycleLogged)
    ->Arg(1)->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace
