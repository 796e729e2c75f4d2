// One bar-graph frame at 1920 x 1080 as the widget makes it on a timer tick: readings renewed
// (as the measurement thread does), the judging pass under the state's lock, and the frame drawn
// into the window's backing store (here an image standing in for it). The widget draws straight
// into a raster backing store; the ViaImage variant is its fallback, drawing into a cached image
// and copying that onto the backing store. The floor is the least any full-frame repaint costs:
// fill a 1920 x 1080 image and copy it onto another. ratio_to_floor = frame time / median floor
// of the same run; the scheduler stalls threads now and then, so read the medians.
//
// RENDER_BENCH_PNG_DIR=/some/dir writes the last frame of each benchmark there as a PNG.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/bar_painter.h"
#include "display/frame_data.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kReadingSets = 32;  // precomputed reading sets, cycled through

std::vector<double> floorSeconds;  // every floor iteration of this run

double MedianFloor() {
    std::vector<double> v = floorSeconds;
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_Floor(benchmark::State& st) {
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    QImage screen(kWidth, kHeight, QImage::Format_RGB32);
    int shade = 0;
    for (auto _ : st) {
        const auto start = Clock::now();
        frame.fill(QColor(shade, 255 - shade, 128));
        {
            QPainter painter(&screen);
            painter.drawImage(0, 0, frame);
        }
        shade = (shade + 1) & 0xff;
        floorSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(screen.constBits());
    }
}

// Limits at +-15 % of a baseline around 3000, a view range of 0..5000, every fourth unit with
// the correlation check; a few channels low-only, high-only, hidden or shaded.
void SetUpStation(engine::StationData& d, int rows, int cols, int channels) {
    d.SetGrid(rows, cols);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> baseline(2500, 3500);
    for (int col = 0; col < cols; ++col)
        for (int row = 0; row < rows; ++row) {
            engine::UnitChannelRecord& unit = d.records[col][row];
            unit.channelCount = static_cast<std::uint8_t>(channels);
            unit.VIEWDATARANGE_MAX = 5000;
            unit.PEARSONEN = (row * cols + col) % 4 == 0;
            unit.PEARSONTHRES = 0.9;
            unit.freshReadings = true;  // as after the measurement filed its readings
            for (int k = 0; k < 64; ++k) {
                const int ref = baseline(rng);
                unit.REFERENCE[k] = static_cast<std::uint16_t>(ref);
                unit.THRESHOLD_HIGH[k] = static_cast<std::uint16_t>(ref * 115 / 100);
                unit.THRESHOLD_LOW[k] = static_cast<std::uint16_t>(ref * 85 / 100);
                unit.MASK[k] = k % 16 == 5    ? engine::MODE_LOW_ONLY
                               : k % 16 == 9  ? engine::MODE_HIDDEN
                               : k % 32 == 13 ? engine::MODE_SHADED
                               : k % 32 == 30 ? engine::MODE_HIGH_ONLY
                                              : engine::MODE_BOTH;
            }
        }
}

// Readings mostly within +-8 % of the baseline; about one in 64 strays to +-25 %.
using ReadingSet = std::vector<engine::ChannelValues>;
std::vector<ReadingSet> MakeReadings(const engine::StationData& d, int rows, int cols) {
    std::vector<ReadingSet> sets(kReadingSets, ReadingSet(static_cast<std::size_t>(rows * cols)));
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> spread(-8, 8), stray(-25, 25), pick(0, 63);
    for (ReadingSet& set : sets)
        for (int u = 0; u < rows * cols; ++u)
            for (int k = 0; k < 64; ++k)
                set[u][k] = static_cast<std::uint16_t>(
                    d.records[u % cols][u / cols].REFERENCE[k] *
                    (100 + (pick(rng) == 0 ? stray(rng) : spread(rng))) / 100);
    return sets;
}

void BM_Frame(benchmark::State& st, int rows, int cols, int channels, bool viaImage) {
    engine::StationState state;
    std::vector<ReadingSet> readings;
    state.Locked([&](engine::StationData& d) {
        SetUpStation(d, rows, cols, channels);
        readings = MakeReadings(d, rows, cols);
    });
    auto frame = std::make_unique<display::FrameData>();
    display::BarPainter painter;
    QImage image;
    QImage screen(kWidth, kHeight, QImage::Format_RGB32);
    const display::Canvas backingStore{reinterpret_cast<display::Rgb*>(screen.bits()), kWidth,
                                       kHeight, static_cast<int>(screen.bytesPerLine() / 4)};
    const display::HitInput hit{kWidth, kHeight, 700, 300};
    std::size_t set = 0;
    double seconds = 0;
    for (auto _ : st) {
        const auto start = Clock::now();
        state.Locked([&](engine::StationData& d) {
            for (int u = 0; u < rows * cols; ++u)
                d.records[u % cols][u / cols].readings = readings[set][u];
        });
        set = (set + 1) % readings.size();
        display::PrepareFrame(state, *frame, &hit);
        if (viaImage) {
            painter.Render(*frame, kWidth, kHeight, image);
            QPainter copy(&screen);
            copy.drawImage(0, 0, image);
        } else {
            painter.Render(*frame, backingStore);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(screen.constBits());
    }
    const double perFrame =
        seconds / static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1));
    const double floor = MedianFloor();
    st.counters["ratio_to_floor"] = floor > 0 ? perFrame / floor : 0;
    st.counters["floor_ms"] = floor * 1e3;
    st.counters["failCount"] = state.failCount.load();
    if (const char* dir = std::getenv("RENDER_BENCH_PNG_DIR"))
        screen.save(QString::fromLocal8Bit(dir) +
                    QStringLiteral("/frame_%1x%2x%3.png").arg(rows).arg(cols).arg(channels));
}

void BM_Frame4x4x64(benchmark::State& st) {
    BM_Frame(st, 4, 4, 64, false);
}
void BM_Frame8x8x64(benchmark::State& st) {
    BM_Frame(st, 8, 8, 64, false);
}
void BM_Frame2x2x40(benchmark::State& st) {
    BM_Frame(st, 2, 2, 40, false);
}
void BM_Frame4x4x64_ViaImage(benchmark::State& st) {
    BM_Frame(st, 4, 4, 64, true);
}

// The floor first: the frame benchmarks divide by its median.
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_Frame4x4x64)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Frame8x8x64)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Frame2x2x40)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Frame4x4x64_ViaImage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Painting needs a GUI application object; no display is needed for it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
