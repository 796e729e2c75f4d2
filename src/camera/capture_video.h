#pragma once
// The capture of one camera window: its device list, the running capture shown in a video
// window inside the picture area, and the frame path to the program-wide snapshot callback.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "camera/capture_backend.h"
#include "camera/sample_grabber.h"
#include "uikit/message_presenter.h"

class QComboBox;
class QVideoSink;

namespace camera {

// The failure messages of Open.
inline constexpr char kNoInterfacesText[] = "Failed to get video interfaces!";
inline constexpr char kCannotBuildText[] = "Can\u2019t build the graph";
inline constexpr char kCannotRunText[] = "Couldn\u2019t run the graph!";

class CCaptureVideo final : public QObject {
public:
    CCaptureVideo(uikit::MessagePresenter& messages, std::shared_ptr<CaptureBackend> backend,
                  CSampleGrabberCB& grabber = CSampleGrabberCB::Instance());
    ~CCaptureVideo() override;  // the teardown

    // Fills `list` with the devices that have a readable name and returns how many were added.
    // A device without a name is left out; the entries after it still open their own device.
    int EnumDevices(QComboBox* list);

    // Open: stops a running capture, then starts device list entry `index` shown in `pictureArea`.
    // A negative index does nothing; a failure shows its message (owned by `pictureArea`'s
    // window). True when the capture runs.
    bool Start(int index, QWidget* pictureArea);

    // Stops the capture and removes the video window; safe to repeat.
    void Teardown();

    bool Running() const { return session_ != nullptr; }
    // The sink every frame of this window's capture arrives through.
    QVideoSink* Sink() const { return sink_; }
    // The video window in the picture area while a capture runs (object name "videoWindow").
    QWidget* VideoWindow() const { return video_; }
    // Places the video window at the picture area's client origin with its client size.
    void PlaceVideoWindow();

    // Called on the UI thread after a frame of this window's capture was handled as a snapshot.
    std::function<void(const SnapshotResult&)> onSnapshot;

private:
    struct FrameGate;
    void Fail(const char* text, QWidget* owner);

    uikit::MessagePresenter& messages_;
    std::shared_ptr<CaptureBackend> backend_;
    CSampleGrabberCB& grabber_;
    QList<CameraDevice> listed_;  // the devices behind the list entries, in entry order
    QVideoSink* sink_ = nullptr;  // a child of this object
    std::unique_ptr<CaptureSession> session_;
    QPointer<QWidget> video_;
    QPointer<QWidget> pictureArea_;
    std::shared_ptr<FrameGate> gate_;
    QMetaObject::Connection frames_;
};

}  // namespace camera
