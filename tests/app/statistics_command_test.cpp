// The statistics commands open one window per command for the selected unit, only while a
// station is loaded; the windows outlive nothing they read.
#include <QTemporaryDir>

#include "records/time_range.h"
#include "stats/statistics_window.h"
#include "window_fixture.h"

namespace apptest {
namespace {

struct StatisticsCommands : WindowFixture {
    void SetUp() override {
        qputenv("STATION_SETTINGS_FILE", dir.filePath("station.conf").toUtf8());
        Open();
        ASSERT_TRUE(Measuring());
    }
    void TearDown() override { qunsetenv("STATION_SETTINGS_FILE"); }
    // The window's children of one class (the statistics classes carry no meta-object of their own).
    template <typename T = stats::StatisticsWindow>
    QList<T*> Windows() {
        QList<T*> found;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (auto* s = dynamic_cast<T*>(w)) found.append(s);
        return found;
    }
    QTemporaryDir dir;
};

TEST_F(StatisticsCommands, OneWindowPerCommandForTheSelectedUnit) {
    window->State().Locked([](engine::StationData& d) {
        d.display.selectedRow = 1;
        d.display.selectedCol = 0;
    });
    window->OnCommand(app::kCmdUnitStatistics);
    window->OnCommand(app::kCmdStatistics);
    ASSERT_EQ(Windows().size(), 2);
    stats::StatisticsWindow* w = Windows()[0];
    // The simulated head's texts are Chinese.
    EXPECT_TRUE(w->windowTitle().contains(QString::fromUtf8("单元 2 (R1C0)")))
        << w->windowTitle().toStdString();
    EXPECT_TRUE(Pump([&] {
        w->Refresh();
        return !w->Model().Rows().empty() && w->Model().Rows()[0].figures.quietCount > 0;
    }));
    w->close();  // deletes itself
    EXPECT_TRUE(Pump([&] { return Windows().size() == 1; }));

    window->State().Locked([](engine::StationData& d) { d.SetGrid(0, 0); });
    window->OnCommand(app::kCmdStatistics);  // no station: no window
    EXPECT_EQ(Windows().size(), 1);
    window.reset();  // closes with a statistics window still open
}

// It opens on the production day so far, as the records' "Today" counts it.
TEST_F(StatisticsCommands, ParetoReadsTheProductionDaySoFarFromTheFailureSource) {
    std::int64_t from = 0, to = 0;
    window->SetFailureSource([&](std::int64_t f, std::int64_t t) {
        from = f;
        to = t;
        return std::vector<stats::FailureRow>{{"A", 0, 1, 1, 3, stats::FailureClass::High, t - 1}};
    });
    window->OnCommand(app::kCmdFailurePareto);
    EXPECT_EQ(from, records::ProductionDayStartMs(records::ShiftDayOf(to - 1).day));
    EXPECT_GT(to, QDateTime::currentMSecsSinceEpoch() - 60000);
    ASSERT_EQ(Windows<stats::ParetoView>().size(), 1);
    EXPECT_EQ(Windows<stats::ParetoView>()[0]->Result().total, 1);
}

}  // namespace
}  // namespace apptest
