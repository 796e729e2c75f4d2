/*
 * Gives both service tools one dialog base that owns a link to the head, a device watcher and a
 * task thread. Device events, output start-up runs and operator operations all run on the task
 * thread in posting order, and their results come back to the UI thread through queued calls that
 * check closing_ first. Closing goes through done(), which waits for a running operation;
 * Shutdown() then stops the watcher and joins the task thread before any widget goes away.
 */
#include "tools/service/tool_window.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QSocketNotifier>

#include "link/device_change.h"
#include "tools/service/service_texts.h"

namespace service {

// link_ is built from options_.clock, which works because options_ is declared before link_ in the
// class.
ToolWindow::ToolWindow(std::shared_ptr<headlink::HidTransport> transport,
                       std::shared_ptr<headlink::DeviceWatcher> watcher,
                       uikit::MessagePresenter& messages, ToolOptions options,
                       const char* resourceTitle, const char* removedTitle, QWidget* parent)
    : QDialog(parent),
      watcher_(std::move(watcher)),
      messages_(messages),
      options_(std::move(options)),
      removedTitle_(removedTitle),
      link_(std::move(transport), options_.clock) {
    setWindowTitle(QString::fromUtf8(resourceTitle));
    // Buttons 1 and 2 of the dialog: hidden, Enter and Escape close the window through them.
    auto* ok = new QPushButton(QString::fromUtf8(texts::kOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->hide();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QString::fromUtf8(texts::kCancel), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->hide();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ToolWindow::~ToolWindow() { Shutdown(); }

void ToolWindow::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    closing_ = true;
    // The watcher stops before the task thread, so no handler can post while the queue is being
    // cleared.
    if (watcher_) watcher_->Stop();  // no handler runs once this returns
    tasks_.Stop();
    if (notifier_) notifier_->setEnabled(false);
}

void ToolWindow::OnUi(std::function<void()> fn) {
    // Queued with the window as context, so fn runs later in the UI thread's event loop, and Qt
    // drops it if the window is destroyed first.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void ToolWindow::OnInitDialog() {
    // The handler only forwards events to the task thread, so link access stays on that thread.
    const bool watching = watcher_ && watcher_->Start([this](const headlink::DeviceEvent& e) {
        tasks_.Post([this, e] { OnDeviceEvent(e); });
    });
    if (!watching) {
        messages_.Show(engine::Message{texts::kRegisterFailed, std::string(),
                                       engine::MessageIcon::Warning, false},
                       this);
    } else if (watcher_->PollFd() >= 0) {
        // With a pollable descriptor, readiness is noticed by a notifier on the UI thread, which
        // calls Dispatch and through it the handler above.
        notifier_ = new QSocketNotifier(watcher_->PollFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { watcher_->Dispatch(); });
    }

    // A nonzero result counts as no head: controls stay off and no start-up run is posted; a later
    // arrival event starts one.
    if (link_.ConnectHead()) {
        setWindowTitle(QString::fromUtf8(texts::kTitleNoHead));
        SetReady(false);
        ClearHeadData();
        return;
    }
    link_.ReadConfigRecord();
    SetConnectedTitle(link_.Config().English());
    PostOutputStartup();
}

void ToolWindow::OnDeviceEvent(const headlink::DeviceEvent& event) {
    switch (headlink::HandleDeviceChange(link_, event)) {
        case headlink::DeviceChange::HeadArrived: {
            const bool english = link_.Config().English();
            OnUi([this, english] {
                if (!closing_) SetConnectedTitle(english);
            });
            PostOutputStartup();
            break;
        }
        case headlink::DeviceChange::HeadRemoved:
            // Waits removalWait (2000 ms by default) on the task thread, holding back queued jobs;
            // a Stop during the wait drops the reaction.
            if (!tasks_.Wait(options_.removalWait)) return;
            OnUi([this] {
                if (closing_) return;
                setWindowTitle(QString::fromUtf8(removedTitle_));
                SetReady(false);
                ClearHeadData();
            });
            break;
        case headlink::DeviceChange::HeadNotFound:
        case headlink::DeviceChange::Ignored: break;
    }
}

void ToolWindow::PostOutputStartup() {
    tasks_.Post([this] {
        link_.RunOutputStartup(kToolStartupPause);
        if (!tasks_.Cancelled()) AfterOutputStartup();
    });
}

void ToolWindow::RunHeadOperation(std::function<std::function<void()>()> work) {
    if (closing_) return;
    operating_ = true;
    UpdateControls();
    tasks_.Post([this, work = std::move(work)] {
        std::function<void()> then = work();
        OnUi([this, then = std::move(then)] {
            operating_ = false;
            UpdateControls();
            // A continuation is skipped once closing, but a close asked for meanwhile still
            // completes afterwards.
            if (!closing_ && then) then();
            if (closeAsked_) {
                closeAsked_ = false;
                done(closeResult_);
            }
        });
    });
}

void ToolWindow::ShowMessage(const QString& text) {
    messages_.Show(engine::Message{text.toStdString(), std::nullopt, engine::MessageIcon::None, true},
                   this);
}

void ToolWindow::SetReady(bool ready) {
    ready_ = ready;
    UpdateControls();
}

void ToolWindow::UpdateControls() { ShowControlsEnabled(ready_ && !operating_); }

void ToolWindow::SetConnectedTitle(bool english) {
    setWindowTitle(QString::fromUtf8(english ? texts::kTitleConnectedEn : texts::kTitleConnectedZh));
}

void ToolWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: accept(); return;
        case Qt::Key_Escape: reject(); return;
        default: QDialog::keyPressEvent(event);
    }
}

void ToolWindow::done(int result) {
    // The head operation finishes first: a switch cut off halfway would leave the head's
    // layout half written.
    if (operating_) {
        // The close is stored and replayed by RunHeadOperation's UI-side step once the operation
        // ends; the last result asked for wins.
        closeAsked_ = true;
        closeResult_ = result;
        return;
    }
    Shutdown();
    QDialog::done(result);
}

}  // namespace service
