/*
 * Implements the shared snapshot callback. RequestSnapshot sets an atomic flag, and the next valid
 * frame given to BufferCB claims it, takes a number from the counter and is written as
 * grab<n>.bmp. The program folder is tried first, then the fallback folder, which is created when
 * needed. The folder strings are read and set under a mutex so frame threads and the UI thread can
 * share them.
 */
#include "camera/sample_grabber.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QVideoFrame>

#include "camera/bitmap_writer.h"
#include "camera/frame_image.h"

namespace camera {
namespace {

QString WithSeparator(const QString& folder) {
    // An empty folder stays empty, so BufferCB can tell that no fallback is set.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

bool Write(const QString& path, const QImage& image) {
    const BgrPicture picture{image.width(), image.height(), static_cast<std::size_t>(image.bytesPerLine()),
                             {image.constBits(), static_cast<std::size_t>(image.sizeInBytes())}};
    return WriteBitmapFile(QFile::encodeName(path).toStdString(), picture);
}

}  // namespace

CSampleGrabberCB& CSampleGrabberCB::Instance() {
    // A function-local static built once on first call; the fallback is the user's pictures
    // folder, or home when none is known.
    static CSampleGrabberCB instance(QCoreApplication::applicationDirPath(), [] {
        QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        return pictures.isEmpty() ? QDir::homePath() : pictures;
    }());
    return instance;
}

CSampleGrabberCB::CSampleGrabberCB(QString folder, QString fallbackFolder)
    : folder_(WithSeparator(folder)), fallback_(WithSeparator(fallbackFolder)) {}

QString CSampleGrabberCB::Folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

void CSampleGrabberCB::SetFolder(const QString& folder) {
    std::lock_guard lock(mutex_);
    folder_ = WithSeparator(folder);
}

QString CSampleGrabberCB::FallbackFolder() const {
    std::lock_guard lock(mutex_);
    return fallback_;
}

void CSampleGrabberCB::SetFallbackFolder(const QString& folder) {
    std::lock_guard lock(mutex_);
    fallback_ = WithSeparator(folder);
}

SnapshotResult CSampleGrabberCB::BufferCB(const QVideoFrame& frame) {
    // A plain load first, so frames without a request skip the exchange; an invalid frame is
    // rejected before the exchange and leaves the request pending.
    if (!request_.load()) return {};
    if (!frame.isValid()) return {};
    if (!request_.exchange(false)) return {};  // another camera's frame took it

    // The number is used up even when nothing is written: counter 0 gives grab0.bmp, and the next
    // snapshot is grab1.bmp either way.
    const QString name = QStringLiteral("grab%1.bmp").arg(counter_.fetch_add(1));
    QString folder, fallback;
    {
        std::lock_guard lock(mutex_);
        folder = folder_;
        fallback = fallback_;
    }
    const QString path = folder + name;
    const QImage image = FrameToBgrImage(frame);
    // The request is already consumed; an unreadable frame reports the program-folder path without
    // trying the fallback.
    if (image.isNull()) return {SnapshotResult::Kind::Failed, path};
    if (Write(path, image)) return {SnapshotResult::Kind::Saved, path};
    if (fallback.isEmpty() || !QDir().mkpath(fallback)) return {SnapshotResult::Kind::Failed, path};
    const QString elsewhere = fallback + name;
    if (Write(elsewhere, image)) return {SnapshotResult::Kind::SavedElsewhere, elsewhere};
    return {SnapshotResult::Kind::Failed, path};
}

}  // namespace camera
