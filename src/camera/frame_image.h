#pragma once
// Turning a delivered video frame into a 24-bit picture on the CPU, on whatever thread delivers
// it (no graphics context is needed, unlike QVideoFrame::toImage's accelerated path).
#include <QImage>
#include <QVideoFrame>

namespace camera {

// The frame as QImage::Format_BGR888 (bytes blue, green, red; top row first); a null image when
// the frame is empty or in a format this cannot read. Packed RGB, the usual YUV layouts of
// cameras (YUYV, UYVY, NV12, NV21, I420, YV12) and JPEG frames are read directly.
QImage FrameToBgrImage(const QVideoFrame& frame);

}  // namespace camera
