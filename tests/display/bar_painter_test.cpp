// Frames rendered into images and checked pixel by pixel at the places the geometry gives.
// Unless a test says otherwise: one unit of 8 channels in a 401 x 401 window (cells of 400,
// slots of 50, bar area rows 3..326), limits 250..750 on a view range of 0..1000, baseline 500.
#include <gtest/gtest.h>

#include <QImage>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "display_fixtures.h"

namespace {

using display::MakeRgb;
using display::Rgb;
using namespace display_test;

constexpr int kSize = 401;
constexpr Rgb kBar = MakeRgb(150, 150, 255);
constexpr Rgb kHigh = MakeRgb(200, 100, 100);
constexpr Rgb kLow = MakeRgb(200, 200, 100);

// Colours found in a rectangle.
std::set<Rgb> ColoursIn(const QImage& image, const display::Rect& r) {
    std::set<Rgb> colours;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) colours.insert(Px(image, x, y));
    return colours;
}

struct BarCase {
    std::string name;
    std::uint16_t reading;
    std::uint8_t mode;
    bool solid;  // ENABLEBAR
    Rgb top;     // colour of the bar's top row; 0: no bar
    bool full;   // the bar starts at the top of the bar area
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class BarPixels : public testing::TestWithParam<BarCase> {};

TEST_P(BarPixels, BarZonesAndMarkSitAtTheirRows) {
    const BarCase& c = GetParam();
    engine::StationData d = Station(1, 1);
    d.records[0][0].readings[1] = c.reading;
    d.records[0][0].MASK[1] = c.mode;
    d.display.ENABLEBAR = c.solid;
    const QImage image = Render(d, kSize, kSize);
    const display::UnitLayout u = UnitOf(d, kSize, kSize, 0, 0);
    const display::Rect bar = u.Bar(1, c.reading);

    if (c.top == 0) {
        EXPECT_TRUE(bar.Empty());
        EXPECT_EQ(Px(image, 70, u.bb - 1), kZoneBelow);
    } else {
        EXPECT_EQ(Px(image, bar.left, bar.top), c.top);
        EXPECT_EQ(Px(image, bar.right - 1, bar.top), c.top);
        EXPECT_NE(Px(image, bar.left - 1, bar.top), c.top);
        EXPECT_NE(Px(image, bar.right, bar.top), c.top);
        if (c.full) {
            EXPECT_EQ(bar.top, u.top0);
        } else {
            EXPECT_NE(Px(image, bar.left, bar.top - 1), c.top);
        }
        const Rgb bottom = Px(image, bar.left, u.bb - 1);
        if (c.solid) {
            EXPECT_EQ(bottom, c.top);
        } else {
            EXPECT_GE(qRed(bottom) + qGreen(bottom) + qBlue(bottom), 3 * 240);  // near white
        }
        EXPECT_EQ(Px(image, bar.left, u.bb), kGrid);  // the slot frame's bottom line
    }
    // Beside the bar: the three zones and the baseline mark (rows 163..164).
    EXPECT_EQ(Px(image, 55, 40), kZoneAbove);
    EXPECT_EQ(Px(image, 55, 200), kZoneBetween);
    EXPECT_EQ(Px(image, 55, 300), kZoneBelow);
    EXPECT_EQ(Px(image, 55, 163), kBaseline);
    EXPECT_EQ(Px(image, 55, 164), kBaseline);
    EXPECT_EQ(Px(image, 55, 165), kZoneBetween);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, BarPixels,
    testing::Values(
        BarCase{"Inside", 500, engine::MODE_BOTH, true, kBar, false},
        BarCase{"Above", 800, engine::MODE_BOTH, true, kHigh, false},
        BarCase{"Below", 200, engine::MODE_BOTH, true, kLow, false},
        BarCase{"AtViewMax", 1000, engine::MODE_BOTH, true, kHigh, true},
        BarCase{"BeyondViewMax", 1500, engine::MODE_BOTH, true, kHigh, true},
        BarCase{"AtViewMin", 0, engine::MODE_BOTH, true, 0, false},
        BarCase{"LowOnlyAbove", 800, engine::MODE_LOW_ONLY, true, MakeRgb(255, 0, 255), false},
        BarCase{"HighOnlyBelow", 200, engine::MODE_HIGH_ONLY, true, MakeRgb(255, 255, 0), false},
        BarCase{"PassGradient", 500, engine::MODE_BOTH, false, MakeRgb(0, 0, 240), false},
        BarCase{"HighGradient", 800, engine::MODE_BOTH, false, MakeRgb(208, 0, 0), false}),
    [](const testing::TestParamInfo<BarCase>& p) { return p.param.name; });

TEST(FramePixels, PreviewReachesFurtherDownAndHasNoVerdict) {
    engine::StationData d = Station(1, 1);
    d.records[0][0].readings[1] = 0;  // at the bottom of the range, below the lower limit
    d.records[0][0].MASK[2] = engine::MODE_HIDDEN;
    const Rgb lowBox = MakeRgb(255, 255, 100), failFill = MakeRgb(255, 100, 100);

    const QImage main = Render(d, kSize, kSize);
    EXPECT_EQ(Px(main, 62, 326), kZoneBelow);  // no bar at all
    EXPECT_EQ(Px(main, 104, 326), kHidden);
    EXPECT_EQ(Px(main, 104, 327), kGrid);
    EXPECT_EQ(Px(main, 95, 340), lowBox);   // number box, rows 332..346
    EXPECT_EQ(Px(main, 6, 360), failFill);  // verdict box

    d.display.showVerdict = 0;
    const QImage preview = Render(d, kSize, kSize);
    for (int y : {327, 376}) EXPECT_EQ(Px(preview, 62, y), kLow) << y;  // a bar of height e = 50
    EXPECT_EQ(Px(preview, 62, 377), kGrid);
    EXPECT_EQ(Px(preview, 104, 376), kHidden);
    EXPECT_EQ(Px(preview, 55, 376), kZoneBelow);
    EXPECT_EQ(Px(preview, 95, 390), lowBox);     // number box 50 lower, rows 382..396
    EXPECT_EQ(Px(preview, 6, 360), kZoneBelow);  // no verdict box: slot 0's lower zone
}

TEST(FramePixels, HiddenShadedAndUnknownSlots) {
    engine::StationData d = Station(1, 1);
    engine::UnitChannelRecord& u = d.records[0][0];
    u.MASK[2] = engine::MODE_HIDDEN;
    u.CHANNELORDER[3] = 64;  // names no channel: shown as a hidden column
    u.MASK[4] = engine::MODE_SHADED;
    u.MASK[5] = 6;  // unknown even code: no bar, no grey column
    const display::UnitLayout l = UnitOf(d, kSize, kSize, 0, 0);
    const QImage image = Render(d, kSize, kSize);

    for (int slot : {2, 3})
        for (int y : {l.top0, 40, 163, 200, l.bb - 1})
            EXPECT_EQ(Px(image, l.SlotLeft(slot) + 1, y), kHidden) << slot << "@" << y;
    const display::Rect shaded = l.Bar(4, 500);
    EXPECT_EQ(Px(image, shaded.left, 200), kWhite);
    EXPECT_LE(qRed(Px(image, shaded.right - 1, 200)), 20);
    for (int x = shaded.left + 1; x < shaded.right; ++x)
        EXPECT_LE(qRed(Px(image, x, 200)), qRed(Px(image, x - 1, 200)));
    EXPECT_EQ(Px(image, l.Bar(5, 500).left, 300), kZoneBelow);
    EXPECT_EQ(Px(image, l.SlotLeft(5) + 1, 163), kBaseline);

    // Unjudged slots get a hatched, outlined number box; judged ones a class colour.
    for (int slot : {2, 3, 4, 5}) {
        const display::Rect box = l.StripBox(slot);
        EXPECT_EQ(Px(image, box.left, box.top), kGrid);
        EXPECT_EQ(ColoursIn(image, {box.right - 8, box.top + 1, box.right - 1, box.bottom - 1}),
                  (std::set<Rgb>{kHatch, kWhite}))
            << slot;
    }
    EXPECT_EQ(Px(image, l.StripBox(1).right - 3, l.StripBox(1).top + 3), MakeRgb(100, 255, 100));

    d.display.ENABLEMASK = true;
    const QImage solid = Render(d, kSize, kSize);
    EXPECT_EQ(Px(solid, shaded.left, 200), MakeRgb(100, 100, 100));
    EXPECT_EQ(Px(solid, shaded.right - 1, 200), MakeRgb(100, 100, 100));
}

TEST(FramePixels, VerdictBoxesAndLogo) {
    struct Case {
        const char* name;
        void (*set)(engine::UnitChannelRecord&);
        Rgb fill, text;
    };
    const std::vector<Case> cases = {
        {"PASS", [](engine::UnitChannelRecord&) {}, MakeRgb(100, 255, 100), MakeRgb(50, 50, 250)},
        {"FAIL", [](engine::UnitChannelRecord& u) { u.readings[0] = 800; }, MakeRgb(255, 100, 100),
         MakeRgb(250, 250, 50)},
        {"LOAD", [](engine::UnitChannelRecord& u) { u.MASK.fill(engine::MODE_HIDDEN); }, 0,
         MakeRgb(150, 150, 150)},
    };
    for (const Case& c : cases) {
        engine::StationData d = Station(1, 1);
        c.set(d.records[0][0]);
        const QImage image = Render(d, kSize, kSize, /*reasonLine=*/false);
        // Fill {4, 352, 397, 397}; the word starts at x = 110.
        const std::set<Rgb> left = ColoursIn(image, {5, 353, 100, 396});
        if (c.fill != 0) {
            EXPECT_EQ(left, std::set<Rgb>{c.fill}) << c.name;
        } else {
            EXPECT_EQ(left, (std::set<Rgb>{kHatch, kWhite})) << c.name;
        }
        EXPECT_TRUE(ColoursIn(image, {110, 351, 397, 397}).count(c.text)) << c.name;
    }

    // The logo: black on its left half, white (transparent) on the right, drawn into
    // {7, 355, 106, 390}.
    QImage logo(648, 230, QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int y = 0; y < 230; ++y)
        for (int x = 0; x < 324; ++x) logo.setPixel(x, y, qRgb(0, 0, 0));
    auto renderWithLogo = [&](const engine::StationData& station, int w, int h) {
        engine::StationState state;
        state.Locked([&](engine::StationData& d) { d = station; });
        display::FrameData frame;
        display::PrepareFrame(state, frame);
        display::BarPainter painter;
        painter.SetLogo(logo);
        QImage image;
        painter.Render(frame, w, h, image);
        return image;
    };
    const QImage image = renderWithLogo(Station(1, 1), kSize, kSize);
    EXPECT_EQ(Px(image, 10, 360), MakeRgb(0, 0, 0));
    EXPECT_EQ(Px(image, 100, 360), MakeRgb(100, 255, 100));
    EXPECT_EQ(Px(image, 10, 392), MakeRgb(100, 255, 100));  // below the logo

    // In wide, low cells the picture ({7, 355, 206, 425} for cells of 800 x 400) is cut at the
    // bottom of the box's fill (row 397) instead of covering the unit below.
    const QImage wide = renderWithLogo(Station(2, 1), 801, 801);
    EXPECT_EQ(Px(wide, 10, 396), MakeRgb(0, 0, 0));
    EXPECT_EQ(Px(wide, 10, 397), kGrid);
    EXPECT_EQ(Px(wide, 10, 410), kZoneAbove);
}

// Pixels that nothing but the overlay's AND makes: green only.
int GreenOnly(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgb p = Px(image, x, y);
            n += qRed(p) == 0 && qBlue(p) == 0 && qGreen(p) > 0;
        }
    return n;
}

TEST(FramePixels, StationOverlayOnlyWhenSeveralColumnsAllPass) {
    EXPECT_GT(GreenOnly(Render(Station(1, 2), 801, kSize)), 1000);
    EXPECT_EQ(GreenOnly(Render(Station(2, 1), kSize, 801)), 0);  // one column
    engine::StationData failing = Station(1, 2);
    failing.records[1][0].readings[3] = 900;
    EXPECT_EQ(GreenOnly(Render(failing, 801, kSize)), 0);
}

TEST(FramePixels, DegenerateLayoutsStayInBounds) {
    // No units: the dark background and its two (same-coloured) edge lines only.
    EXPECT_EQ(ColoursIn(Render(Station(0, 0), 320, 200), {0, 0, 320, 200}),
              std::set<Rgb>{MakeRgb(100, 100, 100)});

    // A zero-width view range, or order bytes naming no channel, change nothing outside the
    // unit's own cell (0, 0) = x 0..399, y 0..399 of a 2 x 2 station.
    engine::StationData reference = Station(2, 2);
    reference.records[0][1].readings[7] = 900;  // a failing unit in both: no station overlay
    engine::StationData odd = reference;
    engine::UnitChannelRecord& u = odd.records[0][0];
    u.VIEWDATARANGE_MIN = u.VIEWDATARANGE_MAX = 500;
    u.readings[0] = 0, u.readings[1] = 500, u.readings[2] = 65535;
    u.CHANNELORDER[4] = 64, u.CHANNELORDER[5] = 255;
    u.channelCount = 64;
    odd.records[1][1].CHANNELORDER.fill(255);
    odd.records[1][1].channelCount = 200;
    const QImage a = Render(reference, 801, 801), b = Render(odd, 801, 801);
    int differences = 0;
    for (int y = 0; y < 801; ++y)
        for (int x = 0; x < 801; ++x) {
            const bool cell00 = x < 400 && y < 400, cell11 = x >= 400 && y >= 400;
            if (!cell00 && !cell11) differences += Px(a, x, y) != Px(b, x, y);
        }
    EXPECT_EQ(differences, 0);
    // Zero width: a reading above it fills the bar area, at or below it shows no bar.
    const display::UnitLayout l = UnitOf(odd, 801, 801, 0, 0);
    EXPECT_EQ(l.Bar(2, 65535).top, l.top0);
    EXPECT_TRUE(l.Bar(1, 500).Empty());
    EXPECT_EQ(Px(b, l.Bar(2, 65535).left, l.top0), kHigh);
    EXPECT_EQ(Px(b, l.SlotLeft(4), 100), kHidden);
}

}  // namespace
