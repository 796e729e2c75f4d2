// Words about the station on the cells: on their own cell only, in their band's colour, with
// two lines readable at 8 x 8.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "display/cell_words.h"

namespace {

using display::Rect;

// Counts pixels in the half-open rectangle (bottom and right edges excluded) whose colour differs
// from fill; over a band filled red it counts the drawn letters.
int TextPixels(const QImage& image, const Rect& r, QRgb fill) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += image.pixel(x, y) != fill;
    return n;
}

TEST(CellWords, WordsLandOnTheirOwnCellInTheirColour) {
    // The checks run on a coarse and a fine grid, so the band must stay tall enough even when the
    // cells are small.
    for (auto [rows, cols] : {std::pair{2, 2}, std::pair{8, 8}}) {
        const int w = 1356, h = 700;
        const auto layout = display::FrameLayout::Make(w, h, rows, cols, true);
        display::CellWords words;
        const QColor red(192, 0, 0);
        words.cells[1][0] = {QStringLiteral("GOLDEN FAIL CH7 +12 %\ncontacts 48 200 / 50 000"), red};
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        display::PaintCellWords(painter, layout, words);
        painter.end();
        const Rect band = display::WordBand(layout, 0, 1);
        // The band's top-left pixel sits inside its fill, proving the band is painted in the
        // words' colour.
        EXPECT_EQ(image.pixel(band.left + 1, band.top + 1), red.rgb()) << rows << "x" << cols;
        EXPECT_GT(TextPixels(image, band, red.rgb()), 100) << rows << "x" << cols << ": the words are drawn";
        const Rect other = display::WordBand(layout, 0, 0);
        // The neighbouring band is compared with white, the image's background; any other pixel
        // there means words spilled onto a cell that has none.
        EXPECT_EQ(TextPixels(image, other, qRgb(255, 255, 255)), 0) << "nothing on a cell without words";
        EXPECT_GE(band.bottom - band.top, 20) << rows << "x" << cols << ": two lines of at least 8 px";
    }
}

}  // namespace
