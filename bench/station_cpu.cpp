// The whole station program on the simulated head (1 ms per report, 4 x 4 units of 64
// channels, 1920 x 1080, offscreen, real timers) for ten seconds; prints the CPU seconds the
// process used per wall-clock second as its last line. A second argument "stats" measures with
// a channel statistics window open.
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

    uikit::BoxPresenter messages;
    app::CVareredaduzudEvavDlgDlg window(app::SimulatedHead(4, 4, true, 64), messages);
    window.resize(1920, 1080);
    window.show();
    window.OnInitDialog();
    QTimer recordNow;
    // An acknowledgement: "Record now" records only parts begun on evidence of a new panel.
    QObject::connect(&recordNow, &QTimer::timeout, [&] { window.Records().EndParts(records::PartEnd::Acknowledged); });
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
            std::printf("cpu_per_wall=%.4f\n", cpu / elapsed);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    return QApplication::exec();
}
