/*
 * Sits between the judging loop and the records store. OnJudged feeds each judged frame to the
 * tracker, and the finished test records flow through Submit: the optional vet hook, the MES
 * stamp, then the writer. After that come the line sync, the MES and the observers. The keeper
 * also owns the status label and the red banner, refreshed every 500 ms, the File menu's record
 * items and their commands, and two worker threads (export and device type) that post their
 * results back to this thread through queued invocations. Start must run first, since most entry
 * points return while there is no writer. Close ends the parts, stops the MES, the sync and the
 * writer, and may ask the operator whether to retry storing the records still waiting.
 */
#include "app/record_keeper.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QFile>
#include <QMenu>
#include <QTextStream>
#include <QThread>

#include "app/mes_station.h"
#include "app/record_details.h"
#include "records/export_file.h"
#include "records/first_pass.h"
#include "records/record_queries.h"
#include "records/record_sql.h"
#include "app/record_texts.h"
#include "records/local_database.h"
#include "records/record_export.h"
#include "station_version.h"

namespace app {
namespace {

constexpr int kExportDays = 31;  // the menu's export: the last month of production days
// Closing with records the file does not take: how often the operator may choose to wait, and
// how long each wait is.
constexpr int kMaxCloseRetries = 10;
constexpr std::chrono::milliseconds kCloseRetryWait{10000};

QString FirmwareText(const headlink::FirmwareInfoRecord& info) {
    // The high byte is printed in hex and the low byte as two hex digits, so 0x0203 becomes
    // "V2.03".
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
    // Over the grid, where nobody misses it: records that wait for a file that takes them.
    banner_ = new QLabel(window);
    banner_->setObjectName(QStringLiteral("recordsBanner"));
    banner_->setTextFormat(Qt::PlainText);
    banner_->setAlignment(Qt::AlignCenter);
    banner_->setWordWrap(true);
    banner_->setStyleSheet(QStringLiteral("color: white; background: #c00000; font-weight: bold; font-size: 16px; "
                                          "padding: 6px"));
    // The banner stays hidden until RefreshBanner gives it text.
    banner_->hide();
}

RecordKeeper::~RecordKeeper() {
    // Close(false) never asks the operator. Joining the workers afterwards keeps their threads,
    // which captured this, from outliving the object.
    Close(false);
    mes_.reset();
    if (exportWorker_.joinable()) exportWorker_.join();
    if (contextWorker_.joinable()) contextWorker_.join();
}

void RecordKeeper::Start() {
    // The settings are loaded first: their station and operator become the context every record
    // carries.
    settings_ = records::LoadRecordSettings();
    records::RecordContext context;
    context.station = settings_.station;
    context.operatorName = settings_.operatorName;
    context.programVersion = QString::fromLatin1(station::kVersionText);
    tracker_.SetContext(context);
    tracker_.SetPresenceRule(settings_.presence);
    records::RecordWriter::Options options;
    options.path = settings_.databasePath;
    options.station = settings_.station;
    writer_ = std::make_unique<records::RecordWriter>(options);
    writer_->Start();
    // The line sync exists only when a line database is configured. Later code checks sync_ before
    // each use.
    if (settings_.line.Configured()) {
        records::LineSync::Options sync;
        sync.localPath = settings_.databasePath;
        sync.line = settings_.line;
        sync.station = settings_.station;
        sync_ = std::make_unique<records::LineSync>(sync);
        sync_->Start();
    }
    StartMes();
    labelTimer_.start(500);
    RefreshLabel();
    // The application-wide filter is removed again in Close.
    qApp->installEventFilter(this);
    // Each setting refused for a control character gets its own warning.
    for (const QString& key : settings_.refused) {
        const QString text = link_.Config().English()
                                 ? QStringLiteral("The setting %1 holds a control character and is not used.").arg(key)
                                 : QStringLiteral("设置 %1 含有控制字符，未使用。").arg(key);
        messages_.Show(engine::Message{text.toStdString(), std::nullopt, engine::MessageIcon::Warning, true}, window_);
    }
}

void RecordKeeper::Close(bool ask) {
    // closed_ makes Close run only once. A null writer means Start never ran, so there is nothing
    // to close.
    if (closed_ || !writer_) return;
    closed_ = true;
    qApp->removeEventFilter(this);
    labelTimer_.stop();
    // Ending with Closing still passes EndParts even though closed_ is already set.
    EndParts(records::PartEnd::Closing);
    if (mes_) mes_->Stop();  // the next start sends the check-outs left in the file
    if (sync_) sync_->Stop();  // the next start sends what is left
    writer_->Stop();
    const bool english = link_.Config().English();
    // Each Yes restarts the writer, waits up to 10 s for the queued records to become durable,
    // then stops it again. There are at most 10 rounds, and with ask false (as from the
    // destructor) there are none.
    for (int asked = 0; writer_->CurrentStatus().waiting > 0 && ask && asked < kMaxCloseRetries; ++asked) {
        const records::RecordWriter::Status s = writer_->CurrentStatus();
        const QString text = english ? QStringLiteral("%1 test records are not stored: %2\n\nYes: wait and try "
                                                      "again. No: keep them in a file beside the records "
                                                      "database; the next start stores them.")
                                     : QStringLiteral("%1 条测试记录未能保存：%2\n\n是：等待并重试。否：将它们保存到"
                                                      "记录数据库旁的文件中，下次启动时存入。");
        if (!messages_.Ask(engine::Message{text.arg(s.waiting).arg(s.reason).toStdString(), std::nullopt,
                                           engine::MessageIcon::Warning, true},
                           window_))
            break;
        writer_->Start();
        writer_->WaitDurable(writer_->Queued(), kCloseRetryWait);
        writer_->Stop();
    }
    const records::RecordWriter::Status left = writer_->CurrentStatus();
    // When records still wait, KeepWaiting writes them to a file for the next start. A count of 0
    // means they were lost, and that is reported on stderr.
    if (left.waiting == 0) return;
    QString where, error;
    const std::size_t kept = writer_->KeepWaiting(&where, &error);
    QTextStream err(stderr);
    if (kept)
        err << "records not stored (" << left.reason << "): " << kept << " kept in " << where
            << " for the next start\n";
    else
        err << "records not stored (" << left.reason << "): " << left.waiting
            << " lost, no file could take them: " << error << "\n";
}

std::int64_t RecordKeeper::Now() const { return QDateTime::currentMSecsSinceEpoch(); }

void RecordKeeper::Submit(std::vector<records::TestRecord> done) {
    if (done.empty() || !writer_) return;
    // The made-observer sees every record, including ones the vet hook then drops.
    if (madeObserver_) madeObserver_(done);
    std::vector<std::pair<int, int>> positions;
    for (records::TestRecord& r : done) {
        // A vetted-out record is not stamped, not written, and not listed in the reported
        // positions.
        if (gate_.vet && !gate_.vet(r)) continue;
        positions.emplace_back(r.col, r.row);
        // The stamp comes before the record moves to the writer, so the stored record carries the
        // MES answer and its position is freed.
        if (mes_) mes_->Stamp(r);
        writer_->Submit(std::move(r));
    }
    if (sync_) sync_->Nudge();
    if (mes_) mes_->RecordsSubmitted();
    if (events_.partsRecorded) events_.partsRecorded(positions);
    if (recordedObserver_) recordedObserver_(positions);
    // After a submit, unless the last scan was refused, the scan text points back to R0C0,
    // matching EndParts' reset of the scan target.
    if (!lastScan_.isEmpty() && !scanRefused_)
        lastScan_ = record_texts::kNextScan(English()).arg(QStringLiteral("R0C0"));
}

int RecordKeeper::EndParts(records::PartEnd why) {
    // Once closed, only the Closing end still runs.
    if (!writer_ || (closed_ && why != records::PartEnd::Closing)) return 0;
    std::vector<records::TestRecord> done = tracker_.End(why, Now());
    const int count = static_cast<int>(done.size());
    Submit(std::move(done));
    // The gate compares against the tracker's current serials and frees positions whose part has
    // ended.
    if (mes_) mes_->Reconcile([this](int col, int row) { return tracker_.Serial(col, row); });
    // A new set of parts (the serials went with the last): scans start again at the first position.
    if (count > 0 || why == records::PartEnd::Acknowledged || why == records::PartEnd::EndOfTest) {
        scanTarget_ = {0, 0};
        AnnounceScanTarget();
    }
    return count;
}

void RecordKeeper::BeginSet() {
    if (!writer_ || closed_) return;
    Submit(tracker_.BeginSet(Now()));
}

void RecordKeeper::SetScanTarget(int col, int row) {
    // With max(…, 1), position 0,0 is valid before any grid size is known. Anything else outside
    // the grid is ignored.
    if (col < 0 || row < 0 || col >= std::max(gridCols_, 1) || row >= std::max(gridRows_, 1)) return;
    scanTarget_ = {col, row};
    AnnounceScanTarget();
}

void RecordKeeper::AnnounceScanTarget() {
    if (events_.nextScan) events_.nextScan(scanTarget_.first, scanTarget_.second);
}

void RecordKeeper::RefreshContext() {
    records::RecordContext context = tracker_.Context();
    context.firmware = FirmwareText(link_.FirmwareInfo());
    tracker_.SetContext(context);
    // Once per loaded layout; the device type is not mirrored, and asking the head waits for
    // the link, so a worker asks and the answer comes back to this thread.
    if (askingContext_.exchange(true)) return;
    // The previous, already finished thread must be joined: assigning to a joinable std::thread
    // terminates the program.
    if (contextWorker_.joinable()) contextWorker_.join();
    contextWorker_ = std::thread([this] {
        headlink::BlockInfo info;
        if (link_.ReadBlockInfo(info)) {
            const QString type = QString::fromStdString(info.DeviceType());
            // The queued invocation runs the context update on this object's thread. A failed read
            // leaves the device type as it was.
            QMetaObject::invokeMethod(this, [this, type] {
                records::RecordContext c = tracker_.Context();
                c.deviceType = type;
                tracker_.SetContext(c);
            }, Qt::QueuedConnection);
        }
        // The flag is cleared whether or not the read succeeded, so the next layout asks again.
        askingContext_ = false;
    });
}

void RecordKeeper::OnJudged(const display::FrameData& frame) {
    if (!writer_ || closed_) return;
    // A change of grid size refreshes the context only for a non-empty grid.
    if (frame.rows != gridRows_ || frame.cols != gridCols_) {
        gridRows_ = frame.rows;
        gridCols_ = frame.cols;
        if (gridRows_ * gridCols_ > 0) RefreshContext();
    }
    const std::int64_t now = Now();
    Submit(tracker_.Observe(frame, frame.latchesReset, now));
    // Each change the watcher reports in the frame becomes a logged change entry.
    for (records::ChangeEntry& change : watch_.Observe(frame))
        LogChange(change.unit, change.what, change.before, change.after);
    if (gate_.judged) gate_.judged(frame);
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
    // The hook sees the entry before it moves to the writer.
    if (gate_.changed) gate_.changed(e);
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
        // The command id is stored as data so menu dispatch can route it to OnCommand. The map
        // lets the caller find each action.
        QAction* a = file->addAction(QString::fromUtf8(english ? item.en : item.zh));
        a->setData(item.command);
        actions[item.command] = a;
    }
}

// Returns false for commands that are not the keeper's, leaving them to the caller.
bool RecordKeeper::OnCommand(int command) {
    switch (command) {
        case kCmdRecordNow: EndParts(records::PartEnd::RecordNow); return true;
        case kCmdResetCounters: ResetCounters(); return true;
        case kCmdExportRecords: ExportRecords(); return true;
        case kCmdRecordDetails: ShowDetails(); return true;
        default: return false;
    }
}

void RecordKeeper::ResetCounters() {
    if (!writer_ || closed_) return;
    const bool english = link_.Config().English();
    const std::int64_t since = writer_->CountersSinceMs();
    const QString sinceText = since ? QDateTime::fromMSecsSinceEpoch(since).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                    : (english ? QStringLiteral("the start") : QStringLiteral("开始"));
    const int tested = writer_->CurrentCounters().Station().tested;
    const QString question = english ? QStringLiteral("Reset the counters (%1 tested since %2)?").arg(tested).arg(sinceText)
                                     : QStringLiteral("计数清零（自 %2 起已测试 %1 个）？").arg(tested).arg(sinceText);
    // The presenter's question has No as its default: Enter alone never resets.
    if (!messages_.Ask(engine::Message{question.toStdString(), std::nullopt, engine::MessageIcon::Warning, true},
                       window_))
        return;
    // The reset is logged as a change entry itself: the current station counters in compact form
    // before, an empty tally after.
    records::ChangeEntry e;
    e.id = records::NewRecordId();
    e.station = settings_.station;
    e.operatorName = settings_.operatorName;
    e.timeMs = Now();
    e.what = QStringLiteral("counters reset");
    e.before = records::CompactCounters(writer_->CurrentCounters().Station());
    e.after = records::CompactCounters({});
    if (gate_.changed) gate_.changed(e);
    writer_->ResetCounters(std::move(e));
    // The label is updated now rather than at the next timer tick.
    RefreshLabel();
}

void RecordKeeper::ExportRecords() {
    // exporting_ stops a second export until the first one's result has been shown.
    if (!writer_ || exporting_) return;
    // The chooser gives a name without extension the chosen type's (CSV unless JSON Lines was
    // chosen) and asks before replacing that file, the one written here.
    const std::optional<QString> chosen = files_.SaveFile(
        window_, QStringLiteral("CSV (*.csv)|*.csv|JSON Lines (*.jsonl)|*.jsonl||"), QStringLiteral("csv"));
    if (!chosen) return;
    const QString path = *chosen;
    // Only a path ending in .jsonl, in any letter case, gives JSON Lines; every other path gives
    // CSV.
    const bool json = path.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive);
    // Once exporting_ is false, the previous thread has posted its result and has at most its last
    // steps left, so this join is short.
    if (exportWorker_.joinable()) exportWorker_.join();
    exporting_ = true;
    // This production day and the 30 before it, as station-records export --from D --to today.
    const int today = records::ShiftDayOf(Now()).day;
    // The range covers 31 production days: addDays(1 - 31) starts 30 days before today, so day N
    // exports N - 30 through N.
    const records::TimeRange range = records::TimeRange::Days(
        records::DayNumber(records::DateOfDay(today).addDays(1 - kExportDays)), today);
    // Reading a month of records takes a while: off the UI thread, on a connection of its own.
    exportWorker_ = std::thread([this, path, json, range, database = settings_.databasePath, en = English()] {
        QString text;
        {
            // The inner scope closes the database before the result is posted.
            records::LocalDatabase db;
            const auto opened = db.Open(database, false);
            if (!opened.ok) {
                text = opened.error;
            } else {
                const records::FileExportResult r = records::ExportToFile(
                    db.Db(), database, range,
                    json ? records::ExportFormat::JsonLines : records::ExportFormat::Csv, path);
                text = r.export_.error.isEmpty()
                           ? record_texts::kExported(en).arg(r.export_.count).arg(path)
                           : QStringLiteral("%1 (%2)").arg(r.export_.error, path);
            }
        }
        // The result is shown on the UI thread, and exporting_ is cleared there too.
        QMetaObject::invokeMethod(this, [this, text] {
            exporting_ = false;
            messages_.Show(engine::Message{text.toStdString(), std::nullopt, engine::MessageIcon::Information, true},
                           window_);
        }, Qt::QueuedConnection);
    });
}

void RecordKeeper::ShowDetails() { ShowRecordDetails(*this, window_); }

bool RecordKeeper::English() const { return link_.Config().English(); }

std::map<std::pair<int, int>, records::Tally> RecordKeeper::TodayByPosition() {
    std::map<std::pair<int, int>, records::Tally> out;
    // The lookup connection opens on first use and is kept. On failure it is dropped, so the next
    // call tries again and returns an empty map meanwhile.
    if (!lookup_) lookup_ = std::make_unique<records::LocalDatabase>();
    if (!lookup_->IsOpen() && !lookup_->Open(settings_.databasePath, false).ok) {
        lookup_.reset();
        return out;
    }
    const int today = records::ShiftDayOf(Now()).day;
    QString error;
    for (const records::YieldRow& r : records::QueryYield(lookup_->Db(), today, today, records::ByPosition, &error))
        out[{r.col, r.row}] = records::Tally{int(r.tested), int(r.passed), int(r.failed)};
    return out;
}

QString RecordKeeper::StatusText() const {
    if (!writer_) return QString();
    QString text = records::CompactCounters(writer_->CurrentCounters().Station());
    const records::RecordWriter::Status s = writer_->CurrentStatus();
    // The status parts are joined with " | ": counters, not-stored reason, lost count, line sync,
    // MES, then the last scan.
    if (s.state == records::RecordWriter::State::NotStored)
        text += QStringLiteral("  |  ") + record_texts::kNotStored(English()).arg(s.reason).arg(s.waiting);
    if (s.lost) text += QStringLiteral("  |  ") + record_texts::kLost(English()).arg(s.lost);
    if (sync_) text += QStringLiteral("  |  ") + records::DescribeLineStatus(sync_->CurrentStatus());
    if (mes_) text += QStringLiteral("  |  ") + mes_->StatusText(English());
    if (!lastScan_.isEmpty()) text += QStringLiteral("  |  ") + lastScan_;
    return text;
}

void RecordKeeper::RefreshBanner() {
    if (!writer_) return;
    const records::RecordWriter::Status s = writer_->CurrentStatus();
    const bool english = link_.Config().English();
    QString text;
    if (s.state == records::RecordWriter::State::NotStored && s.waiting > 0)
        text = english ? QStringLiteral("TEST RECORDS ARE NOT STORED: %1 waiting (%2)").arg(s.waiting).arg(s.reason)
                       : QStringLiteral("测试记录未保存：%1 条等待中（%2）").arg(s.waiting).arg(s.reason);
    // The queue warning shows above three quarters of capacity: with 1000, 751 waiting gives 3004
    // > 3000. It can appear together with the not-stored line.
    if (s.waiting * 4 > writer_->Capacity() * 3)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                (english ? QStringLiteral("The records queue holds %1 of %2: beyond it records are lost.")
                               .arg(s.waiting).arg(writer_->Capacity())
                         : QStringLiteral("记录队列已有 %1 条（上限 %2）：超出后记录将丢失。").arg(s.waiting).arg(writer_->Capacity()));
    banner_->setText(text);
    banner_->setVisible(!text.isEmpty());
}

// isVisibleTo(parent) reports the banner's own shown state, whether or not the window itself is
// visible.
QString RecordKeeper::BannerText() const { return banner_->isVisibleTo(banner_->parentWidget()) ? banner_->text() : QString(); }

void RecordKeeper::RefreshLabel() {
    RefreshBanner();
    const QString text = StatusText();
    // Any refused scan, absent MES, unstored records or lost records turns the label red.
    const bool trouble = scanRefused_ || (mes_ && mes_->Away()) ||
                         (writer_ && (writer_->CurrentStatus().state == records::RecordWriter::State::NotStored ||
                                      writer_->CurrentStatus().lost));
    label_->setStyleSheet(trouble ? QStringLiteral("color: white; background: #c00000; padding: 0 4px")
                                  : QStringLiteral("padding: 0 4px"));
    // The full text (with the reasons) stays in the tooltip when the bar is narrow.
    label_->setToolTip(text);
    // The label is elided to its width, but never to less than 200 px, so a label not yet laid out
    // still shows text.
    label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(label_->width(), 200)));
    if (!writer_) return;
    const QString imported = writer_->CurrentStatus().imported;
    // The property remembers the last import message, so each distinct message is printed once.
    if (!imported.isEmpty() && imported != property("announcedImport").toString()) {
        setProperty("announcedImport", imported);
        QTextStream(stderr) << imported << "\n";
    }
    const QString moved = writer_->CurrentStatus().movedAside;
    // Likewise, each distinct moved-aside database is announced with a single warning.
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
