#include "app/record_keeper.h"

#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QThread>

#include "app/record_details.h"
#include "app/record_texts.h"
#include "records/local_database.h"
#include "records/record_export.h"
#include "station_version.h"

namespace app {
namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr int kExportDays = 31;  // the menu's export: the last month

QString FirmwareText(const headlink::FirmwareInfoRecord& info) {
    return QStringLiteral("V%1.%2").arg(info.version >> 8, 0, 16).arg(info.version & 0xFF, 2, 16, QLatin1Char('0'));
}

}  // namespace

RecordKeeper::RecordKeeper(engine::StationState& state, headlink::CUSBChannel& link,
                           uikit::MessagePresenter& messages, uikit::FileChooser& files, QWidget* window)
    : state_(state), link_(link), messages_(messages), files_(files), window_(window) {
    label_ = new QLabel(window);
    label_->setObjectName(QStringLiteral("recordsStatus"));
    label_->setTextFormat(Qt::PlainText);
    label_->setFixedHeight(22);
    connect(&labelTimer_, &QTimer::timeout, this, &RecordKeeper::RefreshLabel);
}

RecordKeeper::~RecordKeeper() {
    Close();
    if (exportWorker_.joinable()) exportWorker_.join();
    if (contextWorker_.joinable()) contextWorker_.join();
}

void RecordKeeper::Start() {
    settings_ = records::LoadRecordSettings();
    records::RecordContext context;
    context.station = settings_.station;
    context.operatorName = settings_.operatorName;
    context.programVersion = QString::fromLatin1(station::kVersionText);
    tracker_.SetContext(context);
    records::RecordWriter::Options options;
    options.path = settings_.databasePath;
    options.station = settings_.station;
    writer_ = std::make_unique<records::RecordWriter>(options);
    writer_->Start();
    if (settings_.line.Configured()) {
        records::LineSync::Options sync;
        sync.localPath = settings_.databasePath;
        sync.line = settings_.line;
        sync_ = std::make_unique<records::LineSync>(sync);
        sync_->Start();
    }
    labelTimer_.start(500);
    RefreshLabel();
}

void RecordKeeper::Close() {
    if (closed_ || !writer_) return;
    closed_ = true;
    labelTimer_.stop();
    Submit(tracker_.End(records::PartEnd::Closing, Now()));
    if (sync_) sync_->Stop();  // the next start sends what is left
    writer_->Stop();
}

std::int64_t RecordKeeper::Now() const { return QDateTime::currentMSecsSinceEpoch(); }

void RecordKeeper::Submit(std::vector<records::TestRecord> done) {
    if (done.empty() || !writer_) return;
    std::vector<std::pair<int, int>> positions;
    for (records::TestRecord& r : done) {
        positions.emplace_back(r.col, r.row);
        writer_->Submit(std::move(r));
    }
    if (sync_) sync_->Nudge();
    // A new set of parts: scans start again at the first position.
    scanTarget_ = {0, 0};
    if (!lastScan_.isEmpty()) lastScan_ = record_texts::kNextScan(English()).arg(QStringLiteral("R0C0"));
    if (recordedObserver_) recordedObserver_(positions);
}

void RecordKeeper::RefreshContext() {
    records::RecordContext context = tracker_.Context();
    context.firmware = FirmwareText(link_.FirmwareInfo());
    tracker_.SetContext(context);
    // Once per loaded layout; the device type is not mirrored, and asking the head waits for
    // the link, so a worker asks and the answer comes back to this thread.
    if (askingContext_.exchange(true)) return;
    if (contextWorker_.joinable()) contextWorker_.join();
    contextWorker_ = std::thread([this] {
        headlink::BlockInfo info;
        if (link_.ReadBlockInfo(info)) {
            const QString type = QString::fromStdString(info.DeviceType());
            QMetaObject::invokeMethod(this, [this, type] {
                records::RecordContext c = tracker_.Context();
                c.deviceType = type;
                tracker_.SetContext(c);
            }, Qt::QueuedConnection);
        }
        askingContext_ = false;
    });
}

void RecordKeeper::OnJudged(const display::FrameData& frame) {
    if (!writer_ || closed_) return;
    if (frame.rows != gridRows_ || frame.cols != gridCols_) {
        gridRows_ = frame.rows;
        gridCols_ = frame.cols;
        if (gridRows_ * gridCols_ > 0) RefreshContext();
    }
    const std::int64_t now = Now();
    Submit(tracker_.Observe(frame, frame.latchesReset, now));
    for (records::ChangeEntry& change : watch_.Observe(frame))
        LogChange(change.unit, change.what, change.before, change.after);
}

bool RecordKeeper::OnAcknowledgeKey(int key) {
    if (!writer_ || closed_) return false;
    if (key == Qt::Key_Space && scanner_.InBurst(Now())) {
        scanner_.Character(QLatin1Char(' '), Now());
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (std::optional<QString> serial = scanner_.Enter(Now())) {
            const auto [col, row] = scanTarget_;
            tracker_.SetSerial(col, row, *serial);
            // The next scan goes to the next position of the grid, row by row.
            const int cols = std::max(gridCols_, 1), rows = std::max(gridRows_, 1);
            const int next = (row * cols + col + 1) % (rows * cols);
            scanTarget_ = {next % cols, next / cols};
            lastScan_ = record_texts::kScanned(English())
                            .arg(*serial, QStringLiteral("R%1C%2").arg(row).arg(col),
                                 QStringLiteral("R%1C%2").arg(next / cols).arg(next % cols));
            RefreshLabel();
            return true;
        }
    }
    Submit(tracker_.End(records::PartEnd::Acknowledged, Now()));
    return false;
}

void RecordKeeper::OnKeyText(const QString& text) {
    for (QChar c : text)
        if (c.isPrint()) scanner_.Character(c, Now());
}

void RecordKeeper::LogChange(int unit, const QString& what, const QString& before, const QString& after) {
    if (!writer_ || closed_) return;
    records::ChangeEntry e;
    e.id = records::NewRecordId();
    e.station = settings_.station;
    e.operatorName = settings_.operatorName;
    e.timeMs = Now();
    e.unit = unit;
    e.what = what;
    e.before = before;
    e.after = after;
    writer_->Submit(std::move(e));
}

void RecordKeeper::AddMenuItems(QMenu* file, bool english, std::map<int, QAction*>& actions) {
    if (!file) return;
    file->addSeparator();
    struct Item {
        int command;
        const char* en;
        const char* zh;
    };
    for (const Item& item : {Item{kCmdRecordNow, "&Record now", "立即记录(&R)"},
                             Item{kCmdResetCounters, "Reset &counters", "计数清零(&C)"},
                             Item{kCmdExportRecords, "&Export records...", "导出测试记录(&E)..."},
                             Item{kCmdRecordDetails, "Records and &yield...", "测试记录和良率(&Y)..."}}) {
        QAction* a = file->addAction(QString::fromUtf8(english ? item.en : item.zh));
        a->setData(item.command);
        actions[item.command] = a;
    }
}

bool RecordKeeper::OnCommand(int command) {
    switch (command) {
        case kCmdRecordNow: Submit(tracker_.End(records::PartEnd::RecordNow, Now())); return true;
        case kCmdResetCounters: ResetCounters(); return true;
        case kCmdExportRecords: ExportRecords(); return true;
        case kCmdRecordDetails: ShowDetails(); return true;
        default: return false;
    }
}

void RecordKeeper::ResetCounters() {
    if (!writer_ || closed_) return;
    records::ChangeEntry e;
    e.id = records::NewRecordId();
    e.station = settings_.station;
    e.operatorName = settings_.operatorName;
    e.timeMs = Now();
    e.what = QStringLiteral("counters reset");
    e.before = records::CompactCounters(writer_->CurrentCounters().Station());
    e.after = records::CompactCounters({});
    writer_->ResetCounters(std::move(e));
    RefreshLabel();
}

void RecordKeeper::ExportRecords() {
    if (!writer_ || exporting_) return;
    const std::optional<QString> chosen = files_.SaveFile(
        window_, QStringLiteral("CSV (*.csv)|*.csv|JSON Lines (*.jsonl)|*.jsonl||"), QString());
    if (!chosen) return;
    QString path = *chosen;
    const bool json = path.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive);
    if (!json && !path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
    if (exportWorker_.joinable()) exportWorker_.join();
    exporting_ = true;
    const std::int64_t to = Now() + 1;
    // Reading a month of records takes a while: off the UI thread, on a connection of its own.
    exportWorker_ = std::thread([this, path, json, to, database = settings_.databasePath, en = English()] {
        QString text;
        {
            records::LocalDatabase db;
            const auto opened = db.Open(database, false);
            QFile out(path);
            if (!opened.ok) {
                text = opened.error;
            } else if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                text = record_texts::kCannotWrite(en).arg(path, out.errorString());
            } else {
                const records::ExportResult r = records::ExportRecords(
                    db.Db(), to - kExportDays * kDayMs, to,
                    json ? records::ExportFormat::JsonLines : records::ExportFormat::Csv, out);
                text = r.error.isEmpty() ? record_texts::kExported(en).arg(r.count).arg(path)
                                         : QStringLiteral("%1 (%2)").arg(r.error, path);
            }
        }
        QMetaObject::invokeMethod(this, [this, text] {
            exporting_ = false;
            messages_.Show(engine::Message{text.toStdString(), std::nullopt, engine::MessageIcon::Information, true},
                           window_);
        }, Qt::QueuedConnection);
    });
}

void RecordKeeper::ShowDetails() { ShowRecordDetails(*this, window_); }

QString RecordKeeper::StatusText() const {
    if (!writer_) return QString();
    QString text = records::CompactCounters(writer_->CurrentCounters().Station());
    const records::RecordWriter::Status s = writer_->CurrentStatus();
    if (s.state == records::RecordWriter::State::NotStored)
        text += QStringLiteral("  |  ") + record_texts::kNotStored(English()).arg(s.reason).arg(s.waiting);
    if (s.lost) text += QStringLiteral("  |  ") + record_texts::kLost(English()).arg(s.lost);
    if (sync_) text += QStringLiteral("  |  ") + records::DescribeLineStatus(sync_->CurrentStatus());
    if (!lastScan_.isEmpty()) text += QStringLiteral("  |  ") + lastScan_;
    return text;
}

void RecordKeeper::RefreshLabel() {
    const QString text = StatusText();
    const bool trouble = writer_ && (writer_->CurrentStatus().state == records::RecordWriter::State::NotStored ||
                                     writer_->CurrentStatus().lost);
    label_->setStyleSheet(trouble ? QStringLiteral("color: white; background: #c00000; padding: 0 4px")
                                  : QStringLiteral("padding: 0 4px"));
    // The full text (with the reasons) stays in the tooltip when the bar is narrow.
    label_->setToolTip(text);
    label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(label_->width(), 200)));
    if (!writer_) return;
    const QString moved = writer_->CurrentStatus().movedAside;
    if (!moved.isEmpty() && moved != property("announcedMove").toString()) {
        setProperty("announcedMove", moved);
        messages_.Show(engine::Message{
                           record_texts::kDamaged(English()).arg(moved)
                               .toStdString(),
                           std::nullopt, engine::MessageIcon::Warning, true},
                       window_);
    }
}

}  // namespace app
