#pragma once
// Pre-rendered glyph coverage for the bar graph's fonts. Each character is rendered once per
// font with QPainter; labels are then composed from these masks in any of the three
// directions, which costs a few pixel writes per digit instead of a rotated text layout.
#include <QFont>
#include <array>
#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "display/bar_geometry.h"
#include "display/raster.h"

namespace display {

enum class Face { Arial, ArialBlack };

struct FontKey {
    Face face = Face::Arial;
    FontSize size;  // cell height and average character width (0: natural)
    bool italic = false;
    auto operator<=>(const FontKey& o) const {
        return std::tie(face, size.height, size.width, italic) <=>
               std::tie(o.face, o.size.height, o.size.width, o.italic);
    }
    bool operator==(const FontKey&) const = default;
};

// Right: ordinary text; Up: escapement 900 (text runs upward, glyph tops to the left);
// Down: escapement 2700 (text runs downward, glyph tops to the right).
enum class TextDirection { Right, Up, Down };

struct Glyph {
    // The inked box as it lands on the screen, by TextDirection: rotating once here keeps every
    // label a row-by-row blend.
    std::array<Mask, 3> masks;
    // The same grown by one pixel on every side (one pixel larger each way, placed one pixel up
    // and left): an outline drawn under the text lifts it off any background. Made on first
    // use (OutlineOf): most glyphs never need one.
    mutable std::array<Mask, 3> outlines;
    mutable bool outlined = false;
    int inkWidth = 0, inkHeight = 0;  // of the upright box
    int originX = 0;                  // pen position from the upright box's left edge
    int top = 0;                      // row of the text cell where the upright box starts
    int advance = 0;                  // whole pixels, as the platform's text output advances
};

class GlyphFont {
public:
    explicit GlyphFont(const FontKey& key);
    // Printable ASCII; anything else draws as '?'.
    const Glyph& Get(char ch);
    // Height of the text cell the masks are placed in.
    int CellHeight() const;
    // Sum of the advances of text.
    int Advance(std::string_view text);

private:
    QFont font_;
    int cellHeight_ = 0;
    int ascent_ = 0;
    std::array<std::optional<Glyph>, 95> glyphs_;
};

class GlyphCache {
public:
    // nullptr for a font of no height (such a label is not drawn).
    GlyphFont* Font(const FontKey& key);
    // Drops every font once many sizes have piled up (window resizes); call between frames only,
    // as it invalidates the pointers Font returned (and every mask they gave). True when it did.
    bool Trim();

private:
    std::map<FontKey, std::unique_ptr<GlyphFont>> fonts_;
};

// Text with its cell's top-left corner (before rotation) at anchor, one glyph operation per
// character appended to ops; returns the advance. The operations point into the font's glyphs.
int PushText(std::vector<SpanOp>& ops, GlyphFont& font, std::string_view text, Point anchor,
             TextDirection dir, Rgb colour);
// The one-pixel outline of the same text in `colour`, to be pushed before the text itself.
void PushOutline(std::vector<SpanOp>& ops, GlyphFont& font, std::string_view text, Point anchor,
                 TextDirection dir, Rgb colour);
// The inked box of text drawn rightwards with its cell's top-left corner at (0, 0); empty when
// nothing is inked.
Rect InkBox(GlyphFont& font, std::string_view text);
// The same drawn at once.
int DrawText(const Canvas& canvas, GlyphFont& font, std::string_view text, Point anchor,
             TextDirection dir, Rgb colour);

}  // namespace display
