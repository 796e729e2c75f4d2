// The MES route check's round trip on loopback: from a serial bound to a position until its
// answer holds (or frees) the position, the station's own work included (JSON, HTTP client,
// decoding, the gate, the station state's holds); p50 and p95 as counters. And the JSON work
// alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "app/mes_station.h"
#include "fake_mes.h"

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

void BM_CheckInRoundTrip(benchmark::State& state) {
    mestest::FakeMes fake;
    if (!fake.Start()) {
        state.SkipWithError("no fake MES");
        return;
    }
    QTemporaryDir dir;
    engine::StationState station;
    app::MesStation::Options options;
    options.settings.url = QUrl(fake.Url());
    options.settings.operation = "bench";
    options.databasePath = dir.filePath("records.sqlite");
    app::MesStation mes(options, station);
    mes.Start();
    mes.StartCheckOuts();
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        const QString serial = QStringLiteral("OK-%1").arg(++n);
        QElapsedTimer t;
        t.start();
        // The position cycles over a 2 x 2 grid as n goes 1, 2, 3, 4: (1,0), (0,1), (1,1), (0,0).
        // With four check-ins in rotation, each position has three iterations in which to leave
        // its previous state before it is bound again.
        mes.SerialBound(n % 4 % 2, n % 4 / 2, mes::CheckIn{"BENCH", "bench", "TP64", serial, 1, "R0C0", 1});
        // Each call waits up to 5 ms for events. The loop ends only when the position's state
        // moves off Checking.
        while (mes.Gate().At(n % 4 % 2, n % 4 / 2).state == mes::CellState::Checking)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double elapsed = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(elapsed / 1000);
        ms.push_back(elapsed);
        // The iteration's time is already recorded when any state other than Confirmed marks the
        // run as failed.
        if (mes.Gate().At(n % 4 % 2, n % 4 / 2).state != mes::CellState::Confirmed) state.SkipWithError("not confirmed");
    }
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
    state.counters["max_ms"] = Percentile(ms, 1.0);
    mes.Stop();
}
BENCHMARK(BM_CheckInRoundTrip)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Only the encoding and decoding, with no network. The answer decoded is a rejection for the same
// serial, so each pass also runs the decoder's rejection path.
void BM_CheckInJson(benchmark::State& state) {
    const QByteArray answer = R"({"Result":{"Result":"Success"},"PrimaryIdentifier":"SN-1","ValidationResults":[)"
                              R"({"UnitIdentifier":"SN-1","PositionNumber":1,"Result":"Rejected_Hold","Message":"hold"}]})";
    for (auto _ : state) {
        benchmark::DoNotOptimize(mes::EncodeCheckIn({"BENCH", "bench", "TP64", "SN-1", 1, "R0C0", 1}));
        QString error;
        benchmark::DoNotOptimize(mes::DecodeCheckInAnswer(answer, "SN-1", &error));
    }
}
BENCHMARK(BM_CheckInJson)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The event loop that the round-trip benchmark pumps needs the application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
