// Closing the main window. The window keeps painting while a thread of its own fences the
// head off for itself (any bring-up, measurement, load or one-key run still going fails its
// next command at once instead of talking to the head), stops and joins the workers, waits
// the closing pause and runs the closing sequence. Only then does the window close, so the
// head's last commands are always the closing sequence's, whatever state the station was in.
#include <QCloseEvent>
#include <QSocketNotifier>

#include "app/main_window.h"
#include "app/texts.h"

namespace app {

void CVareredaduzudEvavDlgDlg::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    event->ignore();
    if (!closing_) StartClosing();
}

void CVareredaduzudEvavDlgDlg::StartClosing() {
    closing_ = true;  // from here no command, device event or exit request is taken
    records_->Close();  // what was tested until now is recorded before the head goes
    GreyMenus();
    if (notifier_) notifier_->setEnabled(false);
    if (head_.watcher) head_.watcher->Stop();
    closer_ = std::thread([this] { RunClosing(); });
}

void CVareredaduzudEvavDlgDlg::RunClosing() {
    const auto started = std::chrono::steady_clock::now();
    fence_.Close();
    engine_->RequestStop();
    if (deviceWorker_) deviceWorker_->Stop();
    if (configWorker_.joinable()) configWorker_.join();
    oneKey_.Join();
    engine_->StopAndJoin();
    std::this_thread::sleep_until(started + options_.closeWait);
    CloseHead();
    OnUi([this] {
        closed_ = true;
        close();
    });
}

void CVareredaduzudEvavDlgDlg::CloseHead() {
    // Outputs off, byte 9 on, and "CLOSED" on the LCD. A head that does not answer costs one
    // read time-out: the remaining steps are not tried, and nobody is told (the program is
    // ending). The LCD text asks for no reply, so it is always sent.
    using headlink::IoRecord;
    const std::pair<int, std::uint8_t> steps[] = {
        {IoRecord::kBuzzer, 0},  {IoRecord::kFailLamp, 0},     {IoRecord::kOutput5, 0},
        {IoRecord::kPassLamp, 0}, {IoRecord::kOutputEnable, 0}, {IoRecord::kOutput9, 1},
    };
    for (const auto& [byte, value] : steps)
        if (!link_.IoStep(byte, value)) break;
    link_.LcdText(texts::kLcdClosed);
}

}  // namespace app
