// What the operator must be able to read from the seat, checked on pixels: the verdict word
// whole inside its box at every grid and window size, the failing channel's reading lifted off
// its bar, the masked-channel count, and the station's "PASS" waiting for every unit.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <vector>

#include "display_fixtures.h"

namespace {

using display::MakeRgb;
using display::Rect;
using display::Rgb;
using namespace display_test;

enum class Look { Pass, Fail, Wait };

struct WordCase {
    int rows, cols, width, height;
};

// Sizes of the bar graph in a maximised window of 1366 x 768 and 1920 x 1080, and larger.
const std::vector<WordCase> kWordCases = {
    {1, 1, 1356, 700},  {2, 2, 1356, 700},  {3, 3, 1356, 700},  {4, 4, 1356, 700},
    {5, 5, 1356, 700},  {8, 8, 1356, 700},  {9, 7, 1356, 700},  {7, 9, 1356, 700},
    {2, 2, 1910, 1010}, {4, 4, 1910, 1010}, {6, 6, 1910, 1010}, {8, 8, 1910, 1010},
    {9, 7, 1910, 1010}, {8, 8, 2550, 1380},
};

// Letters of the verdict word stand at least this high (stated in the README): up to 4 x 4 the
// box is the drawing's eighth of a cell, beyond it the station's readable height.
int MinWordHeight(const WordCase& c) {
    return c.rows > 4 || c.cols > 4 ? 20 : 12;
}

// A pixel of text drawn over fill, covered by at least two thirds: nearer the text's colour
// than a third of the way from it to the fill's.
bool Inked(Rgb pixel, Rgb text, Rgb fill) {
    auto distance2 = [](Rgb a, Rgb b) {
        const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
        return dr * dr + dg * dg + db * db;
    };
    return 9 * distance2(pixel, text) <= distance2(fill, text);
}

TEST(VerdictWord, WholeInsideItsBoxAndTallEnoughAtEveryGridAndWindow) {
    for (const WordCase& c : kWordCases)
        for (Look look : {Look::Pass, Look::Fail, Look::Wait}) {
            engine::StationData d = Station(c.rows, c.cols, 16);
            for (int col = 0; col < c.cols; ++col)
                for (int row = 0; row < c.rows; ++row) {
                    engine::UnitChannelRecord& u = d.records[col][row];
                    if (look == Look::Fail) u.readings[3] = 2600;  // with its reason line
                    if (look == Look::Wait) u.freshReadings = false;
                    if (row == 0 && col == 1) u.MASK[5] = engine::MODE_HIDDEN;  // "1 masked"
                }
            // Unit (0, 0) waits in every case, so the station's "PASS" (whose letters AND the
            // whole picture) stays off; it is the one unit not checked for PASS and FAIL.
            d.records[0][0].freshReadings = false;
            const Rgb text = look == Look::Pass   ? MakeRgb(50, 50, 250)
                             : look == Look::Fail ? MakeRgb(250, 250, 50)
                                                  : MakeRgb(70, 70, 90);
            const Rgb fill = look == Look::Pass   ? MakeRgb(100, 255, 100)
                             : look == Look::Fail ? MakeRgb(255, 100, 100)
                                                  : MakeRgb(215, 215, 225);
            const QImage image = Render(d, c.width, c.height);
            // Every pixel of the word's own colour, by the cell it lies in: all must lie inside
            // the unit's box. The height counts pixels at least two thirds inked, in the box.
            const auto frame = display::FrameLayout::Make(c.width, c.height, c.rows, c.cols, true);
            for (int row = 0; row < c.rows; ++row)
                for (int col = 0; col < c.cols; ++col) {
                    if (row == 0 && col == 0 && look != Look::Wait) continue;
                    const Rect box = UnitOf(d, c.width, c.height, row, col).VerdictFill();
                    const Rect cell{display::Trunc(frame.CellX(col)), display::Trunc(frame.CellY(row)),
                                    display::Trunc(frame.CellX(col + 1)), display::Trunc(frame.CellY(row + 1))};
                    Rect exact, inked;
                    for (int y = cell.top; y < cell.bottom; ++y)
                        for (int x = cell.left; x < cell.right; ++x) {
                            const Rgb p = Px(image, x, y);
                            if (p == text) exact = display::Bounding(exact, {x, y, x + 1, y + 1});
                            if (box.Contains(x, y) && Inked(p, text, fill))
                                inked = display::Bounding(inked, {x, y, x + 1, y + 1});
                        }
                    const auto where = testing::Message()
                                       << c.rows << "x" << c.cols << " at " << c.width << "x"
                                       << c.height << " look " << static_cast<int>(look)
                                       << " unit " << row << "," << col;
                    ASSERT_FALSE(exact.Empty()) << where;
                    EXPECT_TRUE(exact.left >= box.left && exact.top >= box.top &&
                                exact.right <= box.right && exact.bottom <= box.bottom)
                        << where;
                    EXPECT_GE(inked.bottom - inked.top, MinWordHeight(c)) << where;
                }
        }
}

// Pixels right next to the label's own colour, not of it: the label's edge as the eye sees it.
std::vector<Rgb> EdgeOf(const QImage& image, const Rect& area, Rgb text) {
    std::vector<Rgb> edge;
    for (int y = area.top + 1; y < area.bottom - 1; ++y)
        for (int x = area.left + 1; x < area.right - 1; ++x) {
            if (Px(image, x, y) == text) continue;
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) touches |= Px(image, x + dx, y + dy) == text;
            if (touches) edge.push_back(Px(image, x, y));
        }
    return edge;
}

TEST(Labels, AFailingChannelsReadingStandsOutFromItsBar) {
    // One unit of 8 channels in 401 x 401: slots of 50 pixels, labels 33 pixels high. Channel 1
    // reads above its upper limit: red bar, red reading, red difference over the red zone.
    engine::StationData d = Station(1, 1);
    d.records[0][0].readings[1] = 800;
    const QImage image = Render(d, 401, 401);
    const display::UnitLayout u = UnitOf(d, 401, 401, 0, 0);
    const Rect slot{u.SlotLeft(1), u.top0, u.SlotRight(1), u.bb};
    for (Rgb text : {MakeRgb(255, 50, 50)}) {
        const std::vector<Rgb> edge = EdgeOf(image, slot, text);
        ASSERT_GT(edge.size(), 50u);
        std::vector<double> contrast;
        for (Rgb p : edge) contrast.push_back(display::ContrastRatio(text, p));
        std::nth_element(contrast.begin(), contrast.begin() + contrast.size() / 2, contrast.end());
        EXPECT_GE(contrast[contrast.size() / 2], 3.0);
    }
    // The bar under it keeps its colour beside the label.
    EXPECT_EQ(Px(image, u.Bar(1, 800).right - 1, u.bb - 2), MakeRgb(200, 100, 100));
}

int CountOf(const QImage& image, const Rect& area, Rgb colour) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += Px(image, x, y) == colour;
    return n;
}

TEST(VerdictNotes, MaskedChannelsAreCountedInTheBoxEvenWhenTheUnitPasses) {
    constexpr Rgb kNote = MakeRgb(30, 30, 30);
    engine::StationData d = Station(1, 1);
    const Rect fill = UnitOf(d, 801, 401, 0, 0).VerdictFill();
    EXPECT_EQ(CountOf(Render(d, 801, 401), fill, kNote), 0);
    for (int k : {1, 4, 6}) d.records[0][0].MASK[k] = engine::MODE_HIDDEN;
    // Passing by masking shows, with the reason line off as well.
    EXPECT_GT(CountOf(Render(d, 801, 401, /*reasonLine=*/false), fill, kNote), 20);
    // The reason line of a failing unit shows only while the option is on.
    engine::StationData failing = Station(1, 1);
    failing.records[0][0].readings[2] = 900;
    EXPECT_GT(CountOf(Render(failing, 801, 401, true), fill, kNote), 20);
    EXPECT_EQ(CountOf(Render(failing, 801, 401, false), fill, kNote), 0);
}

// Pixels that nothing but the station overlay's AND makes: green only.
int GreenOnly(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgb p = Px(image, x, y);
            n += qRed(p) == 0 && qBlue(p) == 0 && qGreen(p) > 0;
        }
    return n;
}

TEST(WaitingLook, TheStationPassWaitsForEveryUnit) {
    engine::StationData d = Station(1, 2);
    EXPECT_GT(GreenOnly(Render(d, 801, 401)), 1000);
    d.records[1][0].freshReadings = false;  // one unit not read yet
    const QImage image = Render(d, 801, 401);
    EXPECT_EQ(GreenOnly(image), 0);
    const Rect waiting = UnitOf(d, 801, 401, 0, 1).VerdictFill();
    EXPECT_EQ(Px(image, waiting.left + 1, waiting.top + 1), MakeRgb(215, 215, 225));
    const Rect judged = UnitOf(d, 801, 401, 0, 0).VerdictFill();
    EXPECT_EQ(Px(image, judged.left + 1, judged.top + 1), MakeRgb(100, 255, 100));
}

}  // namespace
