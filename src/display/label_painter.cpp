/*
 * Chooses legible fonts for a unit's labels and turns its reading and difference labels into span
 * operations for the frame's operation list. The font getters return nullptr when text would be
 * too small or would not fit, and the caller leaves those labels out. CollectLabels walks the
 * slots twice and outlines a label only where some colour it may cover fails kMinTextContrast. The
 * operations point into the cache's glyph masks, so they must be applied before GlyphCache::Trim
 * runs.
 */
#include "display/label_painter.h"

#include "display/bar_colours.h"
#include "display/verdict_box.h"

namespace display {

using namespace colours;

GlyphFont* LegibleLabels(GlyphCache& glyphs, const FrameLayout& layout, const UnitLayout& u) {
    const FontSize size = u.LabelFont(layout.rows);
    if (size.height < kMinLegibleLabel) return nullptr;
    return glyphs.Font({Face::Arial, size, false});
}

GlyphFont* LegibleNumbers(GlyphCache& glyphs, const FrameLayout& layout, const UnitLayout& u) {
    GlyphFont* font = glyphs.Font({Face::Arial, u.StripFont(), false});
    // Only readable layouts test the width: if "00" advances 12 pixels and chW is 12, then 12 > 11
    // and the numbers are dropped.
    if (font && layout.readable && font->Advance("00") > u.chW - 1) return nullptr;
    return font;
}

namespace {

// A label outlined where its colour would not stand out from something under it.
void CollectLabel(std::vector<SpanOp>& out, GlyphFont& font, std::string_view text, Point anchor,
                  TextDirection dir, Rgb colour, const Rgb* under, int underCount) {
    // Stops at the first colour under the label that fails the contrast test. The outline is
    // pushed first so the text is blended over it.
    bool outline = false;
    for (int k = 0; k < underCount && !outline; ++k)
        outline = ContrastRatio(colour, under[k]) < kMinTextContrast;
    if (outline) PushOutline(out, font, text, anchor, dir, OutlineFor(colour));
    PushText(out, font, text, anchor, dir, colour);
}

}  // namespace

void CollectLabels(std::vector<SpanOp>& out, GlyphFont& label, const UnitLayout& u,
                   const engine::UnitChannelRecord& unit, const BarLooks& bars,
                   const std::function<void(bool difference, int slot)>& endPart) {
    // A rotated label's cell height is its width across the screen, used below as the thickness of
    // the area it covers.
    const int thickness = label.CellHeight();
    // The colours a label of slot i may lie on: its bar and the limit zones.
    auto underOf = [&](int i, const Rect& extent, std::array<Rgb, 5>& under) {
        // Writes at most five colours: the bar's two ends when the bar meets the label's area,
        // then each limit zone the area touches. Returns how many were written.
        int n = 0;
        const BarLook& bar = bars[static_cast<std::size_t>(i)];
        if (Meet(bar.rect, extent)) under[n++] = bar.ends[0], under[n++] = bar.ends[1];
        // Thresholds are looked up by the channel the slot shows, not by the slot index.
        const int c = unit.CHANNELORDER[i];
        const std::uint16_t high = unit.THRESHOLD_HIGH[c], low = unit.THRESHOLD_LOW[c];
        if (Meet(u.ZoneAbove(i, high), extent)) under[n++] = kZoneAbove;
        if (Meet(u.ZoneBetween(i, high, low), extent)) under[n++] = kZoneBetween;
        if (Meet(u.ZoneBelow(i, low), extent)) under[n++] = kZoneBelow;
        return n;
    };
    std::array<Rgb, 5> under{};
    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        if (!IsJudged(ModeOf(unit, c))) continue;
        const Number text = FormatInt(unit.readings[c]);
        const Point at = u.ReadingLabel(i);  // runs upward from here
        // An upward label covers its advance above at.y and its thickness to the right of at.x: at
        // (50, 200), advance 18 and thickness 12 give {50, 182, 62, 200}.
        const int n =
            underOf(i, {at.x, at.y - label.Advance(text.View()), at.x + thickness, at.y}, under);
        CollectLabel(out, label, text.View(), at, TextDirection::Up, kReadingText, under.data(), n);
        endPart(false, i);
    }
    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        if (!IsJudged(ModeOf(unit, c))) continue;
        // Computed in int, so a reading below its reference prints as negative: 100 against 130
        // gives -30.
        const int difference = int{unit.readings[c]} - int{unit.REFERENCE[c]};
        const Number text = FormatInt(difference);
        const Point at = u.DifferenceLabel(i);  // runs downward, glyph tops to its left
        // A downward label's glyph tops face left, so its area lies left of at.x and runs down
        // from at.y.
        const int n =
            underOf(i, {at.x - thickness, at.y, at.x, at.y + label.Advance(text.View())}, under);
        CollectLabel(out, label, text.View(), at, TextDirection::Down,
                     ColoursOf(ClassifyChannel(unit, c)).differenceText, under.data(), n);
        endPart(true, i);
    }
}

}  // namespace display
