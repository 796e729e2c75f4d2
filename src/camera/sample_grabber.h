#pragma once
// The program-wide frame callback of the camera windows: it saves the next delivered frame as a
// bitmap file when a snapshot was asked for. One object serves every camera window, so the
// snapshot request and the file counter are shared by all of them.
#include <QString>
#include <atomic>
#include <mutex>

class QVideoFrame;

namespace camera {

struct SnapshotResult {
    enum class Kind {
        None,            // no snapshot was asked for (or another frame took the request)
        Saved,           // saved in the program's folder
        SavedElsewhere,  // the program's folder is not writable: saved in the fallback folder
        Failed,          // the frame could not be read or no file could be written
    };
    Kind kind = Kind::None;
    QString path;  // the file written, or for Failed the file meant
};

class CSampleGrabberCB {
public:
    // The one object, its folders set from the running program at first use (UI thread).
    static CSampleGrabberCB& Instance();

    CSampleGrabberCB(QString folder, QString fallbackFolder);
    CSampleGrabberCB(const CSampleGrabberCB&) = delete;
    CSampleGrabberCB& operator=(const CSampleGrabberCB&) = delete;

    // The program's folder with a trailing separator; snapshots are "%sgrab%d.bmp" in it.
    QString Folder() const;
    void SetFolder(const QString& folder);
    // Where a snapshot goes when the program's folder cannot take it (the user's pictures).
    QString FallbackFolder() const;
    void SetFallbackFolder(const QString& folder);

    // The number the next snapshot file gets; starts at 0 and only ever grows.
    int Counter() const { return counter_.load(); }

    // The Snapshot button: the next delivered frame is saved (any thread).
    void RequestSnapshot() { request_.store(true); }
    bool SnapshotRequested() const { return request_.load(); }

    // The frame callback, on the thread that delivers frames. With a request pending, the first
    // frame to arrive takes it (once, even with several cameras delivering at the same time),
    // advances the counter and is written as a bitmap file. A frame without data leaves the
    // request pending.
    SnapshotResult BufferCB(const QVideoFrame& frame);

private:
    std::atomic<bool> request_{false};
    std::atomic<int> counter_{0};
    mutable std::mutex mutex_;  // guards the folders
    QString folder_;
    QString fallback_;
};

}  // namespace camera
