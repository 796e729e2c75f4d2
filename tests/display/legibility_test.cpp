// The legibility table: at every grid the station accepts, on the bar graph of a maximised
// window at 1366 x 768 and 1920 x 1080, each verdict's word is tall enough, drawn unstretched
// beyond 2 x 2, stands out from what lies under it, the reason line is tall enough, and labels
// too small to read are left out. STATION_PRINT_LEGIBILITY=1 prints the table.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "display/startup_look.h"
#include "display/verdict_box.h"
#include "display_fixtures.h"

namespace {

using display::MakeRgb;
using display::Rect;
using display::Rgb;
using namespace display_test;

struct Screen {
    const char* name;
    int width, height;  // the bar graph in a maximised window
};
constexpr Screen kScreens[] = {{"1366x768", 1356, 700}, {"1920x1080", 1910, 1010}};

constexpr display::Verdict kVerdicts[] = {display::VERDICT_PASS, display::VERDICT_FAIL,
                                          display::VERDICT_WAIT};

// The contrast of a text with what lies under it: with the colour met most often within two
// pixels of the text's own colour (the fill, or the outline where there is one).
double EdgeContrast(const QImage& image, const Rect& area, Rgb text) {
    std::map<Rgb, int> around;
    for (int y = area.top + 2; y < area.bottom - 2; ++y)
        for (int x = area.left + 2; x < area.right - 2; ++x) {
            const Rgb p = Px(image, x, y);
            if (p == text) continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) near = Px(image, x + dx, y + dy) == text;
            if (near) ++around[p];
        }
    if (around.empty()) return 0;
    const auto most = std::max_element(around.begin(), around.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return display::ContrastRatio(text, most->first);
}

// A pixel at least two thirds of the way from the fill to the text's colour.
bool Inked(Rgb pixel, Rgb text, Rgb fill) {
    auto distance2 = [](Rgb a, Rgb b) {
        const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
        return dr * dr + dg * dg + db * db;
    };
    return 9 * distance2(pixel, text) <= distance2(fill, text);
}

// Within a few steps of the colour (the baseline's red is not).
bool Near(Rgb pixel, Rgb colour) {
    const int dr = qRed(pixel) - qRed(colour), dg = qGreen(pixel) - qGreen(colour),
              db = qBlue(pixel) - qBlue(colour);
    return dr * dr + dg * dg + db * db <= 1200;
}

TEST(Legibility, EveryGridOnBothScreensReadsFromTheSeat) {
    const bool print = std::getenv("STATION_PRINT_LEGIBILITY") != nullptr;
    if (print)
        std::printf("| grid | screen | verdict | letters px | font | reason line px | contrast |\n"
                    "|---|---|---|---|---|---|---|\n");
    for (int rows = 1; rows <= 9; ++rows)
        for (int cols = 1; cols <= 9; ++cols) {
            if (!engine::LayoutAccepted(rows, cols)) continue;
            for (const Screen& screen : kScreens)
                for (const display::Verdict verdict : kVerdicts) {
                    engine::StationData d = Station(rows, cols, 32);
                    const int row = rows - 1, col = cols - 1;  // the unit measured
                    engine::UnitChannelRecord& unit = d.records[col][row];
                    if (verdict == display::VERDICT_FAIL) unit.readings[3] = 2600;  // reason line
                    if (verdict == display::VERDICT_WAIT) unit.freshReadings = false;
                    // Another unit waits, so the station's "PASS" stays off this unit's box.
                    if (rows * cols > 1) d.records[0][0].freshReadings = false;
                    const QImage image = Render(d, screen.width, screen.height);
                    const auto frame = display::FrameLayout::Make(screen.width, screen.height, rows, cols, true);
                    const display::UnitLayout u = UnitOf(d, screen.width, screen.height, row, col);
                    const display::VerdictLook look = display::LookOf(verdict);
                    const Rect box = u.VerdictFill();
                    Rect inked;
                    for (int y = box.top; y < box.bottom; ++y)
                        for (int x = box.left; x < box.right; ++x)
                            if (Inked(Px(image, x, y), look.text, look.fill))
                                inked = display::Bounding(inked, {x, y, x + 1, y + 1});
                    const int letters = inked.bottom - inked.top;
                    const double contrast = EdgeContrast(image, box, look.text);
                    display::GlyphCache glyphs;
                    display::VerdictBoxes boxes(glyphs);
                    const display::VerdictText placed =
                        boxes.Place(u, frame.readable, look.word, boxes.Notes(verdict, unit));
                    const auto where = testing::Message() << rows << "x" << cols << " on " << screen.name
                                                          << " " << look.word;
                    const bool large = rows > 2 || cols > 2;
                    EXPECT_GE(letters, large ? 20 : 12) << where;
                    if (large) EXPECT_EQ(placed.wordSize.width, 0) << where << ": stretched";
                    EXPECT_GE(contrast, 3.0) << where;
                    if (verdict == display::VERDICT_FAIL) {
                        EXPECT_TRUE(placed.note) << where;
                        if (large) {
                            EXPECT_GE(placed.noteSize.height, display::kMinNoteHeight) << where;
                        }
                    }
                    // Reading labels (all pass: only they are drawn in this red) exactly where legible.
                    const Rect cell{u.SlotLeft(0), u.top0, u.SlotRight(u.slotCount - 1), u.bb};
                    int labelPixels = 0;
                    for (int y = cell.top; y < cell.bottom; ++y)
                        for (int x = cell.left; x < cell.right; ++x)
                            labelPixels += Near(Px(image, x, y), MakeRgb(255, 50, 50));
                    if (verdict == display::VERDICT_PASS) {
                        if (u.LabelFont(rows).height < display::kMinLegibleLabel) {
                            EXPECT_EQ(labelPixels, 0) << where << ": specks drawn";
                        } else {
                            EXPECT_GT(labelPixels, 0) << where;
                        }
                    }
                    if (print)
                        std::printf("| %dx%d | %s | %.*s | %d | %d/%d | %s | %.1f:1 |\n", rows, cols,
                                    screen.name, static_cast<int>(look.word.size()), look.word.data(),
                                    letters, placed.wordSize.height, placed.wordSize.width,
                                    verdict == display::VERDICT_FAIL
                                        ? (std::to_string(placed.noteSize.height) + " \"" +
                                           placed.noteText + "\"").c_str()
                                        : "-",
                                    contrast);
                }
        }
}

// The station's big "PASS" over verdict boxes that pass: its green alone would hardly differ
// from theirs, so its letters are outlined.
TEST(Legibility, TheStationsPassStandsOutFromTheGreenBoxes) {
    engine::StationData d = Station(2, 2);
    const QImage image = Render(d, 801, 401);
    // The letters are where only the green component of the frame is left.
    Rect letters;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgb p = Px(image, x, y);
            if (qRed(p) == 0 && qBlue(p) == 0 && qGreen(p) == 255)
                letters = display::Bounding(letters, {x, y, x + 1, y + 1});
        }
    ASSERT_FALSE(letters.Empty());
    EXPECT_GE(EdgeContrast(image, {letters.left - 3, letters.top - 3, letters.right + 3, letters.bottom + 3},
                           MakeRgb(0, 255, 0)),
              3.0);
}

// A unit whose set-up is not loaded yet is an empty grey cell that waits: no bars, channel
// numbers or similarity drawn from a record that holds nothing yet.
TEST(StartupLook, AUnitNotYetLoadedIsAnEmptyGreyCellThatWaits) {
    engine::StationData d = Station(1, 2);
    engine::UnitChannelRecord& pending = d.records[1][0];
    pending = engine::UnitChannelRecord{};  // what the loader leaves before reading it
    pending.setupPending = true;
    pending.PEARSONEN = 1;
    const QImage image = Render(d, 801, 401);
    const display::UnitLayout u = UnitOf(d, 801, 401, 0, 1);
    const Rect above{display::Trunc(u.cellX) + 1, display::Trunc(u.cellY) + 1, display::Trunc(u.cellX + u.cellW), u.VerdictBounds().top};
    int grey = 0, other = 0;
    for (int y = above.top; y < above.bottom; ++y)
        for (int x = above.left; x < above.right; ++x)
            (Px(image, x, y) == display::kPendingCell ? grey : other)++;
    EXPECT_EQ(other, 0) << "nothing but grey above the verdict box";
    EXPECT_GT(grey, 1000);
    const display::VerdictLook wait = display::LookOf(display::VERDICT_WAIT);
    EXPECT_EQ(Px(image, u.VerdictFill().left + 1, u.VerdictFill().top + 1), wait.fill);
    int word = 0;
    const Rect box = u.VerdictFill();
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) word += Px(image, x, y) == wait.text;
    EXPECT_GT(word, 20) << "WAIT";
    // The loaded unit beside it keeps its bars.
    const display::UnitLayout loaded = UnitOf(d, 801, 401, 0, 0);
    EXPECT_NE(Px(image, loaded.Bar(0, 500).left + 1, loaded.bb - 2), display::kPendingCell);
}

}  // namespace
