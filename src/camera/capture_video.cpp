/*
 * Runs one camera window's capture. EnumDevices records the named devices behind the combo box
 * entries. Start tears down any earlier capture, hooks the sink's frame signal to a new video
 * picture and the snapshot grabber, then asks the backend to start. A FrameGate shared with the
 * frame callback lets Teardown shut out the delivery thread before the session and video window
 * are destroyed. Snapshot results are posted to this object's thread and handed to onSnapshot.
 */
#include "camera/capture_video.h"

#include <QComboBox>
#include <QFrame>
#include <QVideoSink>

#include "camera/video_picture.h"

namespace camera {

// Lets the frame callback reach this window only while its capture is open: the teardown closes
// the gate, after which no callback touches the window, and waits for one in progress.
struct CCaptureVideo::FrameGate {
    std::mutex mutex;
    bool open = true;
};

CCaptureVideo::CCaptureVideo(uikit::MessagePresenter& messages, std::shared_ptr<CaptureBackend> backend,
                             CSampleGrabberCB& grabber)
    : messages_(messages), backend_(std::move(backend)), grabber_(grabber), sink_(new QVideoSink(this)) {}

CCaptureVideo::~CCaptureVideo() { Teardown(); }

int CCaptureVideo::EnumDevices(QComboBox* list) {
    // Cleared before the checks, so a null list or backend leaves nothing to open; listed_ indices
    // are those of the entries added here.
    listed_.clear();
    if (!list || !backend_) return 0;
    for (const CameraDevice& device : backend_->Devices()) {
        if (device.description.isEmpty()) continue;
        list->addItem(device.description);
        listed_.append(device);
    }
    return int(listed_.size());
}

void CCaptureVideo::Fail(const char* text, QWidget* owner) {
    messages_.Show(engine::Message{text, std::nullopt, engine::MessageIcon::None, true},
                   owner ? owner->window() : nullptr);
}

bool CCaptureVideo::Start(int index, QWidget* pictureArea) {
    Teardown();
    if (index < 0 || index >= listed_.size() || !pictureArea || !backend_) return false;

    // The callback holds the gate too, so its mutex outlives a teardown that drops gate_.
    auto gate = std::make_shared<FrameGate>();
    auto* video = new VideoPicture(pictureArea);
    // Every frame: shown in the video window and offered to the snapshot callback, on the
    // thread that delivers it.
    frames_ = connect(sink_, &QVideoSink::videoFrameChanged, sink_,
                      [this, gate, video](const QVideoFrame& frame) {
                          // Held while the frame is shown and offered, so Teardown's lock waits
                          // for this frame to finish.
                          std::lock_guard lock(gate->mutex);
                          if (!gate->open) return;
                          video->SetFrame(frame);
                          const SnapshotResult result = grabber_.BufferCB(frame);
                          if (result.kind == SnapshotResult::Kind::None) return;
                          // The grabber runs on the delivery thread; queuing on this object moves
                          // onSnapshot to its thread.
                          QMetaObject::invokeMethod(this, [this, result] {
                              if (onSnapshot) onSnapshot(result);
                          }, Qt::QueuedConnection);
                      }, Qt::DirectConnection);
    // Stored before the backend starts, so the Teardown on failure also closes the gate and
    // deletes the new video window.
    gate_ = gate;
    video_ = video;
    pictureArea_ = pictureArea;

    StartError error = StartError::None;
    // Tracked, so a run failure after the picture area is gone shows its message without an owner.
    QPointer<QWidget> owner(pictureArea);
    session_ = backend_->Start(listed_[index].id, sink_, error, [this, owner] {
        Fail(kCannotRunText, owner);
    });
    if (!session_) {
        Teardown();
        if (error == StartError::Interfaces) Fail(kNoInterfacesText, pictureArea);
        else if (error == StartError::RunGraph) Fail(kCannotRunText, pictureArea);
        else Fail(kCannotBuildText, pictureArea);
        return false;
    }
    PlaceVideoWindow();
    video->show();
    return true;
}

void CCaptureVideo::PlaceVideoWindow() {
    if (!video_ || !pictureArea_) return;
    // A QFrame's contents rectangle excludes its border, so the video does not cover it.
    const auto* frame = qobject_cast<const QFrame*>(pictureArea_.data());
    video_->setGeometry(frame ? frame->contentsRect() : pictureArea_->rect());
}

void CCaptureVideo::Teardown() {
    // Closing the gate first, under its lock, waits for a frame in progress; frames arriving while
    // the session stops then return at once.
    if (gate_) {
        std::lock_guard lock(gate_->mutex);
        gate_->open = false;
    }
    gate_.reset();
    if (frames_) disconnect(frames_);
    session_.reset();
    if (video_) {
        video_->hide();
        delete video_.data();
    }
    video_ = nullptr;
    pictureArea_ = nullptr;
}

}  // namespace camera
