#pragma once
// Draws one bar-graph frame into a QImage from a FrameData copy. The parts that change only
// with the layout (background, grid, frames, limit zones, hidden columns, hatched number boxes)
// are kept in a cached layer and copied in; bars, marks, labels, boxes, verdicts and the
// station overlay are drawn over it each frame with the raster primitives and pre-rendered
// glyphs, on exactly the pixels bar_geometry gives.
#include <QImage>
#include <QSize>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "display/bar_geometry.h"
#include "display/drawing_diff.h"
#include "display/frame_data.h"
#include "display/glyph_cache.h"
#include "display/raster.h"
#include "display/label_painter.h"
#include "display/verdict_box.h"

namespace display {

class BarPainter {
public:
    BarPainter();
    ~BarPainter();
    BarPainter(const BarPainter&) = delete;
    BarPainter& operator=(const BarPainter&) = delete;

    // The picture drawn in every verdict box (white pixels transparent); a null image: none.
    void SetLogo(const QImage& logo);
    bool HasLogo() const { return verdicts_.HasLogo(); }

    // Whether a failing unit's verdict box also tells why (worst channel or similarity). Off,
    // the boxes are drawn as the plain verdict; a masked-channel count shows either way.
    void SetReasonLine(bool on);
    // Device pixels per screen point of the pictures to come (1 unless drawn for a
    // high-density screen at full resolution).
    void SetPixelRatio(double ratio);
    bool ReasonLine() const { return verdicts_.ReasonLine(); }

    // Draws the frame at width x height into target, which becomes (or stays) an RGB32 image of
    // that size; an empty size gives a null image. With areas, only their pixels are drawn,
    // unless target had to be made anew.
    void Render(const FrameData& frame, int width, int height, QImage& target);
    void Render(const FrameData& frame, int width, int height, QImage& target,
                const std::vector<Rect>& areas);
    // The same into any 32-bit RGB buffer of the client size, such as the window's backing store.
    void Render(const FrameData& frame, const Canvas& target);
    void Render(const FrameData& frame, const Canvas& target, const std::vector<Rect>& areas);

    // Where a width x height picture of `next` differs from one of `shown`: the whole picture
    // when something station-wide changed, else the places where a changed unit's drawings
    // differ, on a grid of small tiles. Repainting just these areas over `shown` gives exactly
    // `next`.
    std::vector<Rect> Damage(const FrameData& shown, const FrameData& next, int width,
                             int height);

private:
    // One unit's drawings over the cached layer (bars, marks, labels, number boxes, similarity,
    // then its verdict box from verdictStart), kept while the unit and the frame's look stay.
    struct UnitDrawing {
        bool valid = false;
        engine::UnitChannelRecord unit;  // drawn from
        Verdict verdict = VERDICT_PASS;
        PartedOps drawing;
        std::size_t verdictStart = 0;
        Rect extent;  // every pixel its drawings may touch
    };
    // What every unit's drawings depend on besides the unit itself.
    struct DrawingLook {
        int width = 0, height = 0, rows = 0, cols = 0;
        bool judged = false;
        engine::DisplayOptions display;
        bool Same(const DrawingLook& o) const;
    };

    // Brings the cached layer and the kept drawings up to date for a frame of this size.
    FrameLayout Prepare(const FrameData& frame, int width, int height);
    void KeepDrawingsFor(const FrameData& frame, const FrameLayout& layout);
    const UnitDrawing& Drawing(const FrameData& frame, const FrameLayout& layout, int row,
                               int col);
    void BuildStaticLayer(const FrameData& frame, const FrameLayout& layout);
    void DrawUnitStatic(const Canvas& canvas, const FrameData& frame, const FrameLayout& layout,
                        int row, int col);
    void CollectUnit(const FrameData& frame, const FrameLayout& layout, int row, int col,
                     PartedOps& drawing);
    void CollectOverlay(const FrameLayout& layout, std::vector<SpanOp>& out);
    static void CollectFocus(const FrameLayout& layout, const FrameData& frame,
                             std::vector<SpanOp>& out);

    GlyphCache glyphs_;
    VerdictBoxes verdicts_{glyphs_};
    double pixelRatio_ = 1.0;
    QImage static_;                          // the cached layer
    std::unique_ptr<FrameData> staticFrom_;  // what it was built from
    std::array<std::array<UnitDrawing, engine::kMaxGridRows>, engine::kMaxGridCols> drawings_;
    std::optional<DrawingLook> drawingsLook_;  // what drawings_ were made for
    std::vector<SpanOp> ops_;                  // one area's drawings, in order
    PartedOps before_;                         // a unit's drawing as shown, while diffing
    std::vector<Rgb> overlay_;  // "PASS" in green, outlined in black, on white: ANDed in
    QSize overlayFor_;          // the client size overlay_ was made for
    int overlayW_ = 0, overlayH_ = 0, overlayPad_ = 0, overlayPadTop_ = 0;
    Rect overlayInk_;  // the letters' box inside overlay_
};

}  // namespace display
