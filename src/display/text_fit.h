#pragma once
// The largest size at which a text fits a box, from the glyphs' own inked boxes, so a word is
// never cut at the box's edge nor spills over a neighbour. Sizes found are kept by the text's
// shape (digits alike) and the box's size, so a reading that changes every frame costs a look-up.
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "display/bar_geometry.h"
#include "display/glyph_cache.h"

namespace display {

struct FittedText {
    GlyphFont* font = nullptr;  // nullptr: not even the smallest size fits
    FontSize size;
    Point anchor;  // top-left of the text cell, for PushText (TextDirection::Right)
    Rect ink;      // where the ink lands
};

// Horizontal place of the text inside its box.
enum class Align { Left, Centre };

class TextFitter {
public:
    explicit TextFitter(GlyphCache& glyphs) : glyphs_(glyphs) {}

    // The largest Arial size (cell height at most maxHeight) whose ink of `text` lies inside
    // `box`, placed by `align` and centred vertically. Sizes below kMinHeight do not count.
    FittedText Fit(std::string_view text, const Rect& box, int maxHeight, Align align);

    // `text` in `size` at `anchor`, with the ink it gives.
    FittedText At(std::string_view text, FontSize size, Point anchor);

    static constexpr int kMinHeight = 6;

private:
    int HeightFor(std::string_view text, int w, int h, int maxHeight);

    GlyphCache& glyphs_;
    std::map<std::tuple<std::string, int, int, int>, int> heights_;  // (shape, w, h, max)
};

}  // namespace display
