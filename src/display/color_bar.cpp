#include "display/color_bar.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include "display/grid_labels.h"
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

// The resource initialiser lives in this static library; nothing else references it, so call it
// explicitly or the linker drops the logo. Q_INIT_RESOURCE must be used outside any namespace.
static void InitDisplayResources() {
    Q_INIT_RESOURCE(display_images);
}

namespace display {

namespace {
constexpr const char* kLogoResource = ":/images/162.png";  // resource id 162, 648 x 230
}  // namespace

CColorBar::CColorBar(engine::StationState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      latest_(std::make_unique<FrameData>()),
      pending_(std::make_unique<FrameData>()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);  // every frame covers the whole client area
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, &CColorBar::Tick);
    recordedCue_.setSingleShot(true);
    QObject::connect(&recordedCue_, &QTimer::timeout, this, [this] {
        marks_.recorded.reset();
        update();
    });
}

CColorBar::~CColorBar() = default;

bool CColorBar::AttachToControl(QWidget* frame) {
    if (attached_ || !frame) return false;
    QWidget* parent = frame->parentWidget();
    const bool shown = !frame->isHidden();
    setParent(parent);
    setGeometry(frame->geometry());
    setSizePolicy(frame->sizePolicy());
    setMinimumSize(frame->minimumSize());
    setMaximumSize(frame->maximumSize());
    if (parent && parent->layout())
        delete parent->layout()->replaceWidget(frame, this);  // null when frame is not laid out
    frame->hide();
    setVisible(shown);
    attached_ = true;
    return true;
}

void CColorBar::StartTimer(int periodMs) {
    timer_.start(std::max(periodMs, 1));
}

void CColorBar::Tick() {
    const HitInput hit{width(), height(), mouse_.x(), mouse_.y()};
    PrepareFrame(state_, *latest_, &hit);
    const bool framed = keyboardFrame_ && hasFocus();
    latest_->focusRow = framed ? latest_->display.selectedRow : -1;
    latest_->focusCol = framed ? latest_->display.selectedCol : -1;
    prepared_ = true;
    if (judgedObserver_ && latest_->judged) judgedObserver_(*latest_);
    if (!dirty_ && !SameFrame(*latest_, *pending_)) dirty_ = true;
    if (dirty_) RequestPaint();
}

void CColorBar::RequestPaint() {
    // A screen refreshes about every 16 ms; painting more often costs and shows nothing. A change
    // held back here is painted by the first tick after the interval.
    if (lastPaintRequest_.isValid() && lastPaintRequest_.elapsed() < kMinPaintMs) return;
    lastPaintRequest_.restart();
    // Most ticks bring new readings for the few units measured since the last paint: repaint
    // only what they draw, not the whole window.
    const QSize device = DeviceSize();
    painter_.SetPixelRatio(devicePixelRatioF());
    if (repaintAll_ || pendingSize_ != device) {
        update();
    } else {
        for (const Rect& r : painter_.Damage(*pending_, *latest_, device.width(), device.height()))
            update(ToPoints(r));
    }
    *pending_ = *latest_;
    pendingSize_ = device;
    dirty_ = repaintAll_ = false;
}

bool CColorBar::LoadLogo() {
    logoAvailable_ = false;
    painter_.SetLogo(QImage());
    dirty_ = repaintAll_ = true;
    InitDisplayResources();
    const QImage logo(QString::fromLatin1(kLogoResource));
    if (logo.isNull()) return false;
    painter_.SetLogo(logo);
    logoAvailable_ = true;
    return true;
}

void CColorBar::SetShowVerdict(bool show) {
    state_.Locked([&](engine::StationData& d) { d.display.showVerdict = show ? 1 : 0; });
    dirty_ = true;
}

void CColorBar::SetReasonLine(bool on) {
    if (painter_.ReasonLine() == on) return;
    painter_.SetReasonLine(on);
    dirty_ = repaintAll_ = true;
}

void CColorBar::SetScanMarks(const ScanMarks& marks) {
    const bool cue = marks.recorded.any() && marks.recorded != marks_.recorded;
    if (marks == marks_) return;
    marks_ = marks;
    if (cue) recordedCue_.start(kRecordedCueMs);
    if (!marks_.recorded.any()) recordedCue_.stop();
    update();  // rare: a scan or an acknowledgement
}

void CColorBar::SetCellWords(const CellWords& words) {
    if (words == words_) return;
    words_ = words;
    update();
}

void CColorBar::SetGridNumbers(bool on) {
    if (gridNumbers_ == on) return;
    gridNumbers_ = on;
    update();
}

void CColorBar::EnableKeyboard(bool on) {
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

QPoint CColorBar::UnitCentre(int row, int col) const {
    const auto grid = state_.Locked(
        [](const engine::StationData& d) { return std::pair(d.GUIROW, d.GUICOL); });
    const FrameLayout layout = FrameLayout::Make(width(), height(), grid.first, grid.second, true);
    return {Trunc(layout.CellX(col) + layout.cellW / 2), Trunc(layout.CellY(row) + layout.cellH / 2)};
}

void CColorBar::MoveSelection(int rows, int cols) {
    const auto d = state_.Locked([](const engine::StationData& s) {
        return std::tuple(s.GUIROW, s.GUICOL, s.display.selectedRow, s.display.selectedCol);
    });
    const auto [gridRows, gridCols, row, col] = d;
    if (gridRows <= 0 || gridCols <= 0) return;
    // The hit test of every tick selects the unit under the stored pointer: keyboard moves
    // store the new unit's centre there.
    mouse_ = UnitCentre(std::clamp(row + rows, 0, gridRows - 1),
                        std::clamp(col + cols, 0, gridCols - 1));
    HitTest();
    keyboardFrame_ = true;
    slotFrame_ = false;
    dirty_ = true;
}

void CColorBar::MoveSlot(int steps) {
    struct Selection {
        int rows, cols, row, col, slot, count;
        bool held;
    };
    const Selection s = state_.Locked([](const engine::StationData& d) {
        const engine::UnitChannelRecord* r = d.Record(d.display.selectedCol, d.display.selectedRow);
        return Selection{d.GUIROW, d.GUICOL, d.display.selectedRow, d.display.selectedCol,
                         d.display.selectedSlot, r ? int{r->channelCount} : 0, r != nullptr};
    });
    if (s.rows <= 0 || s.cols <= 0) return;
    const int row = std::clamp(s.row, 0, s.rows - 1), col = std::clamp(s.col, 0, s.cols - 1);
    // The hit test divides the unit as a double-click does; the pointer goes to the slot's middle.
    const int n = HitSlotCount(s.held, s.count);
    const int slot = std::clamp(s.slot + steps, 0, n - 1);
    const FrameLayout layout = FrameLayout::Make(width(), height(), s.rows, s.cols, true);
    mouse_ = {Trunc(layout.CellX(col) + (slot + 0.5) * layout.cellW / n),
              Trunc(layout.CellY(row) + layout.cellH / 2)};
    HitTest();
    state_.Locked([slot](engine::StationData& d) { d.display.selectedSlot = slot; });  // narrow slots
    keyboardFrame_ = slotFrame_ = true;
    dirty_ = true;
    update();
}

void CColorBar::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    const bool shift = event->modifiers() == Qt::ShiftModifier;
    if (shift && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right))
        return MoveSlot(event->key() == Qt::Key_Left ? -1 : 1);
    // Ctrl+M, not a plain letter: a barcode scanner types into this window too.
    if (event->key() == Qt::Key_M && event->modifiers() == Qt::ControlModifier) {
        if (state_.Locked([](engine::StationData& d) { return CycleSelectedChannelMode(d); })) dirty_ = true;
        return event->accept();
    }
    switch (event->key()) {
        case Qt::Key_Left: return MoveSelection(0, -1);
        case Qt::Key_Right: return MoveSelection(0, 1);
        case Qt::Key_Up: return MoveSelection(-1, 0);
        case Qt::Key_Down: return MoveSelection(1, 0);
        default: break;
    }
    if (!menuKey) return QWidget::keyPressEvent(event);
    const auto selected = state_.Locked([](const engine::StationData& s) {
        return std::pair(s.display.selectedRow, s.display.selectedCol);
    });
    keyboardFrame_ = true;
    const auto grid = state_.Locked(
        [](const engine::StationData& s) { return std::pair(s.GUIROW, s.GUICOL); });
    const QPoint at = UnitCentre(std::clamp(selected.first, 0, std::max(grid.first - 1, 0)),
                                 std::clamp(selected.second, 0, std::max(grid.second - 1, 0)));
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
    QCoreApplication::sendEvent(this, &menu);
    event->accept();  // no second context menu synthesised from the same key
}

void CColorBar::focusOutEvent(QFocusEvent* event) {
    keyboardFrame_ = slotFrame_ = false;
    QWidget::focusOutEvent(event);
}

void CColorBar::HitTest() {
    const HitInput at{width(), height(), mouse_.x(), mouse_.y()};
    state_.Locked([&](engine::StationData& d) { display::HitTest(d, at); });
}

void CColorBar::paintEvent(QPaintEvent* event) {
    const QRegion& region = event->region();
    // Before the first tick there is no earlier frame to keep either.
    const bool whole =
        !prepared_ || (region.rectCount() == 1 && region.boundingRect().contains(rect()));
    if (!prepared_) {
        // Shown before the first tick: draw the station as it is, without judging it.
        state_.Locked([&](const engine::StationData& d) { CaptureFrame(d, *latest_); });
        latest_->failCount = state_.failCount.load();
    }
    if (whole) {
        // Nothing of an earlier frame stays on the screen: show the newest.
        *pending_ = *latest_;
        pendingSize_ = DeviceSize();
        dirty_ = repaintAll_ = false;
    }
    const QSize device = DeviceSize();
    painter_.SetPixelRatio(devicePixelRatioF());
    const std::vector<Rect> areas = whole ? std::vector<Rect>{{0, 0, device.width(), device.height()}}
                                          : AreasOf(region);
    QPainter screen(this);
    Canvas direct;
    if (BackingStoreCanvas(screen, direct)) {
        painter_.Render(*pending_, direct, areas);  // saves copying a whole frame image per paint
    } else {
        // At full resolution on a high-density screen: a picture of device pixels, shown 1:1.
        painter_.Render(*pending_, device.width(), device.height(), frameImage_, areas);
        frameImage_.setDevicePixelRatio(devicePixelRatioF());
        if (!frameImage_.isNull()) screen.drawImage(QPointF(0, 0), frameImage_);  // clipped to the region
    }
    // Over the frame, in screen points and repainted wherever the frame was: the scans' marks,
    // the grid's numbers and the channel chosen from the keyboard.
    if (!pending_->display.showVerdict) return;  // the settings preview: one unit, no keyboard
    const FrameLayout layout = FrameLayout::Make(width(), height(), pending_->rows, pending_->cols, true);
    if (!marks_.Empty()) PaintScanMarks(screen, layout, marks_);
    if (overlay_) overlay_(screen, layout);
    if (!words_.Empty()) PaintCellWords(screen, layout, words_);
    if (gridNumbers_) PaintGridLabels(screen, layout);
    if (slotFrame_ && hasFocus()) {
        const engine::DisplayOptions& d = pending_->display;
        if (d.selectedRow >= 0 && d.selectedCol >= 0 && d.selectedRow < pending_->rows &&
            d.selectedCol < pending_->cols)
            PaintSlotFrame(screen, layout, d.selectedRow, d.selectedCol, d.selectedSlot,
                           HitSlotCount(true, pending_->Unit(d.selectedRow, d.selectedCol).channelCount));
    }
}

QSize CColorBar::DeviceSize() const {
    const double ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

QRect CColorBar::ToPoints(const Rect& r) const {
    const double ratio = devicePixelRatioF();
    const int left = static_cast<int>(std::floor(r.left / ratio));
    const int top = static_cast<int>(std::floor(r.top / ratio));
    const int right = static_cast<int>(std::ceil(r.right / ratio));
    const int bottom = static_cast<int>(std::ceil(r.bottom / ratio));
    return {left, top, right - left, bottom - top};
}

std::vector<Rect> CColorBar::AreasOf(const QRegion& region) const {
    const double ratio = devicePixelRatioF();
    std::vector<Rect> areas;
    for (const QRect& r : region)
        areas.push_back({static_cast<int>(std::floor(r.left() * ratio)),
                         static_cast<int>(std::floor(r.top() * ratio)),
                         static_cast<int>(std::ceil((r.right() + 1) * ratio)),
                         static_cast<int>(std::ceil((r.bottom() + 1) * ratio))});
    return areas;
}

bool CColorBar::BackingStoreCanvas(QPainter& screen, Canvas& canvas) const {
    // Raw writes ignore the painter's clip: only when nothing covers any part of this window.
    if (width() <= 0 || height() <= 0 || visibleRegion() != QRegion(rect())) return false;
    QPaintEngine* engine = screen.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    if ((image->format() != QImage::Format_RGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0)
        return false;
    const QTransform transform = screen.deviceTransform();
    if (transform.type() != QTransform::TxNone && transform.type() != QTransform::TxTranslate)
        return false;
    const QRect area(QPoint(qRound(transform.dx()), qRound(transform.dy())), size());
    if (!image->rect().contains(area)) return false;
    const int stride = static_cast<int>(image->bytesPerLine() / 4);
    canvas = {reinterpret_cast<Rgb*>(image->bits()) +
                  static_cast<std::ptrdiff_t>(area.top()) * stride + area.left(),
              area.width(), area.height(), stride};
    return true;
}

void CColorBar::mouseMoveEvent(QMouseEvent* event) {
    mouse_ = event->position().toPoint();  // the hit test of the next tick reads it
    QWidget::mouseMoveEvent(event);
}

void CColorBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mouse_ = event->position().toPoint();
        // The selection of the last hit test; memory only, never written to the head.
        if (state_.Locked([](engine::StationData& d) { return CycleSelectedChannelMode(d); }))
            dirty_ = true;
    }
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace display
