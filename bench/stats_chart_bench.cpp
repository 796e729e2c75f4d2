// The history chart at 1920 x 1080 with 64 channels of 1000 points each (and their limit
// lines): one redraw into an image, and a refresh with new points followed by a redraw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "stats/history_chart.h"

namespace {

// Builds 64 channels of 1000 points each, 300 apart in time, as a sine wave of amplitude 100
// around 3000. The shift moves the wave by whole points, so Channels(1) and Channels(2) differ at
// every point, and c * 7 gives each channel its own phase.
std::vector<stats::ChartedChannel> Channels(int shift) {
    std::vector<stats::ChartedChannel> channels;
    for (int c = 0; c < 64; ++c) {
        stats::ChartedChannel ch;
        ch.channel = c;
        // The two limits move one step apart per channel: channel 0 gets 3200 and 2800, and
        // channel 63 gets 3263 and 2737.
        ch.limits = {std::uint16_t(3200 + c), std::uint16_t(2800 - c), 3000, 0};
        for (int i = 0; i < 1000; ++i)
            ch.points.push_back({std::int64_t(i) * 300, 3000 + 100 * std::sin((i + shift + c * 7) * 0.05)});
        channels.push_back(std::move(ch));
    }
    return channels;
}

// Holds a chart the size of the image that already shows Channels(0), so each benchmark times only
// its loop body.
struct Rig {
    Rig() : chart(true, 5) {
        chart.resize(1920, 1080);
        // The 300000 matches the span of the points, 1000 × 300; the last point falls at 299700.
        chart.Show(Channels(0), 300000);
    }
    // Paints into the same image every time without clearing it; the painter ends when it goes out
    // of scope.
    void Redraw() {
        QPainter painter(&image);
        chart.render(&painter);
    }
    stats::HistoryChart chart;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};
};

void BM_ChartRedraw(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) rig.Redraw();
}
BENCHMARK(BM_ChartRedraw)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ChartRefreshAndRedraw(benchmark::State& state) {
    Rig rig;
    const auto a = Channels(1), b = Channels(2);
    bool flip = false;
    for (auto _ : state) {
        // Alternates between a and b, so every Show hands the chart different points from the ones
        // it showed last.
        rig.chart.Show((flip = !flip) ? a : b, 300000);
        rig.Redraw();
    }
}
BENCHMARK(BM_ChartRefreshAndRedraw)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
