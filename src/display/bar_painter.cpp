/*
 * Paints bar-graph frames into a QImage or Canvas from a FrameData, with two caches. The static
 * layer caches what changes only with size, grid, limits, order, modes, view range and set-up: the
 * grid, frames, zones, hidden columns and unjudged number boxes. Per unit, a PartedOps drawing of
 * SpanOps caches the bars, marks, labels, judged number boxes, similarity and verdict box, keyed
 * by the unit record and its verdict. Prepare must run before any drawing is taken, because it
 * invalidates stale drawings and rebuilds the static layer. Render then filters every drawing's
 * ops by each area and composes them over the cached layer. Damage compares a shown and a next
 * frame and returns only the areas whose drawings differ.
 */
#include "display/bar_painter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "display/bar_colours.h"
#include "display/startup_look.h"

namespace display {
namespace {

using engine::UnitChannelRecord;
using namespace colours;

constexpr Rgb kFocusFrame = MakeRgb(0, 90, 200);
constexpr int kFocusWidth = 3;

// The stride is bytesPerLine / 4 pixels. This wraps only Format_RGB32 images: the target is forced
// to that format, and static_ is built in it.
Canvas CanvasOf(QImage& image) {
    return {reinterpret_cast<Rgb*>(image.bits()), image.width(), image.height(),
            static_cast<int>(image.bytesPerLine() / 4)};
}

// Limits, order, modes and range: what the cached layer depends on besides size and grid.
bool SameStaticUnit(const UnitChannelRecord& a, const UnitChannelRecord& b) {
    // Only the fields the cached layer draws from are compared. A new reading or latch leaves the
    // layer as it is.
    return a.channelCount == b.channelCount && a.CHANNELORDER == b.CHANNELORDER &&
           a.MASK == b.MASK && a.THRESHOLD_HIGH == b.THRESHOLD_HIGH &&
           a.THRESHOLD_LOW == b.THRESHOLD_LOW && a.VIEWDATARANGE_MIN == b.VIEWDATARANGE_MIN &&
           a.VIEWDATARANGE_MAX == b.VIEWDATARANGE_MAX && a.setupPending == b.setupPending;
}

bool SameStaticLayer(const FrameData& a, const FrameData& b) {
    if (a.rows != b.rows || a.cols != b.cols || a.display.showVerdict != b.display.showVerdict)
        return false;
    // Records are indexed [col][row], as everywhere in this file.
    for (int col = 0; col < a.cols; ++col)
        for (int row = 0; row < a.rows; ++row)
            if (!SameStaticUnit(a.records[col][row], b.records[col][row])) return false;
    return true;
}

// The smallest rectangle holding every pixel that is not white.
Rect InkBox(const Canvas& canvas) {
    // The box starts inverted, with left at the width and right at 0, so the first inked pixel
    // sets it. With no ink it stays empty and becomes Rect{}.
    Rect box{canvas.width, canvas.height, 0, 0};
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (canvas.At(x, y) != kWhite)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box.Empty() ? Rect{} : box;
}

// Black around every inked (not white) pixel, `width` pixels wide: ANDed into the frame, the
// station's green "PASS" then stands out from the green verdict boxes and white alike.
void OutlineInk(const Canvas& canvas, int width) {
    const int w = canvas.width, h = canvas.height;
    // Ink is snapshotted before any outline is drawn. Otherwise black pixels just written would
    // count as ink and the outline would keep growing across the row.
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink[static_cast<std::size_t>(y) * w + x] = canvas.At(x, y) != kWhite;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (ink[static_cast<std::size_t>(y) * w + x]) continue;
            bool near = false;
            for (int dy = -width; dy <= width && !near; ++dy)
                for (int dx = -width; dx <= width && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // The neighbourhood is a disc of radius `width`, not a square, so corners are
                    // rounded.
                    near = dx * dx + dy * dy <= width * width && nx >= 0 && ny >= 0 && nx < w &&
                           ny < h && ink[static_cast<std::size_t>(ny) * w + nx];
                }
            if (near) canvas.Row(y)[x] = kBlack;
        }
}

// The parts of a unit's drawing, in the order they are drawn (see PartedOps).
enum class Part : std::uint16_t { Bar, Mark, Reading, Difference, NumberBox, Similarity, Verdict };

std::uint16_t PartNumber(Part part, int slot) {
    // A slot is below 64, so every (part, slot) pair gets its own number, e.g. Mark slot 5 is 261.
    return static_cast<std::uint16_t>(static_cast<int>(part) * 256 + slot);  // slot < 64
}

// The station's "PASS" waits until every unit has been judged on fresh readings.
bool ShowsOverlay(const FrameLayout& layout, const FrameData& frame) {
    // Besides a clean judged frame, the overlay needs at least two columns and one row.
    return frame.judged && frame.failCount == 0 && frame.waiting == 0 && layout.cols > 1 &&
           layout.rows > 0;
}

UnitLayout LayoutOf(const FrameLayout& layout, const UnitChannelRecord& unit, int row, int col) {
    return UnitLayout::Make(layout, row, col, unit.channelCount, unit.VIEWDATARANGE_MIN,
                            unit.VIEWDATARANGE_MAX);
}

}  // namespace

BarPainter::BarPainter() = default;
BarPainter::~BarPainter() = default;

bool BarPainter::DrawingLook::Same(const DrawingLook& o) const {
    return width == o.width && height == o.height && rows == o.rows && cols == o.cols &&
           judged == o.judged && SameLook(display, o.display);
}

void BarPainter::SetReasonLine(bool on) {
    // An unchanged setting returns early, so the cached drawings survive.
    if (verdicts_.ReasonLine() == on) return;
    verdicts_.SetReasonLine(on);
    drawingsLook_.reset();  // the verdict boxes draw it
}

void BarPainter::SetPixelRatio(double ratio) {
    if (ratio == pixelRatio_) return;
    pixelRatio_ = ratio;
    drawingsLook_.reset();
    // The ratio sets verdictShare, which moves the strip and verdict frames drawn in the cached
    // layer.
    staticFrom_.reset();  // the boxes' heights follow it
}

void BarPainter::SetLogo(const QImage& logo) {
    verdicts_.SetLogo(logo);
    drawingsLook_.reset();  // the verdict boxes draw it
}

void BarPainter::Render(const FrameData& frame, int width, int height, QImage& target) {
    Render(frame, width, height, target, {{0, 0, width, height}});
}

void BarPainter::Render(const FrameData& frame, int width, int height, QImage& target,
                        const std::vector<Rect>& areas) {
    // A size of zero leaves a null image.
    if (width <= 0 || height <= 0) {
        target = QImage();
        return;
    }
    // A new image holds no earlier frame, so the whole of it is painted and the requested areas
    // are ignored.
    if (target.width() != width || target.height() != height ||
        target.format() != QImage::Format_RGB32) {
        target = QImage(width, height, QImage::Format_RGB32);
        Render(frame, CanvasOf(target));  // nothing of an earlier frame to keep
        return;
    }
    Render(frame, CanvasOf(target), areas);
}

void BarPainter::Render(const FrameData& frame, const Canvas& target) {
    Render(frame, target, {{0, 0, target.width, target.height}});
}

void BarPainter::Render(const FrameData& frame, const Canvas& target,
                        const std::vector<Rect>& areas) {
    if (target.width <= 0 || target.height <= 0 || areas.empty()) return;
    // Prepare comes first: it may invalidate drawings and rebuild static_, which ComposeRows reads
    // as the base.
    const FrameLayout layout = Prepare(frame, target.width, target.height);
    // Per area, only the drawings that reach into it, in the repaint's order: every unit's bars
    // and labels, then every verdict box, then the station overlay.
    std::vector<const UnitDrawing*> units, reaching;
    // Drawings are fetched once for all areas; fetching one may rebuild it for the current frame.
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col)
            units.push_back(&Drawing(frame, layout, row, col));
    for (const Rect& area : areas) {
        ops_.clear();
        reaching.clear();
        for (const UnitDrawing* d : units)
            if (Meet(d->extent, area)) reaching.push_back(d);
        auto take = [&](const SpanOp* first, const SpanOp* last) {
            for (; first != last; ++first)
                if (Meet(first->rect, area)) ops_.push_back(*first);
        };
        // Two passes: first every unit's ops before verdictStart, then every unit's verdict ops.
        // Every verdict box thus lies over all bars and labels, as in a full repaint.
        for (const UnitDrawing* d : reaching)
            take(d->drawing.ops.data(), d->drawing.ops.data() + d->verdictStart);
        for (const UnitDrawing* d : reaching)
            take(d->drawing.ops.data() + d->verdictStart,
                 d->drawing.ops.data() + d->drawing.ops.size());
        // The focus frame comes after the verdict boxes, and the overlay comes last, over
        // everything.
        CollectFocus(layout, frame, ops_);
        if (ShowsOverlay(layout, frame)) CollectOverlay(layout, ops_);
        ComposeRows(target, CanvasOf(static_), ops_, area);
    }
}

FrameLayout BarPainter::Prepare(const FrameData& frame, int width, int height) {
    const FrameLayout layout =
        FrameLayout::Make(width, height, frame.rows, frame.cols, frame.display.showVerdict != 0,
                          pixelRatio_);
    // Drawings are checked before the static layer, whose rebuild does not touch them.
    KeepDrawingsFor(frame, layout);
    // The layer is rebuilt when none exists, when the size changed, or when any unit's static
    // fields differ from the frame it was built from.
    if (!staticFrom_ || static_.size() != QSize(width, height) ||
        !SameStaticLayer(*staticFrom_, frame))
        BuildStaticLayer(frame, layout);
    return layout;
}

void BarPainter::KeepDrawingsFor(const FrameData& frame, const FrameLayout& layout) {
    // Drawings point into the glyph masks and scaled logos: dropping those drops them too.
    bool keep = !glyphs_.Trim();
    if (verdicts_.TrimLogos()) keep = false;
    const DrawingLook look{layout.right, layout.bottom, frame.rows, frame.cols, frame.judged,
                           frame.display};
    if (!keep || !drawingsLook_ || !drawingsLook_->Same(look)) {
        // Drawings are marked invalid rather than erased; each one is rebuilt when Drawing next
        // asks for it.
        for (auto& column : drawings_)
            for (UnitDrawing& d : column) d.valid = false;
        drawingsLook_ = look;
    }
}

const BarPainter::UnitDrawing& BarPainter::Drawing(const FrameData& frame,
                                                   const FrameLayout& layout, int row, int col) {
    UnitDrawing& d = drawings_[col][row];
    const UnitChannelRecord& unit = frame.Unit(row, col);
    const Verdict verdict = frame.UnitVerdict(row, col);
    // A valid drawing is reused only when the verdict is the same and SameUnit holds for the
    // stored record.
    if (d.valid && d.verdict == verdict && SameUnit(d.unit, unit)) return d;
    d.unit = unit;
    d.verdict = verdict;
    d.drawing.Clear();
    CollectUnit(frame, layout, row, col, d.drawing);
    // verdictStart splits the ops so Render can draw all verdict boxes in a second pass. In an
    // unjudged frame it equals the op count, and that pass is empty.
    d.verdictStart = d.drawing.ops.size();
    if (frame.judged) {
        verdicts_.Collect(LayoutOf(layout, unit, row, col), layout.readable, verdict, unit,
                          d.drawing.ops);
        d.drawing.EndPart(PartNumber(Part::Verdict, 0));
    }
    d.extent = {};
    // Bounding skips empty rectangles, so the extent covers only pixels the ops draw.
    for (const SpanOp& op : d.drawing.ops) d.extent = Bounding(d.extent, op.rect);
    d.valid = true;
    return d;
}

std::vector<Rect> BarPainter::Damage(const FrameData& shown, const FrameData& next, int width,
                                     int height) {
    if (width <= 0 || height <= 0) return {};
    const Rect all{0, 0, width, height};
    const FrameLayout layout = Prepare(next, width, height);
    // The overlay's place depends on the size only, so only its coming or going matters.
    if (shown.rows != next.rows || shown.cols != next.cols || shown.judged != next.judged ||
        !SameLook(shown.display, next.display) || !SameStaticLayer(shown, next) ||
        shown.focusRow != next.focusRow || shown.focusCol != next.focusCol ||
        ShowsOverlay(layout, shown) != ShowsOverlay(layout, next))
        return {all};
    // Elsewhere both frames have the same cached layer under the same unchanged drawings. The
    // shown unit's drawing is usually still kept from its paint; the next one's stays kept for
    // the paint to come.
    DamageTiles tiles(width, height);
    std::vector<Rect> changed;
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) {
            // Units whose record and verdict match in both frames cannot differ and are skipped.
            if (shown.UnitVerdict(row, col) == next.UnitVerdict(row, col) &&
                SameUnit(shown.Unit(row, col), next.Unit(row, col)))
                continue;
            // The copy is needed: both calls fill the same drawings_[col][row] entry, and the next
            // frame's call would otherwise overwrite the shown drawing before the comparison.
            before_ = Drawing(shown, layout, row, col).drawing;
            changed.clear();
            AddChangedAreas(before_, Drawing(next, layout, row, col).drawing, changed);
            for (const Rect& r : changed) tiles.Add(r);
        }
    return tiles.Rects();
}

void BarPainter::BuildStaticLayer(const FrameData& frame, const FrameLayout& layout) {
    static_ = QImage(layout.right, layout.bottom, QImage::Format_RGB32);
    const Canvas canvas = CanvasOf(static_);
    // A grid of no rows and no columns is shown as plain grey.
    FillRect(canvas, {0, 0, layout.right, layout.bottom},
             layout.rows == 0 && layout.cols == 0 ? kEmptyBackground : kWhite);
    for (int y : layout.HorizontalLines()) HorizontalLine(canvas, y, 0, layout.right, kGridPen);
    for (int x : layout.VerticalLines()) VerticalLine(canvas, x, 0, layout.bottom, kGridPen);
    // Each pass covers every unit before the next begins: cell frames first, then slot frames,
    // then zones and hidden columns, so later passes lie over earlier ones.
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) {
            const UnitLayout u = LayoutOf(layout, frame.Unit(row, col), row, col);
            if (AwaitsSetup(frame.Unit(row, col))) {
                // A unit awaiting set-up is drawn only by DrawPendingUnit and gets no frames or
                // zones.
                DrawPendingUnit(canvas, layout, u, row, col);
                continue;
            }
            // The preview has no verdict box, so it gets no verdict frame.
            if (!layout.preview) FrameRect(canvas, u.VerdictFrame(), kGridPen, kWhite);
            FrameRect(canvas, u.StripFrame(), kGridPen, kWhite);
        }
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) {
            if (AwaitsSetup(frame.Unit(row, col))) continue;
            const UnitLayout u = LayoutOf(layout, frame.Unit(row, col), row, col);
            for (int k = 0; k < u.slotCount; ++k)
                FrameRect(canvas, u.SlotFrame(k), kGridPen, kWhite);
        }
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col)
            if (!AwaitsSetup(frame.Unit(row, col))) DrawUnitStatic(canvas, frame, layout, row, col);
    // The frame is copied so SameStaticLayer and Damage can compare later frames with the one this
    // layer shows.
    if (!staticFrom_) staticFrom_ = std::make_unique<FrameData>();
    *staticFrom_ = frame;
}

// Zones, hidden columns and the number boxes of unjudged codes. Nothing drawn later overlaps
// them except in their own slot, so drawing them first keeps the repaint's order.
void BarPainter::DrawUnitStatic(const Canvas& canvas, const FrameData& frame,
                                const FrameLayout& layout, int row, int col) {
    const UnitChannelRecord& unit = frame.Unit(row, col);
    const UnitLayout u = LayoutOf(layout, unit, row, col);
    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        // An order byte of 64 or more indexes no limits. It gets no zones, and ModeOf turns it
        // into a hidden column below.
        if (c >= engine::kMaxChannels) continue;
        const std::uint16_t high = unit.THRESHOLD_HIGH[c], low = unit.THRESHOLD_LOW[c];
        FillRect(canvas, u.ZoneAbove(i, high), kZoneAbove);
        FillRect(canvas, u.ZoneBelow(i, low), kZoneBelow);
        // The zone between the limits is drawn last, over the other two.
        FillRect(canvas, u.ZoneBetween(i, high, low), kZoneBetween);
    }
    GlyphFont* numbers = LegibleNumbers(glyphs_, layout, u);
    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        const int mode = ModeOf(unit, c);
        // Codes with the low bit set get the grey column.
        if (mode & 1) FillRect(canvas, u.HiddenColumn(i), kHiddenColumn);
        // Judged channels' boxes are left to the per-unit drawing, because their colour follows
        // each new reading's class.
        if (IsJudged(mode)) continue;
        FrameHatchedRect(canvas, u.StripBox(i), kGridPen, kHatch);
        // When LegibleNumbers returns no font, the box is hatched with no number.
        if (numbers)
            DrawText(canvas, *numbers, FormatInt(c, 2).View(), u.NumberAnchor(i),
                     TextDirection::Right, kNumberText);
    }
}

void BarPainter::CollectUnit(const FrameData& frame, const FrameLayout& layout, int row, int col,
                             PartedOps& drawing) {
    std::vector<SpanOp>& out = drawing.ops;
    auto endPart = [&](Part part, int slot) { drawing.EndPart(PartNumber(part, slot)); };
    const UnitChannelRecord& unit = frame.Unit(row, col);
    // A unit awaiting set-up gives an empty drawing, with no parts at all.
    if (AwaitsSetup(unit)) return;  // an empty cell until its set-up is loaded
    const engine::DisplayOptions& d = frame.display;
    const UnitLayout u = LayoutOf(layout, unit, row, col);
    auto solid = [&](const Rect& r, Rgb colour) {
        if (!r.Empty()) out.push_back(FillOp(r, colour));
    };
    auto gradient = [&](const Rect& r, SpanOp::Kind kind, Rgb from, Rgb to) {
        if (!r.Empty()) out.push_back(ColourOp(kind, r, from, to));
    };
    auto barGradient = [&](const Rect& r, Rgb top) {  // white at the bar's bottom
        gradient(r, SpanOp::VerticalGradient, top, kWhite);
    };
    BarLooks bars{};  // for the labels drawn over them

    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        if (c >= engine::kMaxChannels) continue;  // drawn as a hidden column
        const Rect bar = u.Bar(i, unit.readings[c]);
        const std::size_t opsBefore = out.size();
        switch (unit.MASK[c]) {
            case engine::MODE_BOTH:
                // A latched excess, with its indication on, takes the bar over whatever class the
                // reading has.
                if (unit.excessLatches[c] != 0 && d.excessIndication != 0) {
                    if (d.ENABLEOVER)
                        solid(bar, FromColourValue(d.OVER));
                    else
                        barGradient(bar, kExcessGradient);
                    break;
                }
                switch (ClassifyChannel(unit, c)) {
                    case ChannelClass::High:
                        if (d.ENABLEBAR)
                            solid(bar, FromColourValue(d.HIGH));
                        else
                            barGradient(bar, kHighGradient);
                        break;
                    case ChannelClass::Low:
                        if (d.ENABLEBAR)
                            solid(bar, FromColourValue(d.LOW));
                        else
                            barGradient(bar, kLowGradient);
                        break;
                    case ChannelClass::Pass:
                        if (d.ENABLEBAR)
                            solid(bar, FromColourValue(d.BAR));
                        else
                            barGradient(bar, kPassGradient);
                        break;
                }
                break;
            case engine::MODE_LOW_ONLY:
                solid(bar, kLowOnlyBar);
                break;
            case engine::MODE_HIGH_ONLY:
                solid(bar, kHighOnlyBar);
                break;
            case engine::MODE_SHADED:
                if (d.ENABLEMASK)
                    solid(bar, FromColourValue(d.MASK));
                else
                    gradient(bar, SpanOp::HorizontalGradient, kWhite, kBlack);
                break;
            default:
                break;  // hidden and unknown codes: no bar
        }
        // Only when this slot pushed a bar are its rectangle and colours kept. A solid fill has
        // one colour, so it is stored as both ends.
        if (out.size() > opsBefore) {
            const SpanOp& op = out.back();
            bars[static_cast<std::size_t>(i)] = {op.rect, {op.first, op.kind == SpanOp::Solid ? op.first : op.second}};
        }
        // Each slot closes a part even when it drew nothing.
        endPart(Part::Bar, i);
    }
    // A hidden column's mark would be covered by the cached grey column.
    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        // ModeOf counts an order byte of 64 or more as hidden, so REFERENCE is never read with it.
        if (!(ModeOf(unit, c) & 1)) solid(u.BaselineMark(i, unit.REFERENCE[c]), kBaseline);
        endPart(Part::Mark, i);
    }

    if (GlyphFont* label = LegibleLabels(glyphs_, layout, u))
        CollectLabels(out, *label, u, unit, bars, [&](bool difference, int slot) {
            endPart(difference ? Part::Difference : Part::Reading, slot);
        });

    // Number boxes of judged channels (the others are in the cached layer).
    GlyphFont* numbers = LegibleNumbers(glyphs_, layout, u);
    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        if (!IsJudged(ModeOf(unit, c))) continue;
        solid(u.StripBox(i), ColoursOf(ClassifyChannel(unit, c)).numberBox);
        if (numbers)
            PushText(out, *numbers, FormatInt(c, 2).View(), u.NumberAnchor(i),
                     TextDirection::Right, kNumberText);
        endPart(Part::NumberBox, i);
    }

    // A similarity needs readings: none is shown while the unit waits for fresh ones.
    if (unit.PEARSONEN != 0 && unit.freshReadings) {
        if (GlyphFont* font = glyphs_.Font({Face::Arial, u.CorrelationFont(), true})) {
            char text[64];
            // The format gives five significant digits, e.g. 0.98765 prints as 98.765%. Truncated
            // output is clamped to the buffer less its terminator, and a failed call gives an
            // empty text.
            const int n = std::snprintf(text, sizeof text, "%02.5g%%", 100.0 * unit.similarity);
            const std::size_t length = n < 0 ? 0 : std::min<std::size_t>(n, sizeof text - 1);
            PushText(out, *font, {text, length}, u.CorrelationAnchor(), TextDirection::Right,
                     unit.similarity > unit.PEARSONTHRES ? kCorrelationAbove : kCorrelationOther);
        }
    }
    // The similarity part is closed even when no text was pushed.
    endPart(Part::Similarity, 0);
}

void BarPainter::CollectFocus(const FrameLayout& layout, const FrameData& frame,
                              std::vector<SpanOp>& out) {
    // A negative focus, such as -1, or one outside the drawn grid gives no frame.
    if (frame.focusRow < 0 || frame.focusCol < 0 || frame.focusRow >= layout.rows ||
        frame.focusCol >= layout.cols)
        return;
    // The sides lie inside the cell, one pixel past its grid lines. For cellW 100 and focus column
    // 1, l is 101 and r is 200, so the left side covers x 101..103.
    const int l = Trunc(layout.CellX(frame.focusCol)) + 1;
    const int t = Trunc(layout.CellY(frame.focusRow)) + 1;
    const int r = Trunc(layout.CellX(frame.focusCol + 1));
    const int b = Trunc(layout.CellY(frame.focusRow + 1));
    const int w = kFocusWidth;
    for (const Rect& side : {Rect{l, t, r, t + w}, Rect{l, b - w, r, b}, Rect{l, t, l + w, b},
                             Rect{r - w, t, r, b}})
        if (!side.Empty()) out.push_back(FillOp(side, kFocusFrame));
}

void BarPainter::CollectOverlay(const FrameLayout& layout, std::vector<SpanOp>& out) {
    const QSize size(layout.right, layout.bottom);
    // The overlay picture is rebuilt only when the client size changes. If no font is found, it
    // stays empty for that size.
    if (overlayFor_ != size) {
        overlayFor_ = size;
        overlay_.clear();
        overlayW_ = overlayH_ = 0;
        if (GlyphFont* font = glyphs_.Font({Face::ArialBlack, layout.OverlayFont(), false})) {
            // Pre-rendered once per size: the letters' bearings may reach left of the anchor,
            // and the outline reaches past the cell.
            const int outline = std::max(2, layout.OverlayFont().height / 40);
            overlayPad_ = layout.OverlayFont().height / 4 + 2 + outline;
            overlayPadTop_ = outline + 1;
            overlayW_ = font->Advance("PASS") + 2 * overlayPad_;
            overlayH_ = font->CellHeight() + 2 * overlayPadTop_;
            // The picture starts white, which ANDs to no change.
            overlay_.assign(static_cast<std::size_t>(overlayW_) * overlayH_, kWhite);
            const Canvas word{overlay_.data(), overlayW_, overlayH_, overlayW_};
            DrawText(word, *font, "PASS", {overlayPad_, overlayPadTop_}, TextDirection::Right,
                     kOverlayText);
            OutlineInk(word, outline);
            overlayInk_ = InkBox(word);
        }
    }
    if (overlay_.empty()) return;
    // White ANDs to no change: only the letters' box needs the pass.
    const Point at = layout.OverlayAnchor();
    const Rect& ink = overlayInk_;
    if (ink.Empty()) return;
    // Only the ink box is passed, with the picture's full width as stride. The offsets cancel the
    // padding, so text drawn at (pad, padTop) in the picture lands at the anchor.
    out.push_back(PictureOp(SpanOp::And, overlay_.data() + ink.top * overlayW_ + ink.left,
                             ink.right - ink.left, ink.bottom - ink.top, overlayW_,
                             {at.x - overlayPad_ + ink.left, at.y - overlayPadTop_ + ink.top}));
}

}  // namespace display
