#pragma once
// The station's main window: bar graph, status bar, menus, connection to the head and the
// closing sequence. It implements the engine's upward interface, marshalling every call
// from worker threads to the UI thread.
#include <QMainWindow>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "app/device_change_worker.h"
#include "app/control_station.h"
#include "app/head_fence.h"
#include "app/head_selection.h"
#include "app/menus.h"
#include "app/cfx_keeper.h"
#include "app/record_keeper.h"
#include "app/trust_keeper.h"
#include "uikit/message_presenter.h"
#include "uikit/qt_translations.h"
#include "app/status_bar.h"
#include "engine/one_key_setting.h"
#include "uikit/file_chooser.h"
#include "engine/station_engine.h"
#include "engine/station_state.h"
#include "engine/station_ui.h"
#include "link/usb_channel.h"
#include "stats/pareto_view.h"
#include "stats/statistics_feed.h"

class QSocketNotifier;

namespace display {
class CColorBar;
}
namespace settings::dialogs {
class CExpandDlg;
}

namespace app {

struct MainWindowOptions {
    std::chrono::milliseconds removalWait{2000};  // after a removal, before the window reacts
    std::chrono::milliseconds closeWait{1000};    // after stopping, before the outputs go off
    std::shared_ptr<headlink::Clock> clock = headlink::DefaultClock();
    uikit::FileChooser* files = nullptr;  // nullptr: the platform's file dialogs
};

class CVareredaduzudEvavDlgDlg : public QMainWindow, public engine::StationUi {
public:
    CVareredaduzudEvavDlgDlg(HeadConnection head, uikit::MessagePresenter& messages,
                             MainWindowOptions options = {});
    ~CVareredaduzudEvavDlgDlg() override;

    // The initialisation: status bar, bar graph, notifications, first connection.
    void OnInitDialog();

    headlink::CUSBChannel& Link() { return link_; }
    engine::StationState& State() { return state_; }
    engine::StationEngine& Engine() { return *engine_; }
    display::CColorBar& Bar() { return *bar_; }
    CStatusBarEx& Status() { return *status_; }
    RecordKeeper& Records() { return *records_; }
    ControlStation& Control() { return *control_; }
    CfxKeeper& Cfx() { return *cfx_; }
    TrustKeeper& Trust() { return *trust_; }
    const MenuBar& Menus() const { return menus_; }
    int MenuBarId() const { return menuBarId_; }
    // True while device events are still being handled (for tests and the soak).
    bool DeviceEventsPending() const;
    // Closing runs beside the window; Closed() once the closing sequence has ended.
    bool Closing() const { return closing_.load(); }
    bool Closed() const { return closed_; }

    // Runs one command of the menus or the context menu.
    void OnCommand(int command);
    // The context menu for a right click at `pos` (bar-graph coordinates), ready to show;
    // nullptr when the click is ignored or refused.
    QMenu* PrepareContextMenu(QPoint pos);
    // Sets the check marks of the menu bar and the context menu from the current state.
    void UpdateMenuChecks();
    engine::OneKeySetting& OneKey() { return oneKey_; }
    // True while a configuration file is being saved or loaded.
    bool ConfigBusy() const { return configBusy_.load(); }

    // Where the failure Pareto finds its failure rows (the test records); none: no records.
    void SetFailureSource(stats::FailureSource source) { failureSource_ = std::move(source); }

    // The expand-board dialog tells the window while it is open.
    void SetExpandDialogOpen(bool open) { expandDialogOpen_ = open; }

    // engine::StationUi (any thread)
    void SetTitle(const std::string& title) override;
    void SetStatusPane(int pane, const engine::PaneStyle& style) override;
    void ShowProgress() override;
    void HideProgress() override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override;
    void StepProgress() override;
    void SetProgressText(const std::string& format) override;
    void SetMenuBar(int menuId) override;
    void SetMenuEnabled(int position, bool enabled) override;
    void SetMenuItemEnabled(int commandId, bool enabled) override;
    void RequestRepaint() override;
    void LoadLogo() override;
    void ShowMessage(const engine::Message& message) override;
    void ExitProgram(int code) override;
    bool ExpandDialogOpen() override { return expandDialogOpen_.load(); }
    void RefreshExpandDialog() override;
    void HeadUnreachable(const std::string& reason) override;
    void HeadReady() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs fn on the UI thread: at once when called there, queued otherwise.
    template <typename F>
    void OnUi(F fn) {
        if (QThread::currentThread() == thread())
            fn();
        else
            QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    }
    void SetDisconnectedState();
    void ClearHatch();
    void GreyMenus();
    void OnHeadArrived();
    void OnHeadRemoved();
    // Looked for the head (enumerating) and found none: says why when a head of another
    // maker is present, and keeps looking where no device events will come.
    void OnHeadMissing();
    // Enumerates again for the head (on the device worker), as if it had just arrived.
    void LookForHead();
    // While disconnected: enumerate every 2 s when no device events come.
    void KeepLookingIfDeaf();
    void ShowOtherMaker();
    void OnDeviceEvent(const headlink::DeviceEvent& event);
    // Closing: the head fenced off for the closing thread, every worker stopped, the wait,
    // then the closing sequence; the window closes once it has run.
    void StartClosing();
    void RunClosing();
    void CloseHead();
    void ConnectMenus();
    void Refuse(const char* text);
    void SetAnalog(int command);
    void ToggleOption(std::uint8_t bit);
    // Read-modify-write of the config record; on a failed read or write the mirror is put
    // back, the operator told, and false returned.
    bool ChangeConfig(const std::function<void(headlink::ConfigRecord&)>& change);
    void RefuseChange(const headlink::ConfigRecord& before);
    void ToggleExcessIndication();
    void SwitchLanguage(bool english);
    void StartOneKey();
    void SaveOrLoadConfig(bool save);
    int CurrentUnit() const;
    std::string DeviceTypeUpper();
    void OpenSettings(bool selectedUnit);
    void RefreshUnitRecord(int col, int row);
    void OpenExpandBoards();
    void OpenColours();
    // A statistics window for the selected unit; the feed starts with the first one.
    void OpenStatistics();
    void OpenPareto();
    // The scans' marks on the bar graph from the records: serials, the next scan's cell, and
    // the cue on the positions just recorded.
    void ShowScanMarks(const std::vector<std::pair<int, int>>& recorded);
    bool English() const { return link_.Config().English(); }

    HeadConnection head_;
    uikit::MessagePresenter& messages_;
    MainWindowOptions options_;
    HeadFence fence_;  // the link reaches the head through it
    headlink::CUSBChannel link_;
    engine::StationState state_;
    std::unique_ptr<engine::StationEngine> engine_;
    std::unique_ptr<DeviceChangeWorker> deviceWorker_;
    QSocketNotifier* notifier_ = nullptr;
    // A head that stopped answering but was never removed sends no arrival: try it again now
    // and then, so it is measured again once it answers.
    QTimer unreachableRetry_;
    // Where device events never come (no monitor, or no daemon feeding it) the window looks
    // for the head itself while it is disconnected.
    QTimer rescan_;
    bool eventsHeard_ = false;  // the device watcher runs and delivers events

    CStatusBarEx* status_ = nullptr;
    display::CColorBar* bar_ = nullptr;
    MenuBar menus_;
    uikit::QtTranslations qtTranslations_;  // Qt's own texts follow the menu bar's language
    QMenu* contextMenu_ = nullptr;
    std::map<int, QAction*> contextActions_;
    uikit::DialogFileChooser dialogFiles_;
    uikit::FileChooser* files_;
    engine::OneKeySetting oneKey_{link_, state_};
    std::atomic<bool> configBusy_{false};
    std::thread configWorker_;
    int menuBarId_ = 0;
    std::atomic<bool> expandDialogOpen_{false};
    settings::dialogs::CExpandDlg* expandDialog_ = nullptr;  // while it is open
    std::atomic<bool> closing_{false};
    bool closed_ = false;
    std::unique_ptr<stats::StatisticsFeed> statsFeed_;  // goes before the state it watches
    stats::FailureSource failureSource_;
    std::unique_ptr<RecordKeeper> records_;
    std::unique_ptr<ControlStation> control_;  // answers from records_ and state_
    std::unique_ptr<CfxKeeper> cfx_;  // publishes the records to a line's CFX broker when configured
    std::unique_ptr<TrustKeeper> trust_;  // golden checks and contact counters, behind the records' gate
    std::thread closer_;
};

}  // namespace app
