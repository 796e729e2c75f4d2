/*
 * Shows one unit's channel statistics in its own window. On each timer tick, Refresh copies the
 * unit's record under the state's lock and drains the feed. It then computes figures per channel
 * from the feed's rolling window, hands the rows to the model and redraws the history chart. The
 * history itself arrives through a feed listener that keeps only filings for this window's column
 * and row. The window stops for good when its unit leaves the grid or the feed is destroyed.
 */
#include "stats/statistics_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "uikit/window_fit.h"
#include "stats/csv_line.h"
#include "stats/history_chart.h"
#include "stats/stats_texts.h"

namespace stats {

namespace {

constexpr int kHistoryBuckets = 1000;
constexpr int kFirstCharted = 8;  // channels on the chart when the window opens

// Uses the same steady clock as FiledReadings::timeMs, so history times and "now" can be compared.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString Tr(const texts::Text& t, bool english) { return QString::fromUtf8(t(english)); }

}  // namespace

StatisticsWindow::StatisticsWindow(StatisticsFeed& feed, int col, int row, int unit,
                                   StatisticsWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window),
      feed_(&feed),
      col_(col),
      row_(row),
      unit_(unit),
      options_(options),
      model_(new StatisticsModel(options.english, this)),
      chart_(new HistoryChart(options.english, feed.Prefs().historyMinutes)),
      history_(std::int64_t(feed.Prefs().historyMinutes) * 60000, kHistoryBuckets) {
    const bool en = options_.english;
    setWindowTitle(Tr(texts::kWindowTitle, en).arg(unit).arg(row).arg(col));

    length_ = new QSpinBox;
    length_->setRange(1, kMaxWindowLength);
    length_->setKeyboardTracking(false);  // a new length starts the windows afresh: only once typed
    noise_ = new QSpinBox;
    noise_->setRange(1, 100);
    noise_->setSuffix(QStringLiteral(" %"));
    // Like the length box, the noise box applies its value only once typing is done.
    noise_->setKeyboardTracking(false);
    pause_ = new QPushButton(Tr(texts::kPause, en));
    auto* exportTable = new QPushButton(Tr(texts::kExportTable, en));
    auto* exportChart = new QPushButton(Tr(texts::kExportChart, en));
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(Tr(texts::kWindowLength, en)));
    controls->addWidget(length_);
    controls->addWidget(new QLabel(Tr(texts::kNoiseShare, en)));
    controls->addWidget(noise_);
    controls->addStretch(1);
    controls->addWidget(pause_);
    controls->addWidget(exportTable);
    controls->addWidget(exportChart);

    table_ = new QTableView;
    table_->setModel(model_);
    table_->setSortingEnabled(true);
    // This sets the model's starting sort through its sort() override.
    table_->sortByColumn(StatisticsModel::kChannel, Qt::AscendingOrder);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(table_);
    split->addWidget(chart_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    status_ = new QLabel(Tr(texts::kNoReadings, en));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(split, 1);
    layout->addWidget(status_);

    connect(pause_, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
    connect(exportTable, &QPushButton::clicked, this, [this] { ExportTable(); });
    connect(exportChart, &QPushButton::clicked, this, [this] { ExportChart(); });
    // Both boxes go through ApplySettings, which saves the shared preferences and refreshes the
    // window.
    connect(length_, &QSpinBox::valueChanged, this, [this] { ApplySettings(); });
    connect(noise_, &QSpinBox::valueChanged, this, [this] { ApplySettings(); });
    // Toggling a check box redraws the chart at once instead of at the next tick.
    model_->OnChartedChanged([this] { RedrawChart(NowMs()); });

    listener_ = feed.Listen(StatisticsFeed::Listener{
        [this](const FiledReadings& f) {
            // Runs inside the feed's drain on the user-interface thread. Filings for other
            // positions are ignored. History keeps growing while the window is paused.
            if (f.col == col_ && f.row == row_) history_.Add(f.timeMs, f.readings, f.count);
        },
        [this] {
            // The feed is being destroyed. Clearing feed_ and listener_ keeps the destructor and
            // Stop from calling Forget on it.
            feed_ = nullptr;
            listener_ = 0;
            Stop();
        }});
    connect(&timer_, &QTimer::timeout, this, &StatisticsWindow::Refresh);
    timer_.start(options_.refreshMs);
    uikit::FitToScreen(this, QSize(1100, 800));
    uikit::CloseOnEscape(this);
    // The first refresh runs at once instead of after refreshMs.
    Refresh();
}

StatisticsWindow::~StatisticsWindow() {
    // Forget is called only while the feed exists and the listener has not already been removed by
    // Stop.
    if (feed_ && listener_) feed_->Forget(listener_);
}

void StatisticsWindow::Refresh() {
    if (stopped_) return;
    if (!feed_) return Stop();
    struct Unit {
        bool inside = false;
        engine::UnitChannelRecord record;
    };
    // The record is copied while the lock is held, so the rest of Refresh runs without holding the
    // state's lock.
    const Unit unit = feed_->State().Locked([this](const engine::StationData& d) {
        Unit u;
        // The position must lie inside the current grid size and hold a record.
        u.inside = col_ < d.GUICOL && row_ < d.GUIROW && d.Record(col_, row_);
        if (u.inside) u.record = *d.Record(col_, row_);
        return u;
    });
    if (!unit.inside) return Stop();
    {
        // The blockers keep setValue from firing valueChanged. Otherwise ApplySettings would save
        // the preferences again and call Refresh from inside Refresh.
        const QSignalBlocker a(length_), b(noise_);
        length_->setValue(feed_->Prefs().windowLength);
        noise_->setValue(int(std::lround(feed_->Prefs().noiseShare * 100)));
    }
    // While paused, the spin boxes still follow the shared preferences, but the figures and the
    // chart stay frozen.
    if (paused_) return;

    feed_->DrainNow();  // figures up to the last filing
    const UnitWindow* window = feed_->Statistics().Unit(col_, row_);
    const int count = std::min<int>(unit.record.channelCount, engine::kMaxChannels);
    std::vector<ChannelRow> rows;
    rows.reserve(std::size_t(count));
    for (int c = 0; c < count; ++c) {
        ChannelRow r;
        r.channel = c;
        r.limits = ChannelLimits{unit.record.THRESHOLD_HIGH[c], unit.record.THRESHOLD_LOW[c],
                                 unit.record.REFERENCE[c], unit.record.MASK[c]};
        // Channels beyond the window's channel count get figures from empty sums and no quiet
        // peak-to-peak.
        if (window && c < window->ChannelCount())
            r.figures = ComputeFigures(window->Sums(c), window->QuietPeakToPeak(c), r.limits, feed_->Rules());
        else
            r.figures = ComputeFigures({}, std::nullopt, r.limits, feed_->Rules());
        rows.push_back(r);
    }
    model_->SetRows(std::move(rows), feed_->Rules());
    // Runs on the first refresh that finds channels. The first eight channels at most go on the
    // chart. For example, 5 channels chart 0 to 4, and 12 channels chart 0 to 7.
    if (!chosenOnce_ && count > 0) {
        chosenOnce_ = true;
        table_->resizeColumnsToContents();  // once: sizing on every refresh costs more than the figures
        std::bitset<64> first;
        for (int c = 0; c < std::min(count, kFirstCharted); ++c) first.set(std::size_t(c));
        model_->SetCharted(first);  // redraws the chart
    } else {
        RedrawChart(NowMs());
    }
    const bool en = options_.english;
    // With filings, the status shows how many cycles fill the window out of its length.
    status_->setText(!window || window->Filled() == 0
                         ? Tr(texts::kNoReadings, en)
                         : Tr(texts::kCycles, en).arg(window->Filled()).arg(window->Length()));
}

void StatisticsWindow::RedrawChart(std::int64_t nowMs) {
    std::vector<ChartedChannel> charted;
    const std::bitset<64> chosen = model_->Charted();
    // Rows arrive in the table's sort order. They are sorted by channel afterwards, so the chart
    // order does not depend on the table sort.
    for (const ChannelRow& r : model_->Rows())
        if (chosen.test(std::size_t(r.channel))) charted.push_back({r.channel, r.limits, history_.Points(r.channel, nowMs)});
    std::sort(charted.begin(), charted.end(), [](const auto& a, const auto& b) { return a.channel < b.channel; });
    chart_->Show(charted, nowMs);
}

void StatisticsWindow::SetPaused(bool paused) {
    // Once stopped, pausing and resuming do nothing.
    if (stopped_) return;
    paused_ = paused;
    pause_->setText(Tr(paused ? texts::kResume : texts::kPause, options_.english));
    if (paused) status_->setText(Tr(texts::kPausedNote, options_.english));
    else Refresh();
}

void StatisticsWindow::Stop() {
    stopped_ = true;
    timer_.stop();
    // The listener is removed here, so no more history is gathered once the unit is gone.
    if (feed_ && listener_) feed_->Forget(listener_);
    listener_ = 0;
    // Nothing is left to resume, so the button is disabled.
    pause_->setEnabled(false);
    status_->setText(Tr(texts::kUnitGone, options_.english));
}

QString StatisticsWindow::StatusText() const { return status_->text(); }

void StatisticsWindow::ApplySettings() {
    // Once the feed is gone there are no preferences to write.
    if (!feed_) return;
    StatsPrefs prefs = feed_->Prefs();
    prefs.windowLength = length_->value();
    prefs.noiseShare = noise_->value() / 100.0;
    feed_->SetPrefs(prefs);
    Refresh();
}

namespace {
bool WriteFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);  // the old file stays whole unless the new one is written completely
    // commit runs only if opening and writing both succeed. Otherwise the QSaveFile is discarded
    // on destruction.
    return file.open(QIODevice::WriteOnly) && write(file) && file.commit();
}
}  // namespace

bool StatisticsWindow::ExportTable() {
    // With no file service there is nowhere to ask for a path, so nothing is exported.
    if (!options_.files) return false;
    const auto path = options_.files->SaveFile(this, QString::fromUtf8(texts::kCsvFilter), QStringLiteral("csv"));
    // An empty path means the user cancelled.
    if (!path) return false;
    std::string csv;
    std::vector<std::string> fields;
    for (int c = 0; c < StatisticsModel::kColumnCount; ++c)
        fields.push_back(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    csv += CsvLine(fields);
    for (int r = 0; r < model_->rowCount(); ++r) {
        fields.clear();
        // CellText makes the file match what the table shows, in its current sort order.
        for (int c = 0; c < StatisticsModel::kColumnCount; ++c) fields.push_back(model_->CellText(r, c).toStdString());
        csv += CsvLine(fields);
    }
    // The write counts as done only if every byte was written.
    const bool ok = WriteFile(*path, [&](QIODevice& d) { return d.write(csv.data(), qint64(csv.size())) == qint64(csv.size()); });
    // A failure is reported only when a message service was given; the return value reports it in
    // every case.
    if (!ok && options_.messages)
        options_.messages->Show(engine::Message{Tr(texts::kWriteFailed, options_.english).arg(*path).toStdString(),
                                                std::nullopt, engine::MessageIcon::Warning, false},
                                this);
    return ok;
}

bool StatisticsWindow::ExportChart() {
    if (!options_.files) return false;
    const auto path = options_.files->SaveFile(this, QString::fromUtf8(texts::kPngFilter), QStringLiteral("png"));
    if (!path) return false;
    // grab renders the chart as it is displayed now, paused or not.
    const QPixmap picture = chart_->grab();
    const bool ok = WriteFile(*path, [&](QIODevice& d) { return picture.save(&d, "PNG"); });
    if (!ok && options_.messages)
        options_.messages->Show(engine::Message{Tr(texts::kWriteFailed, options_.english).arg(*path).toStdString(),
                                                std::nullopt, engine::MessageIcon::Warning, false},
                                this);
    return ok;
}

}  // namespace stats
