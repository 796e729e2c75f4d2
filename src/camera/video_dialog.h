#pragma once
// The camera window: a device list, Open and Snapshot, and the picture area with the live video.
// Modeless; the main window's "C&amera" command (32802) opens a new one each time.
#include <QDialog>
#include <memory>

#include "camera/capture_backend.h"
#include "camera/capture_video.h"
#include "uikit/message_presenter.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace camera {

inline constexpr int kCmdCamera = 32802;
inline constexpr int kIdDeviceList = 1047;
inline constexpr int kIdOpen = 1048;
inline constexpr int kIdSnapshot = 1049;
inline constexpr int kIdPictureArea = 1050;

// Open or Snapshot in a window whose device list is empty.
inline constexpr char kNoCameraText[] =
    "No camera found. Connect a camera, then open the camera window again.";

class CVideoDialog final : public QDialog {
public:
    // Builds the window and fills its device list (first entry selected). A null backend uses
    // Qt Multimedia's cameras.
    explicit CVideoDialog(uikit::MessagePresenter& messages, QWidget* parent = nullptr,
                          std::shared_ptr<CaptureBackend> backend = nullptr,
                          CSampleGrabberCB& grabber = CSampleGrabberCB::Instance());
    ~CVideoDialog() override;

    void OnOpen();      // "&Open" (1048)
    void OnSnapshot();  // "&Snapshot" (1049)

    QComboBox* DeviceList() const { return list_; }
    QFrame* PictureArea() const { return picture_; }
    // The line over the picture that tells where the last snapshot went.
    QLabel* SnapshotStatus() const { return status_; }
    CCaptureVideo& Capture() { return *capture_; }

    // Closing (or OK / Cancel / Escape) stops this window's capture.
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowSnapshot(const SnapshotResult& result);
    void PlaceStatus();

    // Open and Snapshot with an empty device list say so rather than doing nothing.
    bool NoCamera();

    uikit::MessagePresenter& messages_;
    CSampleGrabberCB& grabber_;
    QComboBox* list_ = nullptr;
    QFrame* picture_ = nullptr;
    QLabel* status_ = nullptr;
    QString statusText_;
    std::unique_ptr<CCaptureVideo> capture_;
};

// The "C&amera" command: a new camera window, shown modeless and deleted when closed.
CVideoDialog* OpenCameraWindow(uikit::MessagePresenter& messages, QWidget* parent);

}  // namespace camera
