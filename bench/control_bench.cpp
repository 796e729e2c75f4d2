// The control port's end of test: from the judging pass that gives the last position its
// verdict on readings taken after `start` to the moment a client in its own thread has read the
// whole answer line. The station is the window on the simulated head (2 x 2, 1 ms reports),
// recording each set in SQLite. Manual time: only that span is measured, not the waiting for
// readings. Counters: the worst iteration and the share over 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/head_selection.h"
#include "app/main_window.h"
#include "prefs/station_settings.h"

namespace {

class Silent : public uikit::MessagePresenter {
public:
    void Show(const engine::Message&, QWidget*) override {}
};

qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until done holds or the time is up.
template <typename F>
bool Pump(F done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

app::CVareredaduzudEvavDlgDlg* window = nullptr;
quint16 port = 0;

void BM_EndAnswersAfterItsJudgingPass(benchmark::State& state) {
    double worstMs = 0;
    int over = 0, runs = 0;
    for (auto _ : state) {
        std::atomic<qint64> receivedNs{0};
        std::atomic<bool> done{false}, ok{false};
        // A client of its own thread, blocking on its socket as a handler's program would.
        std::thread client([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(5000)) {
                s.write("{\"request\":\"start\"}\n");
                s.waitForBytesWritten(5000);
                while (!s.canReadLine() && s.waitForReadyRead(5000)) {
                }
                s.readLine();
                s.write("{\"request\":\"end\",\"timeoutMs\":20000}\n");
                s.waitForBytesWritten(5000);
                while (!s.canReadLine() && s.waitForReadyRead(25000)) {
                }
                receivedNs = SteadyNs();
                ok = s.readLine().contains("\"complete\":true");
            }
            done = true;
        });
        Pump([&] { return done.load(); }, 30000);
        client.join();
        const auto pass = window->Control().Hub()->LastEndPassNs();
        if (!ok || !pass) {
            state.SkipWithError("no complete end answer");
            return;
        }
        const double ms = (receivedNs.load() - *pass) / 1e6;
        state.SetIterationTime(ms / 1e3);
        worstMs = std::max(worstMs, ms);
        over += ms > 50.0;
        ++runs;
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["over_50ms"] = over;
    state.counters["runs"] = runs;
}
BENCHMARK(BM_EndAnswersAfterItsJudgingPass)->UseManualTime()->Iterations(40)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("STATION_SETTINGS_FILE", dir.filePath("station.conf").toUtf8());
    QApplication application(argc, argv);
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    prefs::OpenSettings()->setValue("control/listen", QStringLiteral("127.0.0.1:%1").arg(port));
    Silent messages;
    app::CVareredaduzudEvavDlgDlg station(app::SimulatedHead(2, 2, false, 40), messages);
    window = &station;
    station.resize(1366, 768);
    station.show();
    station.OnInitDialog();
    if (!Pump([&] { return station.Engine().Measuring() && station.Control().Hub(); }, 20000)) {
        std::fprintf(stderr, "the simulated station did not start measuring\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
