// The whole station program on the simulated head (1 ms per report, 4 x 4 units of 64
// channels, 1920 x 1080, offscreen, real timers) for ten seconds; prints the CPU seconds the
// process used per wall-clock second as its last line. A second argument "stats" measures with
// a channel statistics window open. A third argument "presence" turns the records' presence rule
// on; "mes" has the MES hand-off on against a fake MES in the process (every position scanned
// and checked in before each acknowledgement, and checked out after it).
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/head_selection.h"
#include "app/main_window.h"
#include "prefs/station_settings.h"
#include "uikit/message_presenter.h"
#ifdef STATION_CPU_MES
#include "fake_mes.h"
#endif

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Test records on, in a folder of this run: every position is recorded every two seconds.
    QTemporaryDir records;
    qputenv("XDG_DATA_HOME", records.filePath("data").toUtf8());
    qputenv("STATION_SETTINGS_FILE", records.filePath("station.conf").toUtf8());
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const bool statistics = argc > 2 && std::string(argv[2]) == "stats";
    // "presence": the records' presence rule on as well.
    if (argc > 3 && std::string(argv[3]) == "presence") prefs::OpenSettings()->setValue("records/presence", true);
    const bool withMes = argc > 3 && std::string(argv[3]) == "mes";
#ifdef STATION_CPU_MES
    mestest::FakeMes fake;
    if (withMes && fake.Start()) prefs::OpenSettings()->setValue("mes/url", fake.Url());
#endif

    uikit::BoxPresenter messages;
    app::CVareredaduzudEvavDlgDlg window(app::SimulatedHead(4, 4, true, 64), messages);
    window.resize(1920, 1080);
    window.show();
    window.OnInitDialog();
    QTimer recordNow;
    // An acknowledgement: "Record now" records only parts begun on evidence of a new panel.
    int scanned = 0;
    QObject::connect(&recordNow, &QTimer::timeout, [&] {
        window.Records().EndParts(records::PartEnd::Acknowledged);
        // With the MES: a serial for every position, checked in before the next acknowledgement.
        for (int k = 0; withMes && k < 16; ++k) window.Records().GiveSerial(QStringLiteral("OK-%1").arg(++scanned));
    });
    recordNow.start(2000);

    // Measure once the station is loaded and measuring.
    QElapsedTimer wall;
    double cpuStart = 0;
    QTimer::singleShot(4000, [&] {
        if (statistics) window.OnCommand(app::kCmdStatistics);
        std::printf("measuring=%d rows=%d\n", window.Engine().Measuring() ? 1 : 0,
                    window.State().Snapshot().GUIROW);
        wall.start();
        cpuStart = CpuSeconds();
        QTimer::singleShot(seconds * 1000, [&] {
            const double cpu = CpuSeconds() - cpuStart;
            const double elapsed = wall.elapsed() / 1000.0;
            std::printf("cpu_seconds=%.3f wall_seconds=%.3f\n", cpu, elapsed);
#ifdef STATION_CPU_MES
            if (withMes) std::printf("mes_check_outs_received=%zu\n", fake.CheckOuts().size());
#endif
            std::printf("cpu_per_wall=%.4f\n", cpu / elapsed);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    return QApplication::exec();
}
