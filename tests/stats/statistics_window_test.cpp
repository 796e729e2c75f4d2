// The statistics window on the simulated head: figures appear and move while the head measures,
// pause holds them, exports write whole files (or say why not), and the window stops when its
// unit leaves the station or the feed goes away.
#include <gtest/gtest.h>

#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTemporaryDir>
#include <memory>

#include "engine/engine_fixture.h"
#include "stats/history_chart.h"
#include "stats/statistics_window.h"
#include "stats/stats_prefs.h"
#include "stats/stats_texts.h"
#include "support/qt_test_support.h"

namespace {

using testsupport::Pump;

class FixedFiles : public uikit::FileChooser {
public:
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString&) override { return path; }
    std::optional<QString> OpenFile(QWidget*, const QString&) override { return path; }
    std::optional<QString> path;
};

struct StatsWindowFixture : ::testing::Test {
    StatsWindowFixture() : rig(headsim::SimHead::MakeFactory()) {
        qputenv("STATION_SETTINGS_FILE", dir.filePath("station.conf").toUtf8());
        rig.engine.StartBringUp();
        EXPECT_TRUE(rig.WaitFor([&] {
            return rig.engine.Measuring() && rig.state.Snapshot().GUIROW == 2;
        }));
        feed = std::make_unique<stats::StatisticsFeed>(rig.state, stats::LoadStatsPrefs());
        stats::StatisticsWindowOptions options{&files, &messages, true, 1 << 20};  // refreshed by hand
        window = std::make_unique<stats::StatisticsWindow>(*feed, 1, 0, 1, options);
    }
    ~StatsWindowFixture() override {
        window.reset();
        feed.reset();
        rig.engine.StopAndJoin();
        qunsetenv("STATION_SETTINGS_FILE");
    }
    // Mean of channel 0 once at least `cycles` readings are in its window.
    double MeanAfter(int cycles) {
        double mean = -1;
        EXPECT_TRUE(Pump([&] {
            window->Refresh();
            const auto& rows = window->Model().Rows();
            if (rows.empty() || rows[0].channel != 0 || rows[0].figures.quietCount < cycles) return false;
            mean = *rows[0].figures.mean;
            return true;
        }, 15000));  // a hundred cycles of a head at bus timing take a few seconds
        return mean;
    }

    QTemporaryDir dir;
    enginetest::EngineRig rig;
    testsupport::RecordingPresenter messages;
    FixedFiles files;
    std::unique_ptr<stats::StatisticsFeed> feed;
    std::unique_ptr<stats::StatisticsWindow> window;
};

TEST_F(StatsWindowFixture, FiguresAppearAndMoveWhileTheHeadMeasures) {
    const double first = MeanAfter(3);
    ASSERT_EQ(window->Model().rowCount(), 40);
    const stats::ChannelRow& row = window->Model().Rows()[0];
    EXPECT_TRUE(row.figures.sigma.has_value());
    EXPECT_EQ(row.figures.snrState, stats::SnrState::NeedsTouch);
    // The simulated sensors are noisy: with more cycles in the window the mean moves.
    EXPECT_TRUE(Pump([&] { return MeanAfter(stats::kDefaultWindowLength) != first; }, 20000));
    EXPECT_EQ(window->Chart().LineCount(), 8 * 3);  // eight channels, each with both limits
    EXPECT_NE(window->StatusText(), QString::fromUtf8(stats::texts::kNoReadings.en));

    window->SetPaused(true);
    const double held = window->Model().Rows()[0].figures.mean.value();
    Pump([] { return false; }, 100);
    window->Refresh();
    EXPECT_EQ(window->Model().Rows()[0].figures.mean.value(), held);
    window->SetPaused(false);
}

TEST_F(StatsWindowFixture, ExportsWriteWholeFilesOrSayWhyNot) {
    MeanAfter(2);
    files.path = dir.filePath("table.csv");
    ASSERT_TRUE(window->ExportTable());
    QFile csv(*files.path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    EXPECT_TRUE(lines[0].startsWith("Channel,Mode,Quiet,Touched,Mean,Sigma"));
    EXPECT_EQ(lines.size(), 1 + 40 + 1);  // header, one line per channel, the final line break

    files.path = dir.filePath("chart.png");
    ASSERT_TRUE(window->ExportChart());
    QFile png(*files.path);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_TRUE(png.read(4) == QByteArray("\x89PNG", 4));

    files.path = dir.filePath("missing/folder/table.csv");
    EXPECT_FALSE(window->ExportTable());
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("missing/folder"), std::string::npos);
    files.path.reset();  // cancelled: nothing written, nothing said
    EXPECT_FALSE(window->ExportChart());
    EXPECT_EQ(messages.Texts().size(), 1u);
}

TEST_F(StatsWindowFixture, StopsWhenTheUnitLeavesOrTheFeedGoes) {
    MeanAfter(1);
    rig.state.Locked([](engine::StationData& d) { d.SetGrid(2, 1); });  // column 1 is gone
    window->Refresh();
    EXPECT_TRUE(window->Stopped());
    EXPECT_EQ(window->StatusText(), QString::fromUtf8(stats::texts::kUnitGone.en));

    stats::StatisticsWindowOptions options{&files, &messages, false, 1 << 20};
    stats::StatisticsWindow other(*feed, 0, 0, 0, options);
    EXPECT_FALSE(other.Stopped());
    feed.reset();  // the main window closing
    EXPECT_TRUE(other.Stopped());
    other.Refresh();  // nothing left to read: no crash
    EXPECT_EQ(other.StatusText(), QString::fromUtf8(stats::texts::kUnitGone.zh));
}

TEST_F(StatsWindowFixture, SettingsAreKeptAndBadValuesFallBack) {
    stats::StatsPrefs prefs = feed->Prefs();
    EXPECT_EQ(prefs.windowLength, 100);
    prefs.windowLength = 7;
    prefs.noiseShare = 0.5;
    feed->SetPrefs(prefs);
    EXPECT_EQ(stats::LoadStatsPrefs().windowLength, 7);
    EXPECT_EQ(stats::LoadStatsPrefs().noiseShare, 0.5);
    MeanAfter(7);
    EXPECT_LE(window->Model().Rows()[0].figures.quietCount, 7);

    {
        QSettings file(dir.filePath("station.conf"), QSettings::IniFormat);
        file.setValue("stats/windowLength", "lots");
        file.setValue("stats/noiseShare", -3);
        file.setValue("stats/historyMinutes", 100000);
    }
    const stats::StatsPrefs fallback = stats::LoadStatsPrefs();
    EXPECT_EQ(fallback.windowLength, 100);
    EXPECT_EQ(fallback.noiseShare, 0.25);
    EXPECT_EQ(fallback.historyMinutes, 5);
}

TEST_F(StatsWindowFixture, FitsTheScreenAndClosesOnEsc) {
    window->show();
    const QRect available = window->screen()->availableGeometry();
    EXPECT_LE(window->width(), available.width());
    EXPECT_LE(window->height() + 40, available.height()) << "its status line above the screen's edge";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// The defaults flag what matters, not the demo head's healthy channels (their noise takes 3 to
// 5 % of the band in a window of 100 cycles, far below the noise flag's 25 %).
TEST_F(StatsWindowFixture, TheDemosHealthyChannelsAreNotFlaggedByDefault) {
    ASSERT_GT(MeanAfter(stats::kDefaultWindowLength), 0);
    for (const stats::ChannelRow& r : window->Model().Rows()) {
        EXPECT_FALSE(r.figures.noisy) << r.channel;
        EXPECT_FALSE(r.figures.lowCapability) << r.channel;
        EXPECT_FALSE(r.figures.aboveAlways) << r.channel;
    }
}

}  // namespace
