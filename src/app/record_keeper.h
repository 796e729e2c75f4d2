#pragma once
// The main window's test records: follows the parts on the fixture through every judging pass,
// ends them on the operator's acknowledgement, the automatic latch reset, "Record now" and
// closing, tells barcode scans from acknowledgements, logs set-up changes, and shows the
// counters and the state of both databases in a status-bar label. The databases are written by
// their own threads; nothing here waits for them.
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "display/frame_data.h"
#include "engine/station_state.h"
#include "link/usb_channel.h"
#include "records/line_sync.h"
#include "records/local_database.h"
#include "records/part_tracker.h"
#include "records/record_settings.h"
#include "records/record_writer.h"
#include "records/serial_scanner.h"
#include "records/setup_watch.h"
#include "uikit/file_chooser.h"
#include "uikit/message_presenter.h"

class QKeyEvent;
class QPainter;

namespace app {

class MesStation;

class RecordKeeper : public QObject {
public:
    // Commands it adds to the File menu.
    enum Command : int {
        kCmdRecordNow = 33101,
        kCmdResetCounters = 33102,
        kCmdExportRecords = 33103,
        kCmdRecordDetails = 33104,
    };

    RecordKeeper(engine::StationState& state, headlink::CUSBChannel& link,
                 uikit::MessagePresenter& messages, uikit::FileChooser& files, QWidget* window);
    ~RecordKeeper() override;

    // Starts the writer (and the line sync when configured) from the record settings.
    void Start();
    // Closing: records what is open and writes what waits. Records that cannot be stored are
    // reported; with `ask` the operator chooses between waiting and keeping them in a spool
    // file, otherwise they are kept at once.
    void Close(bool ask = true);

    QLabel* StatusLabel() { return label_; }
    // The banner over the grid while records are not stored or their queue is near its limit.
    QLabel* Banner() { return banner_; }
    QString BannerText() const;
    // Adds "Record now", "Reset counters", "Export records..." and "Records..." to the menu.
    void AddMenuItems(QMenu* file, bool english, std::map<int, QAction*>& actions);
    // True when the command was one of the records' commands (and it ran).
    bool OnCommand(int command);

    // A judging pass of the bar graph.
    void OnJudged(const display::FrameData& frame);

    // The events that end parts, callable from anywhere on the UI thread (keys, menu, a
    // control port): Acknowledged, EndOfTest, RecordNow or Closing (see records::PartTracker).
    // Returns how many records it made.
    int EndParts(records::PartEnd why);
    // A new set of parts begins (a control port's start of test): see PartTracker::BeginSet.
    // The station's latches and freshness are the caller's (StationState::BeginNewSet).
    void BeginSet();
    // A serial for the next scan position; may end the part there (see PartTracker::Scan).
    // False, with a message, when it was refused (a control character, the serial rule, the
    // same serial already given to another position of this set).
    bool GiveSerial(const QString& serial, bool cut = false, bool controlCharacter = false);
    // Enter or Space in the main window: true when it was the end of a barcode scan (not an
    // acknowledgement); otherwise the open parts are recorded and false returned. eventMs is
    // the key event's own time (0: unknown, now is taken).
    bool OnAcknowledgeKey(int key, std::uint64_t eventMs = 0);
    // Any other key press reaching the main window (a scanner's characters).
    void OnKeyText(const QString& text, std::uint64_t eventMs = 0);

    // A change to what judges a part, made by a command (unit -1: the station).
    void LogChange(int unit, const QString& what, const QString& before, const QString& after);

    // For tests and the details view.
    records::RecordWriter* Writer() { return writer_.get(); }
    records::LineSync* Sync() { return sync_.get(); }
    const records::PartTracker& Tracker() const { return tracker_; }
    const records::RecordSettings& Settings() const { return settings_; }
    QString StatusText() const;
    bool English() const;
    // Tested, passed and failed per position (col, row) in this production day (06:00 to 05:59),
    // from the local file.
    std::map<std::pair<int, int>, records::Tally> TodayByPosition();
    // The position the next scanned serial goes to (col, row).
    std::pair<int, int> ScanTarget() const { return scanTarget_; }
    void SetScanTarget(int col, int row);

    // What a display may show of the records; each is called on the UI thread.
    struct Events {
        std::function<void(int col, int row, const QString& serial)> serialBound;
        std::function<void(int col, int row)> nextScan;
        std::function<void(const std::vector<std::pair<int, int>>& positions)> partsRecorded;
        std::function<void(const QString& why)> scanRefused;
    };
    void SetEvents(Events events) { events_ = std::move(events); }
    const Events& CurrentEvents() const { return events_; }
    // Told the positions (col, row) whose parts were just recorded, on the UI thread (the
    // bar graph's "recorded" cue).
    using RecordedObserver = std::function<void(const std::vector<std::pair<int, int>>&)>;
    void SetRecordedObserver(RecordedObserver observer) { recordedObserver_ = std::move(observer); }

    // Told every record made (before it goes to the writer), on the UI thread.
    using MadeObserver = std::function<void(const std::vector<records::TestRecord>&)>;
    void SetMadeObserver(MadeObserver observer) { madeObserver_ = std::move(observer); }
    // The MES hand-off (null when mes/url is not set), and what it paints over the cells; the
    // window repaints when told the words changed.
    MesStation* Mes() { return mes_.get(); }
    void PaintCellWords(QPainter& painter, const display::FrameLayout& layout) const;
    void SetCellWordsChanged(std::function<void()> changed) { cellWordsChanged_ = std::move(changed); }
    // A feature that vets what the records take (golden panels, fixture counters), called on
    // the UI thread; an unset entry changes nothing.
    struct Gate {
        // A scan that names no part (a fixture): true when it was taken as such.
        std::function<bool(const QString& serial)> takeScan;
        // A serial that may stand at several positions and be tested any number of times.
        std::function<bool(const QString& serial)> reusable;
        // A serial was bound to a position, by any route (a scan, a control port).
        std::function<void(int col, int row, const QString& serial)> bound;
        // Before a record is stored: may amend it; false drops it (it was no part's test).
        std::function<bool(records::TestRecord& record)> vet;
        // Every judging pass, after the parts were followed.
        std::function<void(const display::FrameData& frame)> judged;
        // Every change-log entry written here, "Reset counters" included.
        std::function<void(const records::ChangeEntry& change)> changed;
    };
    void SetGate(Gate gate) { gate_ = std::move(gate); }
    // Forgets the part at a position without a record (see PartTracker::Release).
    void ReleasePosition(int col, int row) { tracker_.Release(col, row); }

protected:
    // Scanner bursts typed while another station window has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Submit(std::vector<records::TestRecord> done);
    void RefuseScan(const QString& english, const QString& chinese);
    // With records/retestLimit: false, with a message, when the serial has had its tests.
    bool RetestAllowed(const QString& serial);
    std::int64_t KeyMs(std::uint64_t eventMs) const;
    void AnnounceScanTarget();
    void RefreshContext();
    void RefreshLabel();
    void RefreshBanner();
    void ResetCounters();
    void ExportRecords();
    void ShowDetails();
    std::int64_t Now() const;
    // The MES hand-off's side of starting, binding a serial and recording (record_keeper_mes.cpp).
    void StartMes();
    void MesBound(int col, int row, const QString& serial);
    void MesAfterWriterOpened(const QString& policy, int triesLeft);
    int AttemptOf(const QString& serial);

    engine::StationState& state_;
    headlink::CUSBChannel& link_;
    uikit::MessagePresenter& messages_;
    uikit::FileChooser& files_;
    QWidget* window_;
    records::RecordSettings settings_;
    std::unique_ptr<records::RecordWriter> writer_;
    std::unique_ptr<records::LineSync> sync_;
    records::PartTracker tracker_;
    records::SetupWatch watch_;
    records::SerialScanner scanner_;
    std::unique_ptr<records::LocalDatabase> lookup_;  // the UI thread's own connection for scans
    Events events_;
    QLabel* label_ = nullptr;
    QLabel* banner_ = nullptr;
    QTimer labelTimer_;
    int gridRows_ = 0, gridCols_ = 0;
    std::pair<int, int> scanTarget_{0, 0};
    QString lastScan_;
    bool scanRefused_ = false;  // lastScan_ says why a scan was refused
    bool closed_ = false;
    std::thread exportWorker_;
    std::atomic<bool> exporting_{false};
    std::thread contextWorker_;  // asks the head its device type, off the UI thread
    std::atomic<bool> askingContext_{false};
    RecordedObserver recordedObserver_;
    MadeObserver madeObserver_;
    std::unique_ptr<MesStation> mes_;
    std::function<void()> cellWordsChanged_;
    Gate gate_;
};

}  // namespace app
