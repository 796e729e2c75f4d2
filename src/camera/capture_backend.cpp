/*
 * Adapts Qt Multimedia to the CaptureBackend interface. Devices lists the system's video inputs.
 * Start finds the input with the requested id, wires a QCamera to the caller's video sink through
 * a capture session, and starts it. The returned MultimediaSession owns both Qt objects, so
 * destroying it stops the camera and detaches the sink. Failures seen before or during the start
 * come back through `error`; later camera errors reach the caller only through runFailed.
 */
#include "camera/capture_backend.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

namespace camera {
namespace {

class MultimediaSession final : public CaptureSession {
public:
    MultimediaSession(const QCameraDevice& device, QVideoSink* sink) : camera_(device) {
        session_.setCamera(&camera_);
        session_.setVideoSink(sink);
    }
    // Stops the camera and detaches the sink and camera while both members still exist, since
    // camera_ is destroyed before session_ in reverse declaration order.
    ~MultimediaSession() override {
        camera_.stop();
        session_.setVideoSink(nullptr);
        session_.setCamera(nullptr);
    }
    QCamera& Camera() { return camera_; }

private:
    QMediaCaptureSession session_;
    QCamera camera_;
};

class MultimediaBackendImpl final : public CaptureBackend {
public:
    QList<CameraDevice> Devices() override {
        QList<CameraDevice> devices;
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            devices.append({device.id(), device.description()});
        return devices;
    }

    std::unique_ptr<CaptureSession> Start(const QByteArray& id, QVideoSink* sink, StartError& error,
                                          std::function<void()> runFailed) override {
        error = StartError::None;
        QCameraDevice device;
        // When several inputs share the id, the last one wins.
        for (const QCameraDevice& candidate : QMediaDevices::videoInputs())
            if (candidate.id() == id) device = candidate;
        if (device.isNull()) {
            error = StartError::BuildGraph;  // the device is gone since the list was filled
            return nullptr;
        }
        auto session = std::make_unique<MultimediaSession>(device, sink);
        QCamera& camera = session->Camera();
        if (camera.error() != QCamera::NoError) {
            error = StartError::Interfaces;
            return nullptr;
        }
        // The connection's context is the camera, so it ends when the session is destroyed; being
        // queued, runFailed runs later from the event loop rather than inside the signal.
        QObject::connect(&camera, &QCamera::errorOccurred, &camera,
                         [runFailed](QCamera::Error failure, const QString&) {
                             if (failure != QCamera::NoError && runFailed) runFailed();
                         }, Qt::QueuedConnection);
        camera.start();
        if (camera.error() != QCamera::NoError) {
            error = StartError::RunGraph;
            return nullptr;
        }
        return session;
    }
};

}  // namespace

std::shared_ptr<CaptureBackend> MultimediaBackend() {
    return std::make_shared<MultimediaBackendImpl>();
}

}  // namespace camera
