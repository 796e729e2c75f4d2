// The scans' marks over the bar graph: the serial whole and large on its own cell, the next
// scan's cell framed, the recorded cue over the recorded cells only.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "display/scan_marks.h"

namespace {

using display::Rect;

int DarkPixels(const QImage& image, const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += qGray(image.pixel(x, y)) < 80;
    return n;
}

TEST(ScanMarks, TheSerialBandIsLargeEnoughToReadAtEveryGrid) {
    for (auto [rows, cols] : {std::pair{1, 1}, {2, 2}, {4, 4}, {8, 8}, {9, 7}}) {
        const auto layout = display::FrameLayout::Make(1356, 700, rows, cols, true);
        const Rect band = display::SerialBand(layout, rows - 1, cols - 1);
        EXPECT_GE(band.bottom - band.top, 24) << rows << "x" << cols;
        EXPECT_LE(band.bottom - band.top, 40) << rows << "x" << cols;
        EXPECT_LE(band.right, layout.right) << rows << "x" << cols;
    }
}

TEST(ScanMarks, SerialNextCellAndRecordedCueLandOnTheirOwnCells) {
    const auto layout = display::FrameLayout::Make(801, 401, 2, 2, true);
    display::ScanMarks marks;
    marks.serials[1][0] = QStringLiteral("SN-4711-A");  // column 1, row 0
    marks.nextCol = 0, marks.nextRow = 1;
    marks.recorded.set(display::ScanMarks::Index(1, 1));
    marks.nextWord = QStringLiteral("next scan");
    marks.recordedWord = QStringLiteral("recorded");
    QImage image(801, 401, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    display::PaintScanMarks(painter, layout, marks);
    painter.end();

    const Rect serial = display::SerialBand(layout, 0, 1);
    EXPECT_GT(DarkPixels(image, serial), 100) << "the serial, whole, in large letters";
    EXPECT_EQ(DarkPixels(image, display::SerialBand(layout, 0, 0)), 0) << "nothing on a cell without marks";
    const Rect next = display::SerialBand(layout, 1, 0);
    EXPECT_EQ(image.pixel(next.left + 2, next.top + 2), qRgb(0, 90, 200)) << "the next scan's cell framed";
    // The cue covers the recorded cell below its band and nothing of the others.
    const Rect recorded = display::SerialBand(layout, 1, 1);
    const QRgb cue = image.pixel(recorded.left + 5, recorded.bottom + 60);
    EXPECT_GT(qGreen(cue), qRed(cue) + 60);
    const QRgb other = image.pixel(serial.left + 5, serial.bottom + 60);
    EXPECT_EQ(other, qRgb(255, 255, 255));
}

}  // namespace
