/*
 * Camera tests use these pieces in place of a real camera: a fake capture backend, a presenter
 * that records message text, solid-colour frames, and helpers that wait, read files and build the
 * expected snapshot bytes. FakeBackend::Start logs each requested device id and how many sessions
 * were alive at that moment. It then either reports the error the test chose or returns a Session,
 * whose lifetime is counted in running, and it keeps the sink and failure callback so a test can
 * push frames or fail the capture. CameraFixture gives the grabber two temporary folders and holds
 * the backend and presenter that windows under test receive.
 */
#pragma once
// Camera windows without a camera: a backend whose devices and failures the test chooses, and
// frames delivered into the window's sink from another thread, as the framework delivers them.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "camera/bitmap_writer.h"
#include "camera/capture_backend.h"
#include "camera/sample_grabber.h"
#include "uikit/message_presenter.h"

namespace cameratest {

// Stores the text of each shown message in order instead of displaying it; the parent widget is
// ignored.
class RecordingPresenter : public uikit::MessagePresenter {
public:
    void Show(const engine::Message& message, QWidget*) override { shown.push_back(message.text); }
    std::vector<std::string> shown;
};

class FakeBackend : public camera::CaptureBackend {
public:
    struct Session : camera::CaptureSession {
        // The constructor and destructor keep running equal to the number of live sessions, so a
        // test can tell whether an old session was destroyed.
        explicit Session(FakeBackend& backend) : backend_(backend) { ++backend_.running; }
        ~Session() override { --backend_.running; }
        FakeBackend& backend_;
    };

    QList<camera::CameraDevice> Devices() override { return devices; }
    std::unique_ptr<camera::CaptureSession> Start(const QByteArray& id, QVideoSink* into,
                                                  camera::StartError& error,
                                                  std::function<void()> failed) override {
        // Both logs are appended before the failure check, so failed starts are recorded too.
        started.push_back(id);
        runningAtStart.push_back(running);
        // On failure nothing is returned, and sink and runFailed keep whatever the last successful
        // start stored.
        if (failWith != camera::StartError::None) {
            error = failWith;
            return nullptr;
        }
        sink = into;
        // Kept so a test can simulate the capture failing while it runs by calling it later.
        runFailed = std::move(failed);
        return std::make_unique<Session>(*this);
    }

    // By default there is a single named device, so a window can open without any setup.
    QList<camera::CameraDevice> devices{{"cam-0", "Fixture camera"}};
    camera::StartError failWith = camera::StartError::None;
    std::vector<QByteArray> started;
    std::vector<int> runningAtStart;
    int running = 0;
    QVideoSink* sink = nullptr;
    std::function<void()> runFailed;
};

using Bgr = std::array<std::uint8_t, 3>;

// A frame of one colour, in 32-bit BGRX as many cameras deliver it.
inline QVideoFrame SolidFrame(int width, int height, Bgr colour) {
    // Each pixel is written as the colour's three bytes followed by 0xFF, and each row starts at
    // bytesPerLine, which can be wider than width * 4.
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_BGRX8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < height; ++y) {
        uchar* row = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < width; ++x) {
            row[x * 4] = colour[0];
            row[x * 4 + 1] = colour[1];
            row[x * 4 + 2] = colour[2];
            row[x * 4 + 3] = 0xFF;
        }
    }
    frame.unmap();
    return frame;
}

// Delivers the frames into the sink from a thread of their own, as the framework does.
inline void Deliver(QVideoSink* sink, std::vector<QVideoFrame> frames) {
    // The frames are moved into the thread, and join means every setVideoFrame call has returned
    // before Deliver does.
    std::thread streaming([sink, frames = std::move(frames)] {
        for (const QVideoFrame& frame : frames) sink->setVideoFrame(frame);
    });
    streaming.join();
}

// Runs events in slices of up to 5 ms and checks after each one. The condition is therefore
// checked at least once even with a zero timeout, and with the default the result is false only
// after about 3 s without success.
template <typename F>
bool Pump(F condition, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (condition()) return true;
    } while (clock.elapsed() <= timeoutMs);
    return false;
}

// The bytes a snapshot of a solid frame must have.
inline QByteArray SolidBitmap(int width, int height, Bgr colour) {
    std::vector<std::uint8_t> pixels;
    // Packed BGR rows with a stride of width * 3; for example, 3 x 2 gives 18 bytes, which
    // EncodeBitmap pads row by row.
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
    const auto file = camera::EncodeBitmap({width, height, std::size_t(width) * 3, pixels});
    return QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
}

// A file that cannot be opened reads as empty, which never equals a real bitmap.
inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct CameraFixture : ::testing::Test {
    // Fails the test at once if either temporary folder could not be made, since every snapshot
    // path depends on them.
    void SetUp() override { ASSERT_TRUE(folder.isValid() && pictures.isValid()); }
    QString InFolder(const QString& name) const { return QDir(folder.path()).filePath(name); }
    // Lists only files, sorted by name, so expected lists are written in name order.
    QStringList Snapshots() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir folder, pictures;
    // Members are built in declaration order, and this initializer reads folder and pictures, so
    // it must stay declared after them.
    camera::CSampleGrabberCB grabber{folder.path(), pictures.path()};
    // Shared, so the windows and the test reach the same backend and see each other's changes.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    RecordingPresenter messages;
};

}  // namespace cameratest
