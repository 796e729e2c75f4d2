#pragma once
// What the two service tools share: their own link and device watcher, the titles of the
// connection states, the output start-up run after every connection, the head operations of
// the operator, and a close that never leaves a head operation half done.
#include <QDialog>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "link/device_watcher.h"
#include "link/transport.h"
#include "link/usb_channel.h"
#include "tools/service/tool_tasks.h"
#include "uikit/message_presenter.h"

class QSocketNotifier;

namespace service {

struct ToolOptions {
    std::chrono::milliseconds removalWait{2000};  // after a removal, before the window reacts
    std::shared_ptr<headlink::Clock> clock = headlink::DefaultClock();
};

// P of the output start-up run of the tools.
inline constexpr std::chrono::milliseconds kToolStartupPause{200};

class ToolWindow : public QDialog {
public:
    ~ToolWindow() override;

    // The initialisation: notifications, first connection, title, start-up run.
    void OnInitDialog();

    headlink::CUSBChannel& Link() { return link_; }
    // True while device events, a start-up run or a head operation are still being handled.
    bool WorkPending() const { return tasks_.Busy(); }

protected:
    ToolWindow(std::shared_ptr<headlink::HidTransport> transport,
               std::shared_ptr<headlink::DeviceWatcher> watcher, uikit::MessagePresenter& messages,
               ToolOptions options, const char* resourceTitle, const char* removedTitle,
               QWidget* parent);

    // Every derived destructor calls this first: no job may run into a half-destroyed window.
    // Stops the watcher and joins the task thread; safe to call more than once.
    void Shutdown();

    // Runs fn on the UI thread (queued; dropped when the window is gone).
    void OnUi(std::function<void()> fn);

    // Runs `work` on the task thread with the controls disabled; the continuation it returns
    // runs on the UI thread afterwards, and a close asked for meanwhile happens after it.
    void RunHeadOperation(std::function<std::function<void()>()> work);

    // A plain message box owned by the window.
    void ShowMessage(const QString& text);

    // The start-up run has finished (true) or the head is gone (false).
    void SetReady(bool ready);
    const std::atomic<bool>& Cancelled() const { return tasks_.Cancelled(); }
    bool Closing() const { return closing_; }

    // --- what each tool adds ---
    // UI thread: enable or disable the tool's controls.
    virtual void ShowControlsEnabled(bool enabled) = 0;
    // UI thread: no head any more (or none at start).
    virtual void ClearHeadData() = 0;
    // Task thread, after the output start-up run: read what the tool shows and hand it to the
    // UI thread, which calls SetReady(true).
    virtual void AfterOutputStartup() = 0;

    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void OnDeviceEvent(const headlink::DeviceEvent& event);  // task thread
    void PostOutputStartup();
    void SetConnectedTitle(bool english);
    void UpdateControls();

    std::shared_ptr<headlink::DeviceWatcher> watcher_;
    uikit::MessagePresenter& messages_;
    ToolOptions options_;
    const char* removedTitle_;
    headlink::CUSBChannel link_;
    ToolTasks tasks_;
    QSocketNotifier* notifier_ = nullptr;

    // UI thread only.
    bool ready_ = false;
    bool operating_ = false;
    bool closeAsked_ = false;
    int closeResult_ = QDialog::Rejected;
    bool shutDown_ = false;
    std::atomic<bool> closing_{false};
};

}  // namespace service
