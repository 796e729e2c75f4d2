#pragma once
// The statistics window of one unit: the table of channel figures over the rolling window,
// the history chart of the chosen channels, pause and resume, export of the table (CSV) and the
// chart (PNG). Several may be open; each stops, and says so, when its unit leaves the station.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "stats/channel_history.h"
#include "stats/statistics_feed.h"
#include "stats/statistics_model.h"
#include "uikit/file_chooser.h"
#include "uikit/message_presenter.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace stats {

class HistoryChart;

struct StatisticsWindowOptions {
    uikit::FileChooser* files = nullptr;
    uikit::MessagePresenter* messages = nullptr;
    bool english = true;
    int refreshMs = 500;
};

class StatisticsWindow : public QWidget {
public:
    // The unit at display position (col, row), called unit `unit` in the title.
    StatisticsWindow(StatisticsFeed& feed, int col, int row, int unit, StatisticsWindowOptions options,
                     QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    // Takes the figures and the chart from the feed now (the timer does it every refreshMs).
    void Refresh();
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    bool Stopped() const { return stopped_; }
    // Asks for a file and writes the table or the chart; false when cancelled or not written.
    bool ExportTable();
    bool ExportChart();

    StatisticsModel& Model() { return *model_; }
    HistoryChart& Chart() { return *chart_; }
    QString StatusText() const;

private:
    void Stop();
    void RedrawChart(std::int64_t nowMs);
    void ApplySettings();

    QPointer<StatisticsFeed> feed_;
    int listener_ = 0;
    int col_, row_, unit_;
    StatisticsWindowOptions options_;
    StatisticsModel* model_;
    HistoryChart* chart_;
    ChannelHistory history_;
    QTableView* table_;
    QLabel* status_;
    QPushButton* pause_;
    QSpinBox* length_;
    QSpinBox* noise_;
    QTimer timer_;
    bool paused_ = false;
    bool stopped_ = false;
    bool chosenOnce_ = false;  // the first channels were chosen for the chart
};

}  // namespace stats
