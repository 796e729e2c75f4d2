#include "display/glyph_cache.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace display {
namespace {

constexpr int kFirstChar = 32;
constexpr std::size_t kMaxFonts = 64;

// The mask's coverage spread one pixel in all eight directions (a 3 x 3 maximum), on a mask one
// pixel larger on each side.
Mask Grown(const Mask& m) {
    Mask g;
    g.width = m.width + 2;
    g.height = m.height + 2;
    g.alpha.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const std::uint8_t a = m.alpha[static_cast<std::size_t>(y) * m.width + x];
            if (a == 0) continue;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) {
                    std::uint8_t& out =
                        g.alpha[static_cast<std::size_t>(y + dy) * g.width + (x + dx)];
                    out = std::max(out, a);
                }
        }
    return g;
}

// Where the upright box of a glyph lands for a pen position, by direction (see PushText).
Point GlyphCorner(const Glyph& glyph, int pen, Point anchor, TextDirection dir) {
    const int u0 = pen - glyph.originX, v0 = glyph.top;
    switch (dir) {
        case TextDirection::Up:
            return {anchor.x + v0, anchor.y - u0 - glyph.inkWidth};
        case TextDirection::Down:
            return {anchor.x - v0 - glyph.inkHeight, anchor.y + u0};
        case TextDirection::Right:
            break;
    }
    return {anchor.x + u0, anchor.y + v0};
}

struct FaceInfo {
    QStringList families;
    QFont::Weight weight;
    // Average character width per em that a requested width refers to; 0: ask the face. Arial's
    // own value (xAvgCharWidth 904 of 2048): its metric twin copies the advances but reports a
    // different average, and the drawing's widths were chosen against Arial.
    double averagePerEm;
};

FaceInfo Info(Face face) {
    if (face == Face::ArialBlack)
        return {
            {QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans")}, QFont::Black, 0};
    return {{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
            QFont::Normal,
            904.0 / 2048.0};
}

}  // namespace

GlyphFont::GlyphFont(const FontKey& key) {
    const FaceInfo info = Info(key.face);
    font_.setFamilies(info.families);
    font_.setWeight(info.weight);
    font_.setItalic(key.italic);
    font_.setStyleStrategy(QFont::PreferAntialias);
    // The requested height is the character cell (ascent + descent), not the em.
    font_.setPixelSize(100);
    const QFontMetricsF probe(font_);
    const double cellPerEm = std::max((probe.ascent() + probe.descent()) / 100.0, 0.5);
    const int px = std::max(1, static_cast<int>(std::lround(key.size.height / cellPerEm)));
    font_.setPixelSize(px);
    if (key.size.width > 0) {
        const double average = info.averagePerEm > 0 ? info.averagePerEm * px
                                                     : QFontMetricsF(font_).averageCharWidth();
        const long stretch = std::lround(100.0 * key.size.width / std::max(average, 0.1));
        font_.setStretch(static_cast<int>(std::clamp(stretch, 1L, 4000L)));
    }
    const QFontMetricsF metrics(font_);
    ascent_ = static_cast<int>(std::lround(metrics.ascent()));
    cellHeight_ = std::max(key.size.height,
                           static_cast<int>(std::ceil(metrics.ascent() + metrics.descent())));
}

const Glyph& GlyphFont::Get(char ch) {
    if (ch < kFirstChar || ch > '~') ch = '?';
    std::optional<Glyph>& slot = glyphs_[static_cast<std::size_t>(ch - kFirstChar)];
    if (slot) return *slot;

    const QString text(QChar::fromLatin1(ch));
    const QFontMetricsF metrics(font_);
    Glyph glyph;
    glyph.advance = static_cast<int>(std::lround(metrics.horizontalAdvance(text)));
    // Room for bearings and italic overhang on both sides; trimmed below.
    const int pad = cellHeight_ / 2 + 2;
    QImage image(glyph.advance + 2 * pad, cellHeight_, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font_);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(pad, ascent_), text);
    }
    // Keep only the inked box: most of a glyph's cell is empty.
    int first = image.width(), last = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0) {
                first = std::min(first, x), last = std::max(last, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    if (last >= first) {
        const int w = last - first + 1, h = bottom - top + 1;
        glyph.inkWidth = w;
        glyph.inkHeight = h;
        glyph.originX = pad - first;
        glyph.top = top;
        auto coverage = [&](int u, int v) {  // upright box: u along the text, v down
            return static_cast<std::uint8_t>(
                qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(top + v))[first + u]));
        };
        auto make = [](Mask& mask, int width, int height, auto&& at) {
            mask.width = width;
            mask.height = height;
            mask.alpha.resize(static_cast<std::size_t>(width) * height);
            for (int row = 0; row < height; ++row)
                for (int col = 0; col < width; ++col)
                    mask.alpha[static_cast<std::size_t>(row) * width + col] = at(row, col);
        };
        make(glyph.masks[0], w, h, [&](int row, int col) { return coverage(col, row); });
        // Up: the text's start is at the bottom, glyph tops to the left.
        make(glyph.masks[1], h, w, [&](int row, int col) { return coverage(w - 1 - row, col); });
        // Down: the text's start is at the top, glyph tops to the right.
        make(glyph.masks[2], h, w, [&](int row, int col) { return coverage(row, h - 1 - col); });
    }
    slot = std::move(glyph);
    return *slot;
}

int GlyphFont::CellHeight() const {
    return cellHeight_;
}

int GlyphFont::Advance(std::string_view text) {
    int advance = 0;
    for (char ch : text) advance += Get(ch).advance;
    return advance;
}

GlyphFont* GlyphCache::Font(const FontKey& key) {
    if (key.size.height <= 0) return nullptr;
    std::unique_ptr<GlyphFont>& font = fonts_[key];
    if (!font) font = std::make_unique<GlyphFont>(key);
    return font.get();
}

bool GlyphCache::Trim() {
    if (fonts_.size() <= kMaxFonts) return false;
    fonts_.clear();
    return true;
}

int PushText(std::vector<SpanOp>& ops, GlyphFont& font, std::string_view text, Point anchor,
             TextDirection dir, Rgb colour) {
    int pen = 0;
    for (char ch : text) {
        const Glyph& glyph = font.Get(ch);
        if (glyph.inkWidth > 0)  // where the upright box lands after rotating the text cell
            ops.push_back(MaskOp(glyph.masks[static_cast<int>(dir)],
                                 GlyphCorner(glyph, pen, anchor, dir), colour));
        pen += glyph.advance;
    }
    return pen;
}

void PushOutline(std::vector<SpanOp>& ops, GlyphFont& font, std::string_view text, Point anchor,
                 TextDirection dir, Rgb colour) {
    int pen = 0;
    for (char ch : text) {
        const Glyph& glyph = font.Get(ch);
        if (glyph.inkWidth > 0) {
            const Point at = GlyphCorner(glyph, pen, anchor, dir);
            if (!glyph.outlined) {
                for (std::size_t d = 0; d < glyph.masks.size(); ++d)
                    glyph.outlines[d] = Grown(glyph.masks[d]);
                glyph.outlined = true;
            }
            ops.push_back(
                MaskOp(glyph.outlines[static_cast<int>(dir)], {at.x - 1, at.y - 1}, colour));
        }
        pen += glyph.advance;
    }
}

Rect InkBox(GlyphFont& font, std::string_view text) {
    Rect box;
    int pen = 0;
    for (char ch : text) {
        const Glyph& glyph = font.Get(ch);
        if (glyph.inkWidth > 0) {
            const Point at = GlyphCorner(glyph, pen, {0, 0}, TextDirection::Right);
            box = Bounding(box, {at.x, at.y, at.x + glyph.inkWidth, at.y + glyph.inkHeight});
        }
        pen += glyph.advance;
    }
    return box;
}

int DrawText(const Canvas& canvas, GlyphFont& font, std::string_view text, Point anchor,
             TextDirection dir, Rgb colour) {
    std::vector<SpanOp> ops;
    const int advance = PushText(ops, font, text, anchor, dir, colour);
    for (const SpanOp& op : ops) ApplyOp(canvas, op, 0, canvas.height);
    return advance;
}

}  // namespace display
