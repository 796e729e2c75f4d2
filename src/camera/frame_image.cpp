/*
 * Converts a video frame to a BGR888 QImage on the CPU. FrameToBgrImage maps the frame read-only
 * and picks a path by pixel format: JPEG data is decoded, formats with a matching QImage format
 * are wrapped and converted, the six YUV layouts of LayoutOf go through FromYuv, and anything else
 * falls back to QVideoFrame::toImage after unmapping. Each path that reads mapped memory first
 * checks that every row it reads lies inside the mapped bytes, and otherwise returns a null image.
 */
#include "camera/frame_image.h"

#include <QVideoFrameFormat>
#include <algorithm>
#include <cstdint>

namespace camera {
namespace {

using Format = QVideoFrameFormat::PixelFormat;

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// One pixel from BT.601 luma and chroma, in limited (16..235) or full range.
void YuvToBgr(int y, int u, int v, bool fullRange, std::uint8_t* bgr) {
    const int d = u - 128, e = v - 128;
    const int c = fullRange ? y * 256 : (y - 16) * 298;
    const int rv = fullRange ? 359 : 409, gu = fullRange ? 88 : 100, gv = fullRange ? 183 : 208,
              bu = fullRange ? 454 : 516;
    bgr[0] = Clamp((c + bu * d + 128) >> 8);
    bgr[1] = Clamp((c - gu * d - gv * e + 128) >> 8);
    bgr[2] = Clamp((c + rv * e + 128) >> 8);
}

// Where a pixel's luma and chroma bytes are.
struct YuvLayout {
    int planes = 0;              // 1 packed, 2 semi-planar, 3 planar
    int yOffset = 0, uOffset = 0, vOffset = 0;  // packed: within a 4-byte pair of pixels
    bool vFirst = false;         // semi-planar: V before U; planar: V plane before U plane
};

// Packed offsets index a 4-byte pair: YUYV is Y0 U Y1 V, so the second pixel's luma is at 2+0=2,
// while UYVY's is at 2+1=3. Other formats return false and leave layout untouched.
bool LayoutOf(Format format, YuvLayout& layout) {
    switch (format) {
        case QVideoFrameFormat::Format_YUYV: layout = {1, 0, 1, 3, false}; return true;
        case QVideoFrameFormat::Format_UYVY: layout = {1, 1, 0, 2, false}; return true;
        case QVideoFrameFormat::Format_NV12: layout = {2, 0, 0, 0, false}; return true;
        case QVideoFrameFormat::Format_NV21: layout = {2, 0, 0, 0, true}; return true;
        case QVideoFrameFormat::Format_YUV420P: layout = {3, 0, 0, 0, false}; return true;
        case QVideoFrameFormat::Format_YV12: layout = {3, 0, 0, 0, true}; return true;
        default: return false;
    }
}

QImage FromYuv(const QVideoFrame& mapped, const YuvLayout& layout, bool fullRange) {
    const int w = mapped.width(), h = mapped.height();
    if (mapped.planeCount() < layout.planes) return {};
    // Every row the loops below touch must lie inside its plane.
    const auto fits = [&](int plane, int rows, int rowBytes) {
        // Done in 64 bits: the stride must cover a row, and the last row's end,
        // stride*(rows-1)+rowBytes, must fit in the mapped plane.
        return mapped.bytesPerLine(plane) >= rowBytes &&
               qint64(mapped.bytesPerLine(plane)) * (rows - 1) + rowBytes <= mapped.mappedBytes(plane);
    };
    // Chroma sizes round up so odd frames reach their last pixel: w=5 gives cw=3, so a packed row
    // needs 12 bytes because the fifth pixel reads a whole pair.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const bool ok = layout.planes == 1 ? fits(0, h, cw * 4)
                  : layout.planes == 2 ? fits(0, h, w) && fits(1, ch, cw * 2)
                                       : fits(0, h, w) && fits(1, ch, cw) && fits(2, ch, cw);
    if (!ok) return {};

    QImage image(w, h, QImage::Format_BGR888);
    for (int row = 0; row < h; ++row) {
        std::uint8_t* out = image.scanLine(row);
        const uchar* line0 = mapped.bits(0) + qsizetype(row) * mapped.bytesPerLine(0);
        for (int x = 0; x < w; ++x, out += 3) {
            int y = 0, u = 0, v = 0;
            if (layout.planes == 1) {
                // Packed formats carry chroma on every row; two neighbouring pixels share one U
                // and V.
                const uchar* pair = line0 + (x / 2) * 4;
                y = pair[(x % 2) * 2 + layout.yOffset];
                u = pair[layout.uOffset];
                v = pair[layout.vOffset];
            } else if (layout.planes == 2) {
                y = line0[x];
                // Semi-planar and planar chroma are halved both ways, so rows 2k and 2k+1 and
                // columns 2k and 2k+1 share one sample.
                const uchar* uv = mapped.bits(1) + qsizetype(row / 2) * mapped.bytesPerLine(1) + (x / 2) * 2;
                u = uv[layout.vFirst ? 1 : 0];
                v = uv[layout.vFirst ? 0 : 1];
            } else {
                y = line0[x];
                // Plane 1 is U and plane 2 is V unless vFirst swaps them.
                const int up = layout.vFirst ? 2 : 1, vp = layout.vFirst ? 1 : 2;
                u = mapped.bits(up)[qsizetype(row / 2) * mapped.bytesPerLine(up) + x / 2];
                v = mapped.bits(vp)[qsizetype(row / 2) * mapped.bytesPerLine(vp) + x / 2];
            }
            YuvToBgr(y, u, v, fullRange, out);
        }
    }
    return image;
}

}  // namespace

QImage FrameToBgrImage(const QVideoFrame& frame) {
    if (!frame.isValid() || frame.width() <= 0 || frame.height() <= 0) return {};
    QVideoFrame mapped(frame);
    if (!mapped.map(QVideoFrame::ReadOnly)) return {};

    QImage image;
    const Format format = mapped.pixelFormat();
    const QImage::Format packed = QVideoFrameFormat::imageFormatFromPixelFormat(format);
    YuvLayout layout;
    bool known = true;
    if (format == QVideoFrameFormat::Format_Jpeg) {
        image = QImage::fromData(mapped.bits(0), int(mapped.mappedBytes(0)), "JPG");
        if (!image.isNull()) image = image.convertToFormat(QImage::Format_BGR888);
    } else if (packed != QImage::Format_Invalid) {
        const int depth = QImage::toPixelFormat(packed).bitsPerPixel() / 8;
        const qint64 need = qint64(mapped.bytesPerLine(0)) * (mapped.height() - 1) + qint64(mapped.width()) * depth;
        // The same row bounds check as FromYuv's, for one plane of depth bytes per pixel.
        if (mapped.bytesPerLine(0) >= mapped.width() * depth && need <= mapped.mappedBytes(0)) {
            // The view points into mapped memory, so it is converted before the unmap below.
            const QImage view(mapped.bits(0), mapped.width(), mapped.height(), mapped.bytesPerLine(0), packed);
            image = view.convertToFormat(QImage::Format_BGR888);  // a deep copy
        }
    } else if (LayoutOf(format, layout)) {
        const bool full = mapped.surfaceFormat().colorRange() == QVideoFrameFormat::ColorRange_Full;
        image = FromYuv(mapped, layout, full);
    } else {
        known = false;
    }
    // The direct paths are finished with the mapping; the fallback converts the caller's frame
    // instead.
    mapped.unmap();
    if (!known) {
        image = frame.toImage();  // a layout not read above: Qt's own conversion
        if (!image.isNull()) image = image.convertToFormat(QImage::Format_BGR888);
    }
    return image;
}

}  // namespace camera
