/*
 * Runs the station's main window on the UI thread. The constructor wires the link, state, engine
 * and the record, CFX, trust and control keepers to the bar graph and status row, and OnInitDialog
 * starts them and makes the first connection. Device events, rescans and unreachable-head retries
 * all reach the head through the device worker, whose reactions come back to the window through
 * OnUi. The engine's StationUi calls may come from any thread and are queued onto the UI thread,
 * and closing_ is checked along these paths so nothing new starts once closing has begun.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <condition_variable>
#include <tuple>

#include "app/display_options.h"
#include "app/texts.h"
#include "app/window_icon.h"
#include "display/color_bar.h"
#include "settings/dialogs/expand_dlg.h"

namespace app {

using engine::PaneAlign;
using engine::PaneBackground;
using engine::PaneStyle;

namespace {
// How long a head that stopped answering rests before the window tries it again.
constexpr std::chrono::milliseconds kUnreachableRetry{3000};
// How often a station without device events enumerates while no head is connected.
constexpr std::chrono::milliseconds kRescanInterval{2000};
}  // namespace

// The link reaches the transport and the clock only through fence_'s guards, so closing can cut
// every user off from the head at once. head_, options_ and fence_ are declared before link_, so
// they are built by then. The record keeper comes first because CFX, trust and control take it by
// reference, and the engine comes before control, which also needs it.
CVareredaduzudEvavDlgDlg::CVareredaduzudEvavDlgDlg(HeadConnection head, uikit::MessagePresenter& messages,
                                                   MainWindowOptions options)
    : head_(std::move(head)),
      messages_(messages),
      options_(std::move(options)),
      link_(fence_.Guard(head_.transport), fence_.Guard(options_.clock)),
      files_(options_.files ? options_.files : &dialogFiles_) {
    link_.SetHeadIdentity(head_.identity);
    link_.SetExchangeLog(head_.exchangeLog);
    records_ = std::make_unique<RecordKeeper>(state_, link_, messages_, *files_, this);
    cfx_ = std::make_unique<CfxKeeper>(
        *records_,
        CfxKeeper::Sources{[this] { return state_.Locked([](const engine::StationData& d) { return d.GUIROW == 0 || d.GUICOL == 0; }); },
                           [this] { return English(); }},
        this);
    trust_ = std::make_unique<TrustKeeper>(*records_, messages_, this);
    engine_ = std::make_unique<engine::StationEngine>(link_, state_, *this);
    control_ = std::make_unique<ControlStation>(
        ControlStation::Parts{state_, *records_, link_, *engine_, [this] { ShowScanMarks({}); }}, this);
    setWindowTitle(QString::fromUtf8(texts::kProgramName));
    setWindowIcon(WindowIcon());
    SetMenuBar(kMenuBarEnglish);

    // From top to bottom: the records' banner, the bar graph's frame taking all the stretch, then
    // the status row.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 0);
    layout->setSpacing(3);
    layout->addWidget(records_->Banner());  // hidden unless records are not stored
    auto* frame = new QWidget(central);  // control 1000: the bar graph takes its place
    frame->setObjectName(QStringLiteral("1000"));
    layout->addWidget(frame, 1);
    status_ = new CStatusBarEx(central);
    auto* statusRow = new QHBoxLayout;  // the records' counters beside the status panes
    statusRow->setSpacing(3);
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(records_->StatusLabel());
    statusRow->addWidget(control_->Label());
    statusRow->addWidget(cfx_->StatusLabel());
    layout->addLayout(statusRow);
    setCentralWidget(central);

    bar_ = new display::CColorBar(state_, central);
    bar_->AttachToControl(frame);
    bar_->SetJudgedObserver([this](const display::FrameData& judged) {
        records_->OnJudged(judged);
        control_->OnJudged(judged);  // after the records: an end of test sees this pass's parts
    });
    // Each batch of recorded (col, row) pairs becomes a cue on the bar graph.
    records_->SetRecordedObserver([this](const std::vector<std::pair<int, int>>& recorded) { ShowScanMarks(recorded); });
    bar_->SetOverlay([this](QPainter& p, const display::FrameLayout& l) { records_->PaintCellWords(p, l); });
    records_->SetCellWordsChanged([this] { bar_->update(); });
    trust_->SetWordsObserver([this](const display::CellWords& words) { bar_->SetCellWords(words); });
    bar_->EnableKeyboard(true);
    bar_->SetGridNumbers(true);
    bar_->SetReasonLine(ReadDisplayOptions().reasonLine);
    setFocusProxy(bar_);
    // Both timers are single-shot and are restarted only by a path that still wants another look,
    // so a found head ends the looping by itself.
    unreachableRetry_.setSingleShot(true);
    unreachableRetry_.setInterval(kUnreachableRetry);
    // The head's old handle may be dead (it left the bus and came back without an event):
    // every try finds it again by enumeration.
    connect(&unreachableRetry_, &QTimer::timeout, this, [this] { LookForHead(); });
    rescan_.setSingleShot(true);
    rescan_.setInterval(kRescanInterval);
    connect(&rescan_, &QTimer::timeout, this, [this] { LookForHead(); });
    // The filter sits on the whole application, so key and context-menu events of child widgets
    // also pass through eventFilter. The destructor removes it before anything the filter uses
    // goes away.
    qApp->installEventFilter(this);
}

// The callbacks into the window are cleared before the keepers go, so no keeper calls back into a
// window that is being torn down. closing_ is set before the joins so that queued lambdas and
// message waits stand down. The device worker's reactions call the engine, so the engine is reset
// after the worker.
CVareredaduzudEvavDlgDlg::~CVareredaduzudEvavDlgDlg() {
    qApp->removeEventFilter(this);
    bar_->SetJudgedObserver({});
    records_->SetRecordedObserver({});  // no cue on a window going away
    bar_->SetOverlay({});
    records_->SetCellWordsChanged({});
    control_.reset();
    cfx_.reset();
    trust_.reset();  // takes its gate off the records
    records_.reset();  // records what is still open
    closing_ = true;
    if (closer_.joinable()) closer_.join();  // a closing under way ends first
    if (head_.watcher) head_.watcher->Stop();
    deviceWorker_.reset();
    if (configWorker_.joinable()) configWorker_.join();
    oneKey_.Join();
    engine_.reset();  // stops the measurement and joins every worker
}

void CVareredaduzudEvavDlgDlg::OnInitDialog() {
    // The keepers start before the device worker exists, so later head events find them running.
    records_->Start();
    control_->Start();
    cfx_->Start();
    trust_->Start();
    // Three reactions are queued onto the UI thread. The one that requests the engine's stop is
    // called directly on the worker's own thread.
    deviceWorker_ = std::make_unique<DeviceChangeWorker>(
        link_,
        DeviceChangeWorker::Reactions{
            [this] { OnUi([this] { OnHeadArrived(); }); },
            [this] { engine_->RequestStop(); },
            [this] { OnUi([this] { OnHeadRemoved(); }); },
            [this] { OnUi([this] { OnHeadMissing(); }); }},
        options_.removalWait);

    // The watcher's callback may run off the UI thread, so each event is queued through OnUi.
    const bool watching = head_.watcher && head_.watcher->Start([this](const headlink::DeviceEvent& e) {
        OnUi([this, e] { OnDeviceEvent(e); });
    });
    if (!watching) {
        messages_.Show(engine::Message{texts::kRegisterFailed, std::string(),
                                       engine::MessageIcon::Warning, false},
                       this);
    } else if (head_.watcher->PollFd() >= 0) {
        // A non-negative poll descriptor means the watcher's events must be pumped: the notifier
        // calls Dispatch whenever the descriptor is readable.
        notifier_ = new QSocketNotifier(head_.watcher->PollFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { head_.watcher->Dispatch(); });
    }
    // Only a running watcher that delivers events counts. Otherwise the window rescans by itself
    // while disconnected.
    eventsHeard_ = watching && head_.watcher->DeliversEvents();

    bar_->StartTimer(5);
    bar_->setFocus();
    // The grid stays 0×0 until a bring-up sets it, so the bar graph shows no cells.
    state_.Locked([](engine::StationData& d) { d.SetGrid(0, 0); });
    GreyMenus();
    SetDisconnectedState();
    GreyMenus();

    // A true result from ConnectHead takes the no-head path: the disconnected look stays, a head
    // of another maker is named, and a rescan is armed where no events come.
    if (link_.ConnectHead()) {
        SetTitle(texts::kTitleNoHead);
        GreyMenus();
        ShowOtherMaker();
        KeepLookingIfDeaf();
        // The permission warning appears only when a head was refused since the last enumeration.
        if (head_.transport->HeadDeniedSinceEnumerate())
            messages_.Show(engine::Message{texts::kNoPermission, std::nullopt, engine::MessageIcon::Warning, true},
                           this);
        return;
    }
    // On the connected path the config record is read before the bring-up starts.
    link_.ReadConfigRecord();
    // The title says connected once the bring-up has succeeded (HeadReady).
    ClearHatch();
    status_->ShowProgress();
    status_->Progress()->setValue(0);
    engine_->StartBringUp();
}

bool CVareredaduzudEvavDlgDlg::DeviceEventsPending() const {
    return deviceWorker_ && deviceWorker_->Busy();
}

void CVareredaduzudEvavDlgDlg::OnDeviceEvent(const headlink::DeviceEvent& event) {
    // Events that arrive during closing, or before OnInitDialog has built the worker, are dropped.
    if (!closing_ && deviceWorker_) deviceWorker_->Post(event);
}

void CVareredaduzudEvavDlgDlg::OnHeadArrived() {
    // The timers stop even while closing, so no retry fires into a closing window. All four top
    // menus are enabled again before the bring-up.
    unreachableRetry_.stop();
    rescan_.stop();
    if (closing_) return;
    ClearHatch();
    status_->ShowProgress();
    for (int m = 0; m < 4; ++m) SetMenuEnabled(m, true);
    engine_->StartBringUp();
}

void CVareredaduzudEvavDlgDlg::OnHeadRemoved() {
    // Stopping the slower retry lets KeepLookingIfDeaf arm the rescan when no events come. With
    // events, the next arrival brings the head back.
    unreachableRetry_.stop();
    if (closing_) return;
    SetTitle(texts::kTitleRemoved);
    status_->HideProgress();
    SetDisconnectedState();
    GreyMenus();
    KeepLookingIfDeaf();
}

void CVareredaduzudEvavDlgDlg::HeadReady() {
    OnUi([this] {
        if (!closing_) SetTitle(English() ? texts::kTitleConnectedEn : texts::kTitleConnectedZh);
    });
}

void CVareredaduzudEvavDlgDlg::LookForHead() {
    if (closing_ || !deviceWorker_) return;
    // A synthetic arrival with an empty path and the head's vendor and product IDs makes the
    // device worker enumerate exactly as for a real arrival. A miss comes back as OnHeadMissing.
    deviceWorker_->Post(headlink::DeviceEvent{headlink::DeviceEvent::Kind::Arrival, std::string(),
                                              headlink::kHeadVendorId, headlink::kHeadProductId});
}

void CVareredaduzudEvavDlgDlg::KeepLookingIfDeaf() {
    // Together with OnHeadMissing this forms a loop: the rescan fires, LookForHead posts, and the
    // miss re-arms the rescan. This gives one look every 2 s until the head is found or closing
    // begins.
    if (!closing_ && !eventsHeard_ && !unreachableRetry_.isActive()) rescan_.start();
}

void CVareredaduzudEvavDlgDlg::OnHeadMissing() {
    if (closing_) return;
    ShowOtherMaker();
    // A head that stopped answering keeps its slower retry; otherwise, without events, rescan.
    if (unreachableRetry_.isActive()) return;
    if (link_.HasHead()) return;  // found meanwhile by a later look
    KeepLookingIfDeaf();
}

void CVareredaduzudEvavDlgDlg::ShowOtherMaker() {
    const std::string other = link_.OtherHeadManufacturer();
    // An empty result means no head of another maker is present, and pane 2 keeps its text.
    if (other.empty()) return;
    PaneStyle p2 = status_->Pane(2);
    p2.text = texts::OtherMakerText(English(), other, link_.Identity().manufacturer);
    status_->SetPane(2, p2);
}

void CVareredaduzudEvavDlgDlg::HeadUnreachable(const std::string& reason) {
    // The bring-up gave up on a head that does not answer: as after a removal, the window
    // waits for the head to come back: its next arrival, or a later try that it answers.
    OnUi([this, reason] {
        if (closing_) return;
        // Without device events the 2 s rescan looks for it; with them, a slower retry.
        if (eventsHeard_) {
            rescan_.stop();
            unreachableRetry_.start();
        } else {
            rescan_.start();
        }
        SetTitle(texts::kTitleRemoved);
        status_->HideProgress();
        SetDisconnectedState();
        GreyMenus();
        // An empty reason leaves pane 2 with the disconnected text that SetDisconnectedState has
        // just set.
        if (!reason.empty()) {
            PaneStyle p2 = status_->Pane(2);
            p2.text = reason;
            status_->SetPane(2, p2);
        }
    });
}

// Puts all three panes in the disconnected look, shrinks the grid to 0×0 under the state lock, and
// repaints so the empty grid shows at once.
void CVareredaduzudEvavDlgDlg::SetDisconnectedState() {
    const char* text = English() ? texts::kNotConnectedEn : texts::kNotConnectedZh;
    status_->SetPane(0, PaneStyle{text, headlink::MakeColour(255, 255, 255),
                                  headlink::MakeColour(255, 0, 0), PaneBackground::Filled,
                                  PaneAlign::Left});
    PaneStyle p1 = status_->Pane(1);
    p1.text.clear();
    p1.mode = PaneBackground::Hatched;
    status_->SetPane(1, p1);
    PaneStyle p2 = status_->Pane(2);
    p2.text = text;
    p2.align = PaneAlign::Left;
    status_->SetPane(2, p2);
    state_.Locked([](engine::StationData& d) { d.SetGrid(0, 0); });
    bar_->update();
}

void CVareredaduzudEvavDlgDlg::ClearHatch() {
    // Pane 1 is hatched only while no head is connected.
    PaneStyle p1 = status_->Pane(1);
    p1.mode = PaneBackground::None;
    status_->SetPane(1, p1);
}

void CVareredaduzudEvavDlgDlg::GreyMenus() {
    // SetMenuEnabled ignores any position outside 0 to 3.
    for (int m = 0; m < 4; ++m) SetMenuEnabled(m, false);
}

void CVareredaduzudEvavDlgDlg::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }

bool CVareredaduzudEvavDlgDlg::eventFilter(QObject* watched, QEvent* event) {
    // Context-menu events on the bar graph are always consumed, even when PrepareContextMenu
    // refuses with nullptr, so no default menu appears.
    if (event->type() == QEvent::ContextMenu && watched == bar_) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (QMenu* menu = PrepareContextMenu(e->pos())) menu->exec(e->globalPos());
        return true;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys aimed at other top-level windows, such as dialogs, pass on unchanged.
    if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    switch (key) {
        // Both the ShortcutOverride and the KeyPress are consumed, so no widget or shortcut acts
        // on these keys. Only the KeyPress does the work, once.
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter or Space acknowledges the latched excess marks (and ends the parts), unless
            // it ends a barcode scan.
            if (event->type() == QEvent::KeyPress) {
                // A true result means the key ended a barcode scan. Only otherwise are the excess
                // latches cleared.
                if (!records_->OnAcknowledgeKey(key, static_cast<QKeyEvent*>(event)->timestamp()))
                    state_.Locked([](engine::StationData& d) { d.ClearExcessLatches(); });
                ShowScanMarks({});  // a scan's serial, or the parts' end
            }
            return true;
        // Escape and Caps Lock are swallowed in every widget of this window.
        case Qt::Key_Escape:
        case Qt::Key_CapsLock:
            return true;
        default:
            // A key nothing inside took reaches the window last, once: a scanner's characters.
            if (event->type() == QEvent::KeyPress && watched == this)
                records_->OnKeyText(static_cast<QKeyEvent*>(event)->text(),
                                    static_cast<QKeyEvent*>(event)->timestamp());
            return QMainWindow::eventFilter(watched, event);
    }
}

// Rebuilds every scan mark from the records on each call. An empty list only refreshes the serials
// and the next target.
void CVareredaduzudEvavDlgDlg::ShowScanMarks(const std::vector<std::pair<int, int>>& recorded) {
    display::ScanMarks marks;
    const auto grid = state_.Locked([](const engine::StationData& d) { return std::pair(d.GUIROW, d.GUICOL); });
    bool scanned = false;
    // Serials are indexed column first. For example, a 2-row, 3-column grid reads six cells, and a
    // single non-empty serial is enough to show the next-scan frame.
    for (int col = 0; col < grid.second; ++col)
        for (int row = 0; row < grid.first; ++row) {
            marks.serials[col][row] = records_->Tracker().Serial(col, row);
            scanned = scanned || !marks.serials[col][row].isEmpty();
        }
    // The next scan's cell is framed once scanning has begun for these parts.
    if (scanned) std::tie(marks.nextCol, marks.nextRow) = records_->ScanTarget();
    marks.recorded = bar_->Marks().recorded;  // a cue still showing stays its second
    // Pairs outside the grid limits are dropped. A pair of (2,1) sets the bit at Index(2,1) beside
    // the bits already showing.
    for (const auto& [col, row] : recorded)
        if (col >= 0 && row >= 0 && col < engine::kMaxGridCols && row < engine::kMaxGridRows)
            marks.recorded.set(display::ScanMarks::Index(col, row));
    const bool en = English();
    marks.nextWord = QString::fromUtf8(en ? texts::kNextScanEn : texts::kNextScanZh);
    marks.recordedWord = QString::fromUtf8(en ? texts::kRecordedEn : texts::kRecordedZh);
    bar_->SetScanMarks(marks);
}

// --- engine::StationUi ---

void CVareredaduzudEvavDlgDlg::SetTitle(const std::string& title) {
    // This and each StationUi method below capture their arguments by value and defer the work
    // through OnUi, so engine threads never touch widgets.
    OnUi([this, title] { setWindowTitle(QString::fromUtf8(title)); });
}

void CVareredaduzudEvavDlgDlg::SetStatusPane(int pane, const engine::PaneStyle& style) {
    OnUi([this, pane, style] { status_->SetPane(pane, style); });
}

void CVareredaduzudEvavDlgDlg::ShowProgress() {
    OnUi([this] { status_->ShowProgress(); });
}

void CVareredaduzudEvavDlgDlg::HideProgress() {
    OnUi([this] {
        status_->HideProgress();
        // Hiding also resets the format to a percentage with its text off, so the next run does
        // not show the last run's label.
        status_->Progress()->setFormat(QStringLiteral("%p%"));
        status_->Progress()->setTextVisible(false);
    });
}

void CVareredaduzudEvavDlgDlg::SetProgressRange(int low, int high) {
    OnUi([this, low, high] { status_->Progress()->setRange(low, high); });
}

void CVareredaduzudEvavDlgDlg::SetProgressPosition(int position) {
    OnUi([this, position] { status_->Progress()->setValue(position); });
}

void CVareredaduzudEvavDlgDlg::SetProgressText(const std::string& format) {
    OnUi([this, text = QString::fromStdString(format)] {
        // An empty format falls back to the percentage and hides the text. Any other format is
        // shown.
        status_->Progress()->setFormat(text.isEmpty() ? QStringLiteral("%p%") : text);
        status_->Progress()->setTextVisible(!text.isEmpty());
    });
}

void CVareredaduzudEvavDlgDlg::StepProgress() {
    OnUi([this] { status_->Progress()->setValue(status_->Progress()->value() + 1); });
}

void CVareredaduzudEvavDlgDlg::SetMenuBar(int menuId) {
    OnUi([this, menuId] {
        // Rebuilds the whole bar in the chosen language, with record and trust items appended to
        // the File menu each time. menus_ is replaced with the new bar's actions before setMenuBar
        // deletes the old bar, so no old action pointer is kept.
        qtTranslations_.Follow(menuId == kMenuBarEnglish);
        menus_ = BuildMenuBar(menuId, this);
        records_->AddMenuItems(menus_.menus[0], menuId == kMenuBarEnglish, menus_.actions);
        trust_->AddMenuItems(menus_.menus[0], menuId == kMenuBarEnglish, menus_.actions);
        menuBarId_ = menuId;
        setMenuBar(menus_.bar);  // deletes the previous bar
        ConnectMenus();
    });
}

void CVareredaduzudEvavDlgDlg::SetMenuEnabled(int position, bool enabled) {
    OnUi([this, position, enabled] {
        // The bounds and null checks make calls outside 0 to 3, or made before a bar exists, do
        // nothing.
        if (position >= 0 && position < 4 && menus_.menus[position])
            menus_.menus[position]->menuAction()->setEnabled(enabled);
    });
}

void CVareredaduzudEvavDlgDlg::SetMenuItemEnabled(int commandId, bool enabled) {
    OnUi([this, commandId, enabled] {
        auto it = menus_.actions.find(commandId);
        // An unknown command ID is ignored.
        if (it != menus_.actions.end()) it->second->setEnabled(enabled);
    });
}

void CVareredaduzudEvavDlgDlg::RequestRepaint() {
    OnUi([this] { bar_->update(); });
}

void CVareredaduzudEvavDlgDlg::LoadLogo() {
    OnUi([this] { bar_->LoadLogo(); });
}

void CVareredaduzudEvavDlgDlg::ShowMessage(const engine::Message& message) {
    if (QThread::currentThread() == thread()) {
        messages_.Show(message, this);
        return;
    }
    // A worker waits for the operator, but never past the window's closing.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        bool shown = false;
    };
    // The waiter is shared so the queued lambda can still mark it after the worker has stopped
    // waiting because of closing.
    auto waiter = std::make_shared<Waiter>();
    QMetaObject::invokeMethod(this, [this, message, waiter] {
        if (!closing_) messages_.Show(message, this);
        std::lock_guard lock(waiter->mutex);
        waiter->shown = true;
        waiter->done.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock lock(waiter->mutex);
    while (!waiter->shown && !closing_) waiter->done.wait_for(lock, std::chrono::milliseconds(50));
}

void CVareredaduzudEvavDlgDlg::ExitProgram(int code) {
    // A closing under way ends the program itself, after its closing sequence.
    OnUi([this, code] {
        if (!closing_) QCoreApplication::exit(code);
    });
}

void CVareredaduzudEvavDlgDlg::RefreshExpandDialog() {
    // Looked up when the call runs on the UI thread: the dialog may have closed meanwhile.
    OnUi([this] {
        if (expandDialog_) expandDialog_->RefreshFromHead();
    });
}

}  // namespace app
