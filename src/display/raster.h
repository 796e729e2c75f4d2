#pragma once
// Pixel primitives of the bar graph on a 32-bit RGB buffer (the layout of QImage::Format_RGB32).
// Plain loops instead of QPainter calls: a frame has thousands of small rectangles and labels,
// and each must land on exactly the pixels the geometry gives. Everything clips to the canvas.
#include <cstdint>
#include <vector>

#include "display/bar_geometry.h"
#include "link/records.h"

namespace display {

using Rgb = std::uint32_t;  // 0xffRRGGBB

constexpr Rgb MakeRgb(int r, int g, int b) {
    return 0xff000000u | (static_cast<Rgb>(r & 0xff) << 16) | (static_cast<Rgb>(g & 0xff) << 8) |
           static_cast<Rgb>(b & 0xff);
}

// A configuration colour (red in the lowest byte) as a pixel.
constexpr Rgb FromColourValue(headlink::ColourValue v) {
    return MakeRgb(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
}

// The contrast ratio of two colours by their relative luminance, (L1 + 0.05) / (L2 + 0.05) with
// the lighter first: 1 for equal colours, 21 for black on white.
double ContrastRatio(Rgb a, Rgb b);

struct Canvas {
    Rgb* bits = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // pixels per row
    Rgb* Row(int y) const { return bits + static_cast<std::ptrdiff_t>(y) * stride; }
    Rgb At(int x, int y) const { return Row(y)[x]; }
};

void FillRect(const Canvas& canvas, const Rect& r, Rgb colour);
// Diagonal cross hatch: lines one pixel wide every 8 pixels in both diagonals, anchored to the
// canvas origin so adjacent boxes continue one pattern.
void FillHatch(const Canvas& canvas, const Rect& r, Rgb line, Rgb background);
// A rectangle outlined with a one-pixel pen on its outermost pixels, inside filled by `fill`
// (or, with hatch, by the hatch pattern on white).
void FrameRect(const Canvas& canvas, const Rect& r, Rgb pen, Rgb fill);
void FrameHatchedRect(const Canvas& canvas, const Rect& r, Rgb pen, Rgb hatch);
// A line from (x0, y) to (x1, y), x1 excluded; and the vertical counterpart.
void HorizontalLine(const Canvas& canvas, int y, int x0, int x1, Rgb colour);
void VerticalLine(const Canvas& canvas, int x, int y0, int y1, Rgb colour);

// Coverage (0..255) of a glyph as it lands on the screen, row-major.
struct Mask {
    std::vector<std::uint8_t> alpha;
    int width = 0, height = 0;
};

// One drawing of a frame, applied row band by row band (see ComposeRows).
struct SpanOp {
    enum Kind : std::uint8_t {
        Solid,               // first
        VerticalGradient,    // first at the top row toward second at the bottom edge
        HorizontalGradient,  // first at the left column toward second at the right edge
        Hatch,               // first (lines) on second
        Glyph,               // first through mask, whose top-left pixel is rect's corner
        CopyOpaque,          // pixels whose alpha is not 0
        And,                 // pixels ANDed into the frame
    };
    Rect rect;  // every pixel it may touch; clipped to the canvas when applied
    Kind kind = Solid;
    Rgb first = 0, second = 0;
    const Mask* mask = nullptr;
    // CopyOpaque / And: a picture whose top-left pixel is rect's top-left corner.
    const std::uint32_t* pixels = nullptr;
    int stride = 0;  // in pixels
};

// Solid, gradients and hatch.
SpanOp ColourOp(SpanOp::Kind kind, const Rect& r, Rgb first, Rgb second);
SpanOp FillOp(const Rect& r, Rgb colour);
// colour blended through mask with the mask's top-left pixel at `at`.
SpanOp MaskOp(const Mask& mask, Point at, Rgb colour);
SpanOp PictureOp(SpanOp::Kind kind, const std::uint32_t* pixels, int w, int h, int stride,
                 Point at);

// Applies op on rows [y0, y1) of the canvas.
void ApplyOp(const Canvas& canvas, const SpanOp& op, int y0, int y1);

// Copies `base` (same size as the canvas) into the canvas in bands of rows and applies every
// operation touching a band while it is in cache, in their order in `ops`. Thousands of small
// bars and rotated labels drawn one after another would walk the image column by column, one
// cache miss per row of each.
void ComposeRows(const Canvas& canvas, const Canvas& base, const std::vector<SpanOp>& ops);
// The same for the pixels of `area` only; the rest of the canvas is left as it is.
void ComposeRows(const Canvas& canvas, const Canvas& base, const std::vector<SpanOp>& ops,
                 const Rect& area);

}  // namespace display
