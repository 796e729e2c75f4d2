#pragma once
// The reading and difference labels over the bars and the channel numbers in the strip: which
// sizes are legible at all, and an outline under a label wherever its colour would not stand
// out from the bar or zone under it.
#include <array>
#include <functional>
#include <vector>

#include "display/bar_geometry.h"
#include "display/glyph_cache.h"
#include "display/raster.h"
#include "engine/unit_channel_record.h"

namespace display {

// Labels smaller than this cannot be read at any grid size: they are left out rather than drawn
// as specks (a 64-channel unit of an 8 x 8 grid would get 2-pixel labels).
inline constexpr int kMinLegibleLabel = 6;

// What a slot's bar shows, for the labels drawn over it: its rectangle and the colours at its
// two ends (the same for solid bars).
struct BarLook {
    Rect rect;
    Rgb ends[2] = {0, 0};
};
using BarLooks = std::array<BarLook, engine::kMaxChannels>;

// The labels' font, or nullptr when it would be too small to read.
GlyphFont* LegibleLabels(GlyphCache& glyphs, const FrameLayout& layout, const UnitLayout& u);
// The channel numbers' font; in the readable layouts beyond 2 x 2, nullptr where two digits do
// not fit their slot.
GlyphFont* LegibleNumbers(GlyphCache& glyphs, const FrameLayout& layout, const UnitLayout& u);

// The reading labels (running up) and then the difference labels (running down) of every
// judged slot; endPart(difference, slot) after each label.
void CollectLabels(std::vector<SpanOp>& out, GlyphFont& font, const UnitLayout& u,
                   const engine::UnitChannelRecord& unit, const BarLooks& bars,
                   const std::function<void(bool difference, int slot)>& endPart);

}  // namespace display
