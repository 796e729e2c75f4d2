/*
 * Draws into 32-bit canvases through one operation type, SpanOp, which covers solid fills,
 * gradients, hatching, glyph-mask blends, opaque picture copies and bitwise AND. Builders such as
 * FillOp, MaskOp and PictureOp create the operations, and ApplyClipped does the pixel work on the
 * part inside the canvas, within a given row range. The one-shot helpers (FillRect, FrameRect and
 * the lines) apply one operation over the whole height. ComposeRows instead restarts each 32-row
 * band from a base canvas and replays an operation list in list order. Glyph and picture
 * operations hold pointers, so their masks and pixels must outlive the operation.
 */
#include "display/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace display {

namespace {

// Relative luminance of an sRGB pixel, its three channels linearised once through a table.
double Luminance(Rgb c) {
    // Built once, on the first call, by the sRGB transfer curve; later calls only index it by
    // channel byte.
    static const auto linear = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double s = v / 255.0;
            t[v] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return 0.2126 * linear[(c >> 16) & 0xff] + 0.7152 * linear[(c >> 8) & 0xff] +
           0.0722 * linear[c & 0xff];
}

}  // namespace

double ContrastRatio(Rgb a, Rgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    // Ranges from 1 for equal luminances to 21 for white against black: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
namespace {

// The part of r inside the canvas.
Rect Clip(const Canvas& canvas, const Rect& r) {
    // Can come out empty (right <= left or bottom <= top), which ApplyClipped and ComposeRows
    // check before drawing.
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, canvas.width),
            std::min(r.bottom, canvas.height)};
}

int Channel(Rgb c, int shift) {
    return static_cast<int>((c >> shift) & 0xff);
}

// a + (b - a) * num / den per channel.
Rgb Mix(Rgb a, Rgb b, int num, int den) {
    auto mix = [&](int shift) {
        const int ca = Channel(a, shift);
        // Integer division truncates toward zero: 200 toward 0 at num 1 and den 3 gives 200 +
        // (-200) / 3 = 134.
        return ca + (Channel(b, shift) - ca) * num / den;
    };
    return MakeRgb(mix(16), mix(8), mix(0));
}

// colour over dst at coverage a (0..255), red and blue in one multiply; exact rounding of /255,
// so coverage 0 keeps dst and 255 gives colour without a branch.
inline Rgb Blend(Rgb dst, Rgb colour, unsigned a) {
    const unsigned ia = 255 - a;
    // Red and blue sit 16 bits apart, so one multiply serves both: 255 * 255 = 65025 never carries
    // into the next channel. Adding 0x80 and then computing (x + (x >> 8)) >> 8 divides by 255
    // rounded to nearest. Alpha is forced to 255.
    unsigned rb = (colour & 0xff00ffu) * a + (dst & 0xff00ffu) * ia + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    unsigned g = (colour & 0xff00u) * a + (dst & 0xff00u) * ia + 0x8000u;
    g = ((g + ((g >> 8) & 0xff00u)) >> 8) & 0xff00u;
    return 0xff000000u | rb | g;
}

// Blends colour through alpha[0..width) over row[0..width): four pixels at a time where SSE2 is
// there (every x86-64), the rest one by one. Labels are most of a frame's blending.
void BlendRow(Rgb* row, const std::uint8_t* alpha, int width, Rgb colour) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Widens the colour's four bytes to 16-bit lanes, repeated for two pixels, matching the lo and
    // hi halves below.
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    auto blend = [&](__m128i d16, __m128i a16) {
        // Each lane holds c*a + d*(255 - a) + 128, at most 65153, and adding t >> 8 stays below
        // 65536. The unsigned shifts therefore give the same rounded division as Blend.
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(c16, a16),
                                  _mm_mullo_epi16(d16, _mm_sub_epi16(full, a16)));
        t = _mm_add_epi16(t, half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);  // exact /255
    };
    for (; x + 4 <= width; x += 4) {
        std::uint32_t a4;
        // Reads four coverage bytes unaligned. The two unpacks repeat each byte four times, once
        // per channel of its pixel.
        std::memcpy(&a4, alpha + x, 4);
        __m128i a = _mm_cvtsi32_si128(static_cast<int>(a4));
        a = _mm_unpacklo_epi8(a, a);
        a = _mm_unpacklo_epi16(a, a);  // each coverage for its pixel's four channels
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = blend(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(a, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(a, zero));
        // Every lane is at most 255 here, so the saturating pack is exact.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // Handles the last width % 4 pixels, or every pixel without SSE2, with the same rounding as
    // the vector path.
    for (; x < width; ++x) row[x] = Blend(row[x], colour, alpha[x]);
}

// row[0..width) = colour. Bars are a few pixels wide and hundreds of rows tall: four pixels per
// store, the last four overlapping the previous ones instead of a loop over the rest.
void FillRow(Rgb* row, int width, Rgb colour) {
#if defined(__SSE2__)
    if (width >= 4) {
        const __m128i c4 = _mm_set1_epi32(static_cast<int>(colour));
        // Stores while a full store still ends before width. For width 6 that is one store at 0,
        // then the final store at 2 covers pixels 2 to 5. For width 4 the loop never runs and the
        // final store covers everything.
        for (int x = 0; x + 4 < width; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), c4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + width - 4), c4);
        return;
    }
#endif
    for (int x = 0; x < width; ++x) row[x] = colour;
}

bool HatchLine(int x, int y) {
    // Two diagonal families every 8 pixels make a crosshatch. The & 7 wraps negative x - y
    // correctly in two's complement.
    return ((x + y) & 7) == 0 || ((x - y) & 7) == 0;
}

void Outline(const Canvas& canvas, const Rect& r, Rgb pen) {
    // The rectangle is exclusive, so the bottom and right lines go at bottom - 1 and right - 1,
    // inside r.
    HorizontalLine(canvas, r.top, r.left, r.right, pen);
    HorizontalLine(canvas, r.bottom - 1, r.left, r.right, pen);
    VerticalLine(canvas, r.left, r.top, r.bottom, pen);
    VerticalLine(canvas, r.right - 1, r.top, r.bottom, pen);
}

// Applies op on rows [y0, y1) within c, the part of op.rect inside the canvas. One switch per
// call, not per row: most operations are a few pixels wide.
void ApplyClipped(const Canvas& canvas, const SpanOp& op, const Rect& c, int y0, int y1) {
    // Narrows the clipped rectangle to the requested rows. Nothing is drawn when that leaves no
    // area.
    const int top = std::max(c.top, y0), bottom = std::min(c.bottom, y1);
    if (c.right <= c.left || bottom <= top) return;
    const Rect& r = op.rect;
    switch (op.kind) {
        case SpanOp::Solid: {
            const int width = c.right - c.left;
            // The canvas stride counts pixels, so the row pointer advances by whole rows.
            Rgb* row = canvas.Row(top) + c.left;
            for (int y = top; y < bottom; ++y, row += canvas.stride) FillRow(row, width, op.first);
            break;
        }
        case SpanOp::VerticalGradient:
            for (int y = top; y < bottom; ++y)
                std::fill(canvas.Row(y) + c.left, canvas.Row(y) + c.right,
                          Mix(op.first, op.second, y - r.top, r.bottom - r.top));
            break;
        case SpanOp::HorizontalGradient: {
            // Every row has the same colours: work them out once into the first row.
            Rgb* first = canvas.Row(top);
            for (int x = c.left; x < c.right; ++x)
                first[x] = Mix(op.first, op.second, x - r.left, r.right - r.left);
            for (int y = top + 1; y < bottom; ++y)
                std::copy(first + c.left, first + c.right, canvas.Row(y) + c.left);
            break;
        }
        case SpanOp::Hatch:
            // Writes both colours, so a hatch covers everything under it.
            for (int y = top; y < bottom; ++y)
                for (int x = c.left; x < c.right; ++x)
                    canvas.Row(y)[x] = HatchLine(x, y) ? op.first : op.second;
            break;
        case SpanOp::Glyph: {
            const Rgb colour = op.first;
            const int width = c.right - c.left;
            for (int y = top; y < bottom; ++y) {
                // Skips the mask rows above the band and the columns cut off on the left, so a
                // glyph clipped at the canvas edge starts mid-row.
                const std::uint8_t* alpha = op.mask->alpha.data() +
                                            static_cast<long>(y - r.top) * op.mask->width +
                                            (c.left - r.left);
                BlendRow(canvas.Row(y) + c.left, alpha, width, colour);
            }
            break;
        }
        case SpanOp::CopyOpaque:
            for (int y = top; y < bottom; ++y) {
                const std::uint32_t* src = op.pixels + static_cast<long>(y - r.top) * op.stride;
                Rgb* row = canvas.Row(y);
                // Copies only pixels whose top byte is nonzero, and writes them fully opaque.
                // Pixels with top byte zero leave the canvas as it was.
                for (int x = c.left; x < c.right; ++x)
                    if ((src[x - r.left] >> 24) != 0) row[x] = src[x - r.left] | 0xff000000u;
            }
            break;
        case SpanOp::And:
            for (int y = top; y < bottom; ++y) {
                const std::uint32_t* src = op.pixels + static_cast<long>(y - r.top) * op.stride;
                Rgb* row = canvas.Row(y);
                // ANDs all 32 bits, the top byte included.
                for (int x = c.left; x < c.right; ++x) row[x] &= src[x - r.left];
            }
            break;
    }
}

}  // namespace

void FillRect(const Canvas& canvas, const Rect& r, Rgb colour) {
    ApplyOp(canvas, FillOp(r, colour), 0, canvas.height);
}

void FillHatch(const Canvas& canvas, const Rect& r, Rgb line, Rgb background) {
    ApplyOp(canvas, ColourOp(SpanOp::Hatch, r, line, background), 0, canvas.height);
}

void FrameRect(const Canvas& canvas, const Rect& r, Rgb pen, Rgb fill) {
    if (r.Empty()) return;
    // The interior is inset one pixel on every side, then the pen draws the one-pixel border.
    FillRect(canvas, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, fill);
    Outline(canvas, r, pen);
}

void FrameHatchedRect(const Canvas& canvas, const Rect& r, Rgb pen, Rgb hatch) {
    if (r.Empty()) return;
    FillHatch(canvas, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, hatch,
              MakeRgb(255, 255, 255));
    Outline(canvas, r, pen);
}

void HorizontalLine(const Canvas& canvas, int y, int x0, int x1, Rgb colour) {
    FillRect(canvas, {x0, y, x1, y + 1}, colour);
}

void VerticalLine(const Canvas& canvas, int x, int y0, int y1, Rgb colour) {
    FillRect(canvas, {x, y0, x + 1, y1}, colour);
}

SpanOp ColourOp(SpanOp::Kind kind, const Rect& r, Rgb first, Rgb second) {
    SpanOp op;
    op.rect = r;
    op.kind = kind;
    op.first = first;
    op.second = second;
    return op;
}

SpanOp FillOp(const Rect& r, Rgb colour) {
    return ColourOp(SpanOp::Solid, r, colour, 0);
}

SpanOp MaskOp(const Mask& mask, Point at, Rgb colour) {
    SpanOp op =
        ColourOp(SpanOp::Glyph, {at.x, at.y, at.x + mask.width, at.y + mask.height}, colour, 0);
    // Stores only the mask's address, so the mask must stay alive until the operation is applied.
    op.mask = &mask;
    return op;
}

SpanOp PictureOp(SpanOp::Kind kind, const std::uint32_t* pixels, int w, int h, int stride,
                 Point at) {
    SpanOp op = ColourOp(kind, {at.x, at.y, at.x + w, at.y + h}, 0, 0);
    // The picture stays with its owner. Its stride counts 32-bit pixels.
    op.pixels = pixels;
    op.stride = stride;
    return op;
}

void ApplyOp(const Canvas& canvas, const SpanOp& op, int y0, int y1) {
    ApplyClipped(canvas, op, Clip(canvas, op.rect), y0, y1);
}

void ComposeRows(const Canvas& canvas, const Canvas& base, const std::vector<SpanOp>& ops) {
    ComposeRows(canvas, base, ops, {0, 0, canvas.width, canvas.height});
}

void ComposeRows(const Canvas& canvas, const Canvas& base, const std::vector<SpanOp>& ops,
                 const Rect& area) {
    const Rect a = Clip(canvas, area);
    if (a.Empty()) return;
    // 32 rows of a 1920-pixel frame are 240 KiB: they stay in cache while their ops run.
    constexpr int kBand = 32;
    // Rounds up: an area 70 rows tall makes 3 bands of 32, 32 and 6 rows.
    const int bands = (a.bottom - a.top + kBand - 1) / kBand;
    auto bandOf = [&](int y) { return (y - a.top) / kBand; };
    std::vector<Rect> clipped(ops.size());
    // The operations touching each band, in their order: a counting sort by band.
    std::vector<int> first(static_cast<std::size_t>(bands) + 1, 0);
    // First pass: counts, in first[band + 1], every band each clipped operation crosses. An
    // operation over rows 20 to 40 of the area counts in bands 0 and 1.
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Rect c = clipped[i] = Intersect(a, ops[i].rect);
        if (c.Empty()) continue;
        for (int band = bandOf(c.top); band <= bandOf(c.bottom - 1); ++band) ++first[band + 1];
    }
    for (int band = 0; band < bands; ++band) first[band + 1] += first[band];
    std::vector<int> entries(static_cast<std::size_t>(first[bands]));
    // Each band's write cursor starts at its prefix-sum offset. Filling in operation order keeps
    // later operations drawing over earlier ones within every band.
    std::vector<int> next(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Rect& c = clipped[i];
        if (c.Empty()) continue;
        for (int band = bandOf(c.top); band <= bandOf(c.bottom - 1); ++band)
            entries[next[band]++] = static_cast<int>(i);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(a.right - a.left) * sizeof(Rgb);
    for (int band = 0; band < bands; ++band) {
        const int y0 = a.top + band * kBand, y1 = std::min(y0 + kBand, a.bottom);
        // Each band starts again from the base image, so the operations compose on base rather
        // than on the previous frame.
        for (int y = y0; y < y1; ++y)
            std::memcpy(canvas.Row(y) + a.left, base.Row(y) + a.left, rowBytes);
        // Reuses the rectangle clipped once above, limited to this band's rows.
        for (int e = first[band]; e < first[band + 1]; ++e)
            ApplyClipped(canvas, ops[entries[e]], clipped[entries[e]], y0, y1);
    }
}

}  // namespace display
