// Pictures of the station on the simulated head for the README, taken of the whole screen
// (dialogs included) under a virtual X server: scripts/screenshots runs it at 1366 x 768.
//   station_screenshots measuring|startup|onekey|statistics ROWSxCOLS OUT.png
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/head_selection.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "display/color_bar.h"
#include "stats/statistics_window.h"
#include "uikit/message_presenter.h"

namespace {

void Shoot(const QString& path) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: station_screenshots measuring|startup|onekey|statistics RxC OUT.png\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string scene = argv[1];
    int rows = 2, cols = 2;
    if (std::sscanf(argv[2], "%dx%d", &rows, &cols) != 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[3]);

    uikit::BoxPresenter messages;
    app::CVareredaduzudEvavDlgDlg window(app::SimulatedHead(rows, cols, true), messages);
    if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
    window.show();
    window.OnInitDialog();

    const auto quit = [&window] {
        window.close();
        QTimer::singleShot(3000, qApp, &QCoreApplication::quit);
    };
    if (scene == "startup") {
        QTimer::singleShot(1500, &window, [&] { Shoot(out), quit(); });
    } else if (scene == "measuring") {
        QTimer::singleShot(rows * cols > 16 ? 16000 : 8000, &window, [&] { Shoot(out), quit(); });
    } else if (scene == "onekey") {
        QTimer::singleShot(8000, &window, [&] {
            QTimer::singleShot(1500, &window, [&] {
                Shoot(out);
                if (QWidget* box = QApplication::activeModalWidget()) box->close();  // Cancel
                quit();
            });
            window.OnCommand(app::kCmdOneKey);  // the question stays open until closed above
        });
    } else if (scene == "statistics") {
        QTimer::singleShot(6000, &window, [&] {
            window.Bar().MoveSelection(0, 1);  // R0C1, whose channel 7 reads above its limit
            QApplication::processEvents();
            window.OnCommand(app::kCmdStatistics);
            // Flagged channels first, as an engineer looking for trouble sorts them.
            for (auto* w : window.findChildren<stats::StatisticsWindow*>())
                if (auto* table = w->findChild<QTableView*>())
                    table->sortByColumn(stats::StatisticsModel::kFlags, Qt::DescendingOrder);
            QTimer::singleShot(12000, &window, [&] { Shoot(out), quit(); });
        });
    } else {
        return 2;
    }
    return QApplication::exec();
}
