#pragma once
// Draws one bar-graph frame into a QImage from a FrameData copy. The parts that change only
// with the layout (background, grid, frames, limit zones, hidden columns, hatched number boxes)
// are kept in a cached layer and copied in; bars, marks, labels, boxes, verdicts and the
// station overlay are drawn over it each frame with the raster primitives and pre-rendered
// glyphs, on exactly the pixels bar_geometry gives.
#include <QImage>
#include <QSize>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "display/bar_geometry.h"
#include "display/frame_data.h"
#include "display/glyph_cache.h"
#include "display/raster.h"

namespace display {

class BarPainter {
public:
    BarPainter();
    ~BarPainter();
    BarPainter(const BarPainter&) = delete;
    BarPainter& operator=(const BarPainter&) = delete;

    // The picture drawn in every verdict box (white pixels transparent); a null image: none.
    void SetLogo(const QImage& logo);
    bool HasLogo() const { return !logo_.isNull(); }

    // Draws the frame at width x height into target, which becomes (or stays) an RGB32 image of
    // that size; an empty size gives a null image.
    void Render(const FrameData& frame, int width, int height, QImage& target);
    // The same into any 32-bit RGB buffer of the client size, such as the window's backing store.
    void Render(const FrameData& frame, const Canvas& target);

private:
    void BuildStaticLayer(const FrameData& frame, const FrameLayout& layout);
    void DrawUnitStatic(const Canvas& canvas, const FrameData& frame, const FrameLayout& layout,
                        int row, int col);
    void CollectUnit(const FrameData& frame, const FrameLayout& layout, int row, int col);
    void CollectVerdict(const UnitLayout& unit, Verdict verdict);
    void CollectOverlay(const FrameLayout& layout);
    const QImage& ScaledLogo(int w, int h);

    GlyphCache glyphs_;
    QImage static_;                          // the cached layer
    std::unique_ptr<FrameData> staticFrom_;  // what it was built from
    std::vector<SpanOp> ops_;                // this frame's drawings, in order
    QImage logo_;
    std::map<std::pair<int, int>, QImage> logoScaled_;  // by size; white made transparent
    std::vector<Rgb> overlay_;  // "PASS" in green on white, ANDed into the frame
    QSize overlayFor_;          // the client size overlay_ was made for
    int overlayW_ = 0, overlayH_ = 0, overlayPad_ = 0;
    Rect overlayInk_;  // the letters' box inside overlay_
};

}  // namespace display
