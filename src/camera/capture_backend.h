#pragma once
// What a camera window needs from the media framework: the list of capture devices and a running
// capture of one of them into a video sink. The real one is Qt Multimedia; tests use their own.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QVideoSink;

namespace camera {

struct CameraDevice {
    QByteArray id;
    QString description;  // the device's readable name; may be empty
};

enum class StartError {
    None,
    Interfaces,  // the capture objects could not be had
    BuildGraph,  // the device could not be connected to the picture
    RunGraph,    // the capture could not be started
};

// A running capture; destroying it stops the capture and the frames.
class CaptureSession {
public:
    virtual ~CaptureSession() = default;
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    // The video capture devices in the platform's order.
    virtual QList<CameraDevice> Devices() = 0;
    // Starts the capture of device `id` with every frame delivered to `sink` (on the framework's
    // thread). Null with `error` set when it cannot start; `runFailed` is called on the UI thread
    // when a started capture fails later.
    virtual std::unique_ptr<CaptureSession> Start(const QByteArray& id, QVideoSink* sink,
                                                  StartError& error, std::function<void()> runFailed) = 0;
};

// Qt Multimedia's cameras.
std::shared_ptr<CaptureBackend> MultimediaBackend();

}  // namespace camera
