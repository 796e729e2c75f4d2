#pragma once
// The station's main window: bar graph, status bar, menus, connection to the head and the
// closing sequence. It implements the engine's upward interface, marshalling every call
// from worker threads to the UI thread.
#include <QMainWindow>
#include <atomic>
#include <chrono>
#include <memory>

#include "app/device_change_worker.h"
#include "app/head_selection.h"
#include "app/menus.h"
#include "uikit/message_presenter.h"
#include "app/status_bar.h"
#include "engine/station_engine.h"
#include "engine/station_state.h"
#include "engine/station_ui.h"
#include "link/usb_channel.h"

class QSocketNotifier;

namespace display {
class CColorBar;
}

namespace app {

struct MainWindowOptions {
    std::chrono::milliseconds removalWait{2000};  // after a removal, before the window reacts
    std::chrono::milliseconds closeWait{1000};    // after stopping, before the outputs go off
    std::shared_ptr<headlink::Clock> clock = headlink::DefaultClock();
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
    const MenuBar& Menus() const { return menus_; }
    int MenuBarId() const { return menuBarId_; }
    // True while device events are still being handled (for tests and the soak).
    bool DeviceEventsPending() const;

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
    void SetMenuBar(int menuId) override;
    void SetMenuEnabled(int position, bool enabled) override;
    void SetMenuItemEnabled(int commandId, bool enabled) override;
    void RequestRepaint() override;
    void LoadLogo() override;
    void ShowMessage(const engine::Message& message) override;
    void ExitProgram(int code) override;
    bool ExpandDialogOpen() override { return expandDialogOpen_.load(); }
    void RefreshExpandDialog() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs fn on the UI thread: at once when called there, queued otherwise.
    template <typename F>
    void OnUi(F fn);
    void SetDisconnectedState();
    void GreyMenus();
    void OnHeadArrived();
    void OnHeadRemoved();
    void OnDeviceEvent(const headlink::DeviceEvent& event);
    void CloseHead();
    bool English() const { return link_.Config().English(); }

    HeadConnection head_;
    uikit::MessagePresenter& messages_;
    MainWindowOptions options_;
    headlink::CUSBChannel link_;
    engine::StationState state_;
    std::unique_ptr<engine::StationEngine> engine_;
    std::unique_ptr<DeviceChangeWorker> deviceWorker_;
    QSocketNotifier* notifier_ = nullptr;

    CStatusBarEx* status_ = nullptr;
    display::CColorBar* bar_ = nullptr;
    MenuBar menus_;
    int menuBarId_ = 0;
    std::atomic<bool> expandDialogOpen_{false};
    std::atomic<bool> closing_{false};
    bool closed_ = false;
};

}  // namespace app
