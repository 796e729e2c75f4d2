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
#include "records/part_tracker.h"
#include "records/record_settings.h"
#include "records/record_writer.h"
#include "records/serial_scanner.h"
#include "records/setup_watch.h"
#include "uikit/file_chooser.h"
#include "uikit/message_presenter.h"

class QKeyEvent;

namespace app {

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
    // Closing: records what is open and writes what waits.
    void Close();

    QLabel* StatusLabel() { return label_; }
    // Adds "Record now", "Reset counters", "Export records..." and "Records..." to the menu.
    void AddMenuItems(QMenu* file, bool english, std::map<int, QAction*>& actions);
    // True when the command was one of the records' commands (and it ran).
    bool OnCommand(int command);

    // A judging pass of the bar graph.
    void OnJudged(const display::FrameData& frame);
    // Enter or Space in the main window: true when it was the end of a barcode scan (not an
    // acknowledgement); otherwise the open parts are recorded and false returned.
    bool OnAcknowledgeKey(int key);
    // Any other key press reaching the main window (a scanner's characters).
    void OnKeyText(const QString& text);

    // A change to what judges a part, made by a command (unit -1: the station).
    void LogChange(int unit, const QString& what, const QString& before, const QString& after);

    // For tests and the details view.
    records::RecordWriter* Writer() { return writer_.get(); }
    records::LineSync* Sync() { return sync_.get(); }
    const records::PartTracker& Tracker() const { return tracker_; }
    const records::RecordSettings& Settings() const { return settings_; }
    QString StatusText() const;
    // The station's language, for the texts shown.
    bool English() const { return link_.Config().English(); }
    // The position the next scanned serial goes to (col, row).
    std::pair<int, int> ScanTarget() const { return scanTarget_; }
    // Told the positions (col, row) whose parts were just recorded, on the UI thread.
    using RecordedObserver = std::function<void(const std::vector<std::pair<int, int>>&)>;
    void SetRecordedObserver(RecordedObserver observer) { recordedObserver_ = std::move(observer); }

private:
    void Submit(std::vector<records::TestRecord> done);
    void RefreshContext();
    void RefreshLabel();
    void ResetCounters();
    void ExportRecords();
    void ShowDetails();
    std::int64_t Now() const;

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
    QLabel* label_ = nullptr;
    QTimer labelTimer_;
    int gridRows_ = 0, gridCols_ = 0;
    std::pair<int, int> scanTarget_{0, 0};
    QString lastScan_;
    bool closed_ = false;
    std::thread exportWorker_;
    std::atomic<bool> exporting_{false};
    std::thread contextWorker_;  // asks the head its device type, off the UI thread
    std::atomic<bool> askingContext_{false};
    RecordedObserver recordedObserver_;
};

}  // namespace app
