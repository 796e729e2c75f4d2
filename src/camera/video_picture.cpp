/*
 * Keeps the newest frame under a mutex so any thread may hand one over, and paints a copy of it
 * stretched over the widget, or black when it converts to no image.
 */
#include "camera/video_picture.h"

#include <QPainter>

#include "camera/frame_image.h"

namespace camera {

VideoPicture::VideoPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("videoWindow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoPicture::SetFrame(const QVideoFrame& frame) {
    {
        std::lock_guard lock(mutex_);
        frame_ = frame;
    }
    // A repaint already posted will read the newest frame anyway, so only the first caller since
    // the last repaint posts one.
    if (repaintPending_.exchange(true)) return;
    QMetaObject::invokeMethod(this, [this] {
        repaintPending_.store(false);
        update();
    }, Qt::QueuedConnection);
}

void VideoPicture::paintEvent(QPaintEvent*) {
    QVideoFrame frame;
    {
        std::lock_guard lock(mutex_);
        frame = frame_;
    }
    QPainter painter(this);
    const QImage image = FrameToBgrImage(frame);
    if (image.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), image);
}

}  // namespace camera
