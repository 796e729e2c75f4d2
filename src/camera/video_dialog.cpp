/*
 * Builds the camera window by hand: a device combo box, Open and Snapshot buttons, and a sunken
 * picture frame with a status label over its bottom edge. A CCaptureVideo does the capturing. Open
 * starts the selected device in the picture frame, and Snapshot sets the shared grabber's request,
 * whose result comes back through onSnapshot to the status label. The destructor, done and
 * closeEvent all tear the capture down, and each resize places the picture frame, video window and
 * status label again.
 */
#include "camera/video_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "camera/video_picture.h"

namespace camera {
namespace {

// The window's client size: 282 x 225 dialog units of the 8-point dialog font.
constexpr int kClientWidth = 494;
constexpr int kClientHeight = 366;

// The object name is the numeric id so controls can be found by it; with auto-default off, Enter
// does not press the button.
QPushButton* MakeButton(QWidget* parent, int id, const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    button->setGeometry(geometry);
    return button;
}

}  // namespace

CVideoDialog::CVideoDialog(uikit::MessagePresenter& messages, QWidget* parent,
                           std::shared_ptr<CaptureBackend> backend, CSampleGrabberCB& grabber)
    : QDialog(parent), messages_(messages), grabber_(grabber) {
    setWindowTitle(QStringLiteral("Video dialog"));
    setObjectName(QStringLiteral("110"));

    list_ = new QComboBox(this);
    list_->setObjectName(QString::number(kIdDeviceList));
    list_->setGeometry(12, 10, 250, 26);
    auto* open = MakeButton(this, kIdOpen, QStringLiteral("&Open"), QRect(272, 10, 90, 26));
    auto* snapshot = MakeButton(this, kIdSnapshot, QStringLiteral("&Snapshot"), QRect(372, 10, 90, 26));
    // OK and Cancel exist as in every dialog but are not shown.
    MakeButton(this, 1, QStringLiteral("OK"), QRect(0, 0, 75, 23))->hide();
    MakeButton(this, 2, QStringLiteral("Cancel"), QRect(0, 0, 75, 23))->hide();

    picture_ = new QFrame(this);
    picture_->setObjectName(QString::number(kIdPictureArea));
    picture_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture_->setAutoFillBackground(true);

    // A child of the picture frame, so it is placed in the frame's coordinates and can be raised
    // above the video window.
    status_ = new QLabel(picture_);
    status_->setObjectName(QStringLiteral("snapshotStatus"));
    status_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 160); color: white; padding: 2px 6px;"));
    status_->hide();

    capture_ = std::make_unique<CCaptureVideo>(messages, backend ? std::move(backend) : MultimediaBackend(),
                                               grabber_);
    capture_->onSnapshot = [this](const SnapshotResult& result) { ShowSnapshot(result); };

    connect(open, &QPushButton::clicked, this, [this] { OnOpen(); });
    connect(snapshot, &QPushButton::clicked, this, [this] { OnSnapshot(); });

    resize(kClientWidth, kClientHeight);
    // The initialisation: the devices, the first one selected.
    if (capture_->EnumDevices(list_) > 0) list_->setCurrentIndex(0);
}

// Stops frame callbacks before the window's widgets are destroyed; the capture's own teardown when
// it is destroyed then finds nothing left.
CVideoDialog::~CVideoDialog() { capture_->Teardown(); }

bool CVideoDialog::NoCamera() {
    if (list_->count() > 0) return false;
    messages_.Show(engine::Message{kNoCameraText, std::nullopt, engine::MessageIcon::Information, true}, this);
    return true;
}

void CVideoDialog::OnOpen() {
    if (NoCamera()) return;
    // The video window is a later child of the picture frame and would otherwise cover the status
    // line.
    if (capture_->Start(list_->currentIndex(), picture_)) status_->raise();
}

void CVideoDialog::OnSnapshot() {
    if (NoCamera()) return;
    grabber_.RequestSnapshot();
}

void CVideoDialog::done(int result) {
    capture_->Teardown();
    QDialog::done(result);
}

void CVideoDialog::closeEvent(QCloseEvent* event) {
    capture_->Teardown();
    QDialog::closeEvent(event);
}

void CVideoDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The window rectangle in client coordinates (left and top are the negative frame sizes).
    const QRect frame = frameGeometry(), client = geometry();
    // For example, with no window frame, l=t=0, r=494 and b=366 at the initial size, giving (20,
    // 75, 464, 306); its bottom edge at 380 is cut to the client height, leaving 291 rows.
    const int l = frame.x() - client.x(), t = frame.y() - client.y();
    const int r = l + frame.width(), b = t + frame.height();
    // Kept inside the client area where the window frame is thinner than the offsets assume.
    picture_->setGeometry(QRect(l + 20, t + 75, r - 30, b - 60).intersected(rect()));
    capture_->PlaceVideoWindow();
    PlaceStatus();
}

void CVideoDialog::ShowSnapshot(const SnapshotResult& result) {
    const QString path = QDir::toNativeSeparators(result.path);
    switch (result.kind) {
        case SnapshotResult::Kind::Saved: statusText_ = QStringLiteral("Snapshot saved: %1").arg(path); break;
        case SnapshotResult::Kind::SavedElsewhere:
            statusText_ = QStringLiteral("Program folder not writable; snapshot saved: %1").arg(path);
            break;
        case SnapshotResult::Kind::Failed: statusText_ = QStringLiteral("Snapshot could not be saved: %1").arg(path); break;
        // No snapshot was taken, so the label and its text stay as they were.
        case SnapshotResult::Kind::None: return;
    }
    status_->setToolTip(statusText_);
    PlaceStatus();
    status_->show();
    status_->raise();
}

void CVideoDialog::PlaceStatus() {
    // Nothing is placed before the first snapshot, so resizes leave the hidden label alone.
    if (statusText_.isEmpty()) return;
    const QRect area = picture_->contentsRect();
    const int height = status_->fontMetrics().height() + 6;
    // Elided in the middle to 14 pixels less than the frame width; bottom() is inclusive, hence
    // the +1 that puts the label's last row on the frame's last inner row.
    status_->setText(status_->fontMetrics().elidedText(statusText_, Qt::ElideMiddle, area.width() - 14));
    status_->setGeometry(area.x(), area.bottom() + 1 - height, area.width(), height);
}

CVideoDialog* OpenCameraWindow(uikit::MessagePresenter& messages, QWidget* parent) {
    auto* window = new CVideoDialog(messages, parent);
    // Deleted on close, so the returned pointer is invalid once the window closes; each call makes
    // a separate window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->show();
    return window;
}

}  // namespace camera
