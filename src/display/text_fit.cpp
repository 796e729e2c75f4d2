#include "display/text_fit.h"

#include <algorithm>
#include <cmath>

namespace display {
namespace {

constexpr int kProbeHeight = 48;  // large enough to measure, small enough to render quickly

bool FitsIn(const Rect& ink, int w, int h) {
    return !ink.Empty() && ink.right - ink.left <= w && ink.bottom - ink.top <= h;
}

// Digits share one advance in the faces used: texts that differ only in digits fit alike.
std::string ShapeOf(std::string_view text) {
    std::string shape(text);
    for (char& ch : shape)
        if (ch >= '1' && ch <= '9') ch = '0';
    return shape;
}

}  // namespace

FittedText TextFitter::At(std::string_view text, FontSize size, Point anchor) {
    FittedText out;
    out.font = glyphs_.Font({Face::Arial, size, false});
    if (!out.font) return out;
    out.size = size;
    out.anchor = anchor;
    const Rect ink = InkBox(*out.font, text);
    out.ink = {ink.left + anchor.x, ink.top + anchor.y, ink.right + anchor.x,
               ink.bottom + anchor.y};
    return out;
}

int TextFitter::HeightFor(std::string_view text, int w, int h, int maxHeight) {
    const std::string shape = ShapeOf(text);
    const auto key = std::make_tuple(shape, w, h, maxHeight);
    if (auto it = heights_.find(key); it != heights_.end()) return it->second;
    if (heights_.size() > 256) heights_.clear();  // window sizes come and go
    int height = 0;
    if (GlyphFont* probe = glyphs_.Font({Face::Arial, {kProbeHeight, 0}, false})) {
        const Rect ink = InkBox(*probe, shape);
        if (!ink.Empty()) {
            // Ink grows in proportion to the size; hinting may add a pixel, so step down after.
            const double scale = std::min(static_cast<double>(w) / (ink.right - ink.left),
                                          static_cast<double>(h) / (ink.bottom - ink.top));
            height = std::min(maxHeight, static_cast<int>(std::floor(kProbeHeight * scale)));
            while (height >= kMinHeight) {
                GlyphFont* font = glyphs_.Font({Face::Arial, {height, 0}, false});
                if (font && FitsIn(InkBox(*font, shape), w, h)) break;
                --height;
            }
        }
    }
    if (height < kMinHeight) height = 0;
    heights_[key] = height;
    return height;
}

FittedText TextFitter::Fit(std::string_view text, const Rect& box, int maxHeight, Align align) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0 || text.empty()) return {};
    for (int height = HeightFor(text, w, h, maxHeight); height >= kMinHeight; --height) {
        // The real digits' ink may differ from the shape's by a pixel: check the text itself.
        FittedText t = At(text, {height, 0}, {0, 0});
        if (!t.font || !FitsIn(t.ink, w, h)) continue;
        const int inkW = t.ink.right - t.ink.left, inkH = t.ink.bottom - t.ink.top;
        const int left = align == Align::Centre ? box.left + (w - inkW) / 2 : box.left;
        const int top = box.top + (h - inkH) / 2;
        return At(text, t.size, {left - t.ink.left, top - t.ink.top});
    }
    return {};
}

}  // namespace display
