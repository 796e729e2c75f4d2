// Frames in the layouts cameras deliver become the right blue, green, red pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include "camera/frame_image.h"

namespace {

using PF = QVideoFrameFormat::PixelFormat;

// A 2 x 2 frame filled plane by plane from the given bytes (rows packed, no gaps).
QVideoFrame MakeFrame(PF format, const std::vector<std::vector<uchar>>& planes) {
    QVideoFrame frame(QVideoFrameFormat(QSize(2, 2), format));
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int p = 0; p < int(planes.size()); ++p) {
        const int rows = p == 0 ? 2 : 1;
        const int rowBytes = int(planes[p].size()) / rows;
        for (int r = 0; r < rows; ++r)
            std::copy_n(planes[p].begin() + r * rowBytes, rowBytes, frame.bits(p) + r * frame.bytesPerLine(p));
    }
    frame.unmap();
    return frame;
}

std::vector<uchar> Pixels(const QImage& image) {
    std::vector<uchar> out;
    for (int y = 0; y < image.height(); ++y)
        out.insert(out.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 3);
    return out;
}

TEST(FrameImage, CameraLayoutsGiveBlueGreenRed) {
    // Studio-range YUV: white (235,128,128), black (16,128,128), red (81,90,240).
    const std::vector<uchar> whiteBlackRed = {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 255};
    const struct {
        const char* name;
        PF format;
        std::vector<std::vector<uchar>> planes;
        std::vector<uchar> expected;  // top row first, B G R
    } cases[] = {
        {"BGRX", PF::Format_BGRX8888, {{0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0, 1, 2, 3, 0, 4, 5, 6, 0}},
         {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 1, 2, 3, 4, 5, 6}},
        {"RGBA", PF::Format_RGBA8888, {{0x30, 0x20, 0x10, 255, 0x60, 0x50, 0x40, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
         {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 1, 2, 3, 4, 5, 6}},
        {"YUYV", PF::Format_YUYV, {{235, 128, 16, 128, 81, 90, 81, 240}}, whiteBlackRed},
        {"UYVY", PF::Format_UYVY, {{128, 235, 128, 16, 90, 81, 240, 81}}, whiteBlackRed},
        // The planar layouts share one chroma sample over the 2 x 2 block: grey luma steps.
        {"NV12", PF::Format_NV12, {{16, 126, 235, 16}, {128, 128}}, {0, 0, 0, 128, 128, 128, 255, 255, 255, 0, 0, 0}},
        {"NV21 red", PF::Format_NV21, {{81, 81, 81, 81}, {240, 90}}, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}},
        {"I420 red", PF::Format_YUV420P, {{81, 81, 81, 81}, {90}, {240}}, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}},
        {"YV12 red", PF::Format_YV12, {{81, 81, 81, 81}, {240}, {90}}, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = camera::FrameToBgrImage(MakeFrame(c.format, c.planes));
        ASSERT_EQ(image.format(), QImage::Format_BGR888);
        ASSERT_EQ(image.size(), QSize(2, 2));
        EXPECT_EQ(Pixels(image), c.expected);
    }
}

TEST(FrameImage, JpegFramesAreDecoded) {
    QImage source(16, 16, QImage::Format_RGB32);
    source.fill(QColor(255, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && source.save(&buffer, "JPG", 100));
    QVideoFrameFormat format(QSize(16, 16), PF::Format_Jpeg);
    QVideoFrame frame(format);
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // A JPEG frame's buffer is sized by the format; the decoder stops at the end marker.
    ASSERT_GE(frame.mappedBytes(0), jpeg.size());
    std::copy(jpeg.begin(), jpeg.end(), frame.bits(0));
    frame.unmap();
    const QImage image = camera::FrameToBgrImage(frame);
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_NEAR(image.constScanLine(0)[2], 255, 8);
    EXPECT_NEAR(image.constScanLine(0)[0], 0, 8);
}

TEST(FrameImage, EmptyFrameGivesNoImage) {
    EXPECT_TRUE(camera::FrameToBgrImage(QVideoFrame()).isNull());
}

}  // namespace
