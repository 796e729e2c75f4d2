#include "display/bar_painter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "display/unit_notes.h"

namespace display {
namespace {

using engine::UnitChannelRecord;

// Fixed colours of the drawing.
constexpr Rgb kWhite = MakeRgb(255, 255, 255);
constexpr Rgb kBlack = MakeRgb(0, 0, 0);
constexpr Rgb kEmptyBackground = MakeRgb(100, 100, 100);
constexpr Rgb kGridPen = MakeRgb(100, 100, 100);
constexpr Rgb kZoneAbove = MakeRgb(255, 200, 200);
constexpr Rgb kZoneBetween = MakeRgb(200, 255, 200);
constexpr Rgb kZoneBelow = MakeRgb(255, 255, 200);
constexpr Rgb kBaseline = MakeRgb(255, 0, 0);
constexpr Rgb kHiddenColumn = MakeRgb(150, 150, 150);
constexpr Rgb kLowOnlyBar = MakeRgb(255, 0, 255);
constexpr Rgb kHighOnlyBar = MakeRgb(255, 255, 0);
constexpr Rgb kReadingText = MakeRgb(255, 50, 50);
constexpr Rgb kNumberText = MakeRgb(50, 50, 150);
constexpr Rgb kHatch = MakeRgb(155, 155, 155);
constexpr Rgb kCorrelationAbove = MakeRgb(50, 150, 50);
constexpr Rgb kCorrelationOther = MakeRgb(250, 50, 50);
constexpr Rgb kOverlayText = MakeRgb(0, 255, 0);
// Built-in gradient ends (white at the bar's bottom).
constexpr Rgb kPassGradient = MakeRgb(0, 0, 240);
constexpr Rgb kHighGradient = MakeRgb(208, 0, 0);
constexpr Rgb kLowGradient = MakeRgb(200, 200, 0);
constexpr Rgb kExcessGradient = MakeRgb(0, 128, 0);
// The verdict box of a unit without fresh readings, the note line and the keyboard's frame.
constexpr Rgb kWaitFill = MakeRgb(215, 215, 225);
constexpr Rgb kWaitText = MakeRgb(70, 70, 90);
constexpr Rgb kNoteText = MakeRgb(30, 30, 30);
constexpr Rgb kFocusFrame = MakeRgb(0, 90, 200);
constexpr int kFocusWidth = 3;
// Labels this small cannot be read at all; an outline would only smear them.
constexpr int kMinOutlinedLabel = 6;
// Below this contrast with what lies under it a label gets an outline.
constexpr double kMinLabelContrast = 3.0;

struct ClassColours {
    Rgb differenceText, numberBox;
};

ClassColours ColoursOf(ChannelClass cls) {
    switch (cls) {
        case ChannelClass::High:
            return {MakeRgb(255, 50, 50), MakeRgb(255, 200, 100)};
        case ChannelClass::Low:
            return {MakeRgb(255, 255, 50), MakeRgb(255, 255, 100)};
        case ChannelClass::Pass:
            break;
    }
    return {MakeRgb(50, 155, 50), MakeRgb(100, 255, 100)};
}

// An order byte of 64 or more names no channel: its slot is drawn as a hidden column with a
// hatched number box, and nothing reads the 64-entry arrays with it.
constexpr int kNoChannelMode = engine::MODE_HIDDEN;

int ModeOf(const UnitChannelRecord& unit, int c) {
    return c < engine::kMaxChannels ? unit.MASK[c] : kNoChannelMode;
}

bool IsJudged(int mode) {
    return mode == engine::MODE_BOTH || mode == engine::MODE_LOW_ONLY ||
           mode == engine::MODE_HIGH_ONLY;
}

Canvas CanvasOf(QImage& image) {
    return {reinterpret_cast<Rgb*>(image.bits()), image.width(), image.height(),
            static_cast<int>(image.bytesPerLine() / 4)};
}

// "%d" and "%02d" without printf's cost per label.
struct Number {
    char text[16];
    std::size_t length;
    std::string_view View() const { return {text, length}; }
};

Number FormatInt(int value, int minDigits = 1) {
    Number n{};
    char* out = n.text;
    if (value < 0) *out++ = '-';
    const unsigned magnitude =
        value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    for (long pad = minDigits - (end - digits); pad > 0; --pad) *out++ = '0';
    out = std::copy(digits, end, out);
    n.length = static_cast<std::size_t>(out - n.text);
    return n;
}

// Limits, order, modes and range: what the cached layer depends on besides size and grid.
bool SameStaticUnit(const UnitChannelRecord& a, const UnitChannelRecord& b) {
    return a.channelCount == b.channelCount && a.CHANNELORDER == b.CHANNELORDER &&
           a.MASK == b.MASK && a.THRESHOLD_HIGH == b.THRESHOLD_HIGH &&
           a.THRESHOLD_LOW == b.THRESHOLD_LOW && a.VIEWDATARANGE_MIN == b.VIEWDATARANGE_MIN &&
           a.VIEWDATARANGE_MAX == b.VIEWDATARANGE_MAX;
}

bool SameStaticLayer(const FrameData& a, const FrameData& b) {
    if (a.rows != b.rows || a.cols != b.cols || a.display.showVerdict != b.display.showVerdict)
        return false;
    for (int col = 0; col < a.cols; ++col)
        for (int row = 0; row < a.rows; ++row)
            if (!SameStaticUnit(a.records[col][row], b.records[col][row])) return false;
    return true;
}

// The smallest rectangle holding every pixel that is not white.
Rect InkBox(const Canvas& canvas) {
    Rect box{canvas.width, canvas.height, 0, 0};
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (canvas.At(x, y) != kWhite)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box.Empty() ? Rect{} : box;
}

// The parts of a unit's drawing, in the order they are drawn (see PartedOps).
enum class Part : std::uint16_t { Bar, Mark, Reading, Difference, NumberBox, Similarity, Verdict };

std::uint16_t PartNumber(Part part, int slot) {
    return static_cast<std::uint16_t>(static_cast<int>(part) * 256 + slot);  // slot < 64
}

// The station's "PASS" waits until every unit has been judged on fresh readings.
bool ShowsOverlay(const FrameLayout& layout, const FrameData& frame) {
    return frame.judged && frame.failCount == 0 && frame.waiting == 0 && layout.cols > 1 &&
           layout.rows > 0;
}

bool Inside(const Rect& inner, const Rect& outer) {
    return !inner.Empty() && inner.left >= outer.left && inner.top >= outer.top &&
           inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// Black or white, whichever stands out more from `colour`.
Rgb OutlineFor(Rgb colour) {
    return ContrastRatio(colour, kBlack) >= ContrastRatio(colour, kWhite) ? kBlack : kWhite;
}

UnitLayout LayoutOf(const FrameLayout& layout, const UnitChannelRecord& unit, int row, int col) {
    return UnitLayout::Make(layout, row, col, unit.channelCount, unit.VIEWDATARANGE_MIN,
                            unit.VIEWDATARANGE_MAX);
}

// Beyond 4 x 4 units the layout is the station's own: there, labels too small to be read are
// left out rather than drawn as specks (a 64-channel unit of an 8 x 8 grid has 2-pixel labels),
// and channel numbers only where two digits fit their slot.
constexpr int kMinLegibleLabel = 6;
bool OwnLayout(const FrameLayout& layout) {
    return layout.rows > 4 || layout.cols > 4;
}
GlyphFont* LegibleLabels(GlyphCache& glyphs, const FrameLayout& layout, const UnitLayout& u) {
    const FontSize size = u.LabelFont(layout.rows);
    if (OwnLayout(layout) && size.height < kMinLegibleLabel) return nullptr;
    return glyphs.Font({Face::Arial, size, false});
}
GlyphFont* LegibleNumbers(GlyphCache& glyphs, const FrameLayout& layout, const UnitLayout& u) {
    GlyphFont* font = glyphs.Font({Face::Arial, u.StripFont(), false});
    if (font && OwnLayout(layout) && font->Advance("00") > u.chW - 1) return nullptr;
    return font;
}

}  // namespace

BarPainter::BarPainter() = default;
BarPainter::~BarPainter() = default;

bool BarPainter::DrawingLook::Same(const DrawingLook& o) const {
    return width == o.width && height == o.height && rows == o.rows && cols == o.cols &&
           judged == o.judged && SameLook(display, o.display);
}

void BarPainter::SetReasonLine(bool on) {
    if (reasonLine_ == on) return;
    reasonLine_ = on;
    drawingsLook_.reset();  // the verdict boxes draw it
}

void BarPainter::SetPixelRatio(double ratio) {
    if (ratio == pixelRatio_) return;
    pixelRatio_ = ratio;
    drawingsLook_.reset();
    staticFrom_.reset();  // the boxes' heights follow it
}

void BarPainter::SetLogo(const QImage& logo) {
    logo_ = logo.isNull() ? QImage() : logo.convertToFormat(QImage::Format_ARGB32);
    logoScaled_.clear();
    drawingsLook_.reset();  // the verdict boxes draw it
}

void BarPainter::Render(const FrameData& frame, int width, int height, QImage& target) {
    Render(frame, width, height, target, {{0, 0, width, height}});
}

void BarPainter::Render(const FrameData& frame, int width, int height, QImage& target,
                        const std::vector<Rect>& areas) {
    if (width <= 0 || height <= 0) {
        target = QImage();
        return;
    }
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
    const FrameLayout layout = Prepare(frame, target.width, target.height);
    // Per area, only the drawings that reach into it, in the repaint's order: every unit's bars
    // and labels, then every verdict box, then the station overlay.
    std::vector<const UnitDrawing*> units, reaching;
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
        for (const UnitDrawing* d : reaching)
            take(d->drawing.ops.data(), d->drawing.ops.data() + d->verdictStart);
        for (const UnitDrawing* d : reaching)
            take(d->drawing.ops.data() + d->verdictStart,
                 d->drawing.ops.data() + d->drawing.ops.size());
        CollectFocus(layout, frame, ops_);
        if (ShowsOverlay(layout, frame)) CollectOverlay(layout, ops_);
        ComposeRows(target, CanvasOf(static_), ops_, area);
    }
}

FrameLayout BarPainter::Prepare(const FrameData& frame, int width, int height) {
    const FrameLayout layout =
        FrameLayout::Make(width, height, frame.rows, frame.cols, frame.display.showVerdict != 0,
                          pixelRatio_);
    KeepDrawingsFor(frame, layout);
    if (!staticFrom_ || static_.size() != QSize(width, height) ||
        !SameStaticLayer(*staticFrom_, frame))
        BuildStaticLayer(frame, layout);
    return layout;
}

void BarPainter::KeepDrawingsFor(const FrameData& frame, const FrameLayout& layout) {
    // Drawings point into the glyph masks and scaled logos: dropping those drops them too.
    bool keep = !glyphs_.Trim();
    if (logoScaled_.size() > 16) {
        logoScaled_.clear();
        keep = false;
    }
    const DrawingLook look{layout.right, layout.bottom, frame.rows, frame.cols, frame.judged,
                           frame.display};
    if (!keep || !drawingsLook_ || !drawingsLook_->Same(look)) {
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
    if (d.valid && d.verdict == verdict && SameUnit(d.unit, unit)) return d;
    d.unit = unit;
    d.verdict = verdict;
    d.drawing.Clear();
    CollectUnit(frame, layout, row, col, d.drawing);
    d.verdictStart = d.drawing.ops.size();
    if (frame.judged) {
        CollectVerdict(LayoutOf(layout, unit, row, col), OwnLayout(layout), verdict, unit,
                       d.drawing.ops);
        d.drawing.EndPart(PartNumber(Part::Verdict, 0));
    }
    d.extent = {};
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
            if (shown.UnitVerdict(row, col) == next.UnitVerdict(row, col) &&
                SameUnit(shown.Unit(row, col), next.Unit(row, col)))
                continue;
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
    FillRect(canvas, {0, 0, layout.right, layout.bottom},
             layout.rows == 0 && layout.cols == 0 ? kEmptyBackground : kWhite);
    for (int y : layout.HorizontalLines()) HorizontalLine(canvas, y, 0, layout.right, kGridPen);
    for (int x : layout.VerticalLines()) VerticalLine(canvas, x, 0, layout.bottom, kGridPen);
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) {
            const UnitLayout u = LayoutOf(layout, frame.Unit(row, col), row, col);
            if (!layout.preview) FrameRect(canvas, u.VerdictFrame(), kGridPen, kWhite);
            FrameRect(canvas, u.StripFrame(), kGridPen, kWhite);
        }
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) {
            const UnitLayout u = LayoutOf(layout, frame.Unit(row, col), row, col);
            for (int k = 0; k < u.slotCount; ++k)
                FrameRect(canvas, u.SlotFrame(k), kGridPen, kWhite);
        }
    for (int row = 0; row < layout.rows; ++row)
        for (int col = 0; col < layout.cols; ++col) DrawUnitStatic(canvas, frame, layout, row, col);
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
        if (c >= engine::kMaxChannels) continue;
        const std::uint16_t high = unit.THRESHOLD_HIGH[c], low = unit.THRESHOLD_LOW[c];
        FillRect(canvas, u.ZoneAbove(i, high), kZoneAbove);
        FillRect(canvas, u.ZoneBelow(i, low), kZoneBelow);
        FillRect(canvas, u.ZoneBetween(i, high, low), kZoneBetween);
    }
    GlyphFont* numbers = LegibleNumbers(glyphs_, layout, u);
    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        const int mode = ModeOf(unit, c);
        if (mode & 1) FillRect(canvas, u.HiddenColumn(i), kHiddenColumn);
        if (IsJudged(mode)) continue;
        FrameHatchedRect(canvas, u.StripBox(i), kGridPen, kHatch);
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
    // What each slot's bar shows, for the labels drawn over it: its rectangle and the colours
    // at its two ends (the same for solid bars).
    struct BarLook {
        Rect rect;
        Rgb ends[2] = {0, 0};
    };
    std::array<BarLook, engine::kMaxChannels> bars{};

    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        if (c >= engine::kMaxChannels) continue;  // drawn as a hidden column
        const Rect bar = u.Bar(i, unit.readings[c]);
        const std::size_t opsBefore = out.size();
        switch (unit.MASK[c]) {
            case engine::MODE_BOTH:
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
        if (out.size() > opsBefore) {
            const SpanOp& op = out.back();
            bars[static_cast<std::size_t>(i)] = {op.rect, {op.first, op.kind == SpanOp::Solid ? op.first : op.second}};
        }
        endPart(Part::Bar, i);
    }
    // A hidden column's mark would be covered by the cached grey column.
    for (int i = 0; i < u.slotCount; ++i) {
        const int c = unit.CHANNELORDER[i];
        if (!(ModeOf(unit, c) & 1)) solid(u.BaselineMark(i, unit.REFERENCE[c]), kBaseline);
        endPart(Part::Mark, i);
    }

    if (GlyphFont* label = LegibleLabels(glyphs_, layout, u)) {
        const int thickness = label->CellHeight();
        // The colours a label of slot i may lie on: its bar and the limit zones.
        const bool outlined = thickness >= kMinOutlinedLabel;  // else too small to read anyway
        auto underOf = [&](int i, const Rect& extent, std::array<Rgb, 5>& under) {
            int n = 0;
            const BarLook& bar = bars[static_cast<std::size_t>(i)];
            if (Meet(bar.rect, extent)) under[n++] = bar.ends[0], under[n++] = bar.ends[1];
            const int c = unit.CHANNELORDER[i];
            const std::uint16_t high = unit.THRESHOLD_HIGH[c], low = unit.THRESHOLD_LOW[c];
            if (Meet(u.ZoneAbove(i, high), extent)) under[n++] = kZoneAbove;
            if (Meet(u.ZoneBetween(i, high, low), extent)) under[n++] = kZoneBetween;
            if (Meet(u.ZoneBelow(i, low), extent)) under[n++] = kZoneBelow;
            return n;
        };
        std::array<Rgb, 5> under{};
        for (int i = 0; i < u.slotCount; ++i) {
            const int c = unit.CHANNELORDER[i];
            if (!IsJudged(ModeOf(unit, c))) continue;
            const Number text = FormatInt(unit.readings[c]);
            const Point at = u.ReadingLabel(i);  // runs upward from here
            const int n = outlined ? underOf(i, {at.x, at.y - label->Advance(text.View()),
                                                 at.x + thickness, at.y}, under)
                                   : 0;
            CollectLabel(out, *label, text.View(), at, TextDirection::Up, kReadingText,
                         under.data(), n);
            endPart(Part::Reading, i);
        }
        for (int i = 0; i < u.slotCount; ++i) {
            const int c = unit.CHANNELORDER[i];
            if (!IsJudged(ModeOf(unit, c))) continue;
            const int difference = int{unit.readings[c]} - int{unit.REFERENCE[c]};
            const Number text = FormatInt(difference);
            const Point at = u.DifferenceLabel(i);  // runs downward, glyph tops to its left
            const int n = outlined ? underOf(i, {at.x - thickness, at.y, at.x,
                                                 at.y + label->Advance(text.View())}, under)
                                   : 0;
            CollectLabel(out, *label, text.View(), at, TextDirection::Down,
                         ColoursOf(ClassifyChannel(unit, c)).differenceText, under.data(), n);
            endPart(Part::Difference, i);
        }
    }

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

    if (unit.PEARSONEN != 0) {
        if (GlyphFont* font = glyphs_.Font({Face::Arial, u.CorrelationFont(), true})) {
            char text[64];
            const int n = std::snprintf(text, sizeof text, "%02.5g%%", 100.0 * unit.similarity);
            const std::size_t length = n < 0 ? 0 : std::min<std::size_t>(n, sizeof text - 1);
            PushText(out, *font, {text, length}, u.CorrelationAnchor(), TextDirection::Right,
                     unit.similarity > unit.PEARSONTHRES ? kCorrelationAbove : kCorrelationOther);
        }
    }
    endPart(Part::Similarity, 0);
}

void BarPainter::CollectLabel(std::vector<SpanOp>& out, GlyphFont& font, std::string_view text,
                              Point anchor, TextDirection dir, Rgb colour, const Rgb* under,
                              int underCount) {
    bool outline = false;
    if (font.CellHeight() >= kMinOutlinedLabel)
        for (int k = 0; k < underCount && !outline; ++k)
            outline = ContrastRatio(colour, under[k]) < kMinLabelContrast;
    if (outline) PushOutline(out, font, text, anchor, dir, OutlineFor(colour));
    PushText(out, font, text, anchor, dir, colour);
}

void BarPainter::CollectVerdict(const UnitLayout& u, bool banded, Verdict verdict,
                                const UnitChannelRecord& unit, std::vector<SpanOp>& out) {
    std::string_view word;
    Rgb text = 0;
    const Rect fill = u.VerdictFill();
    switch (verdict) {
        case VERDICT_FAIL:
            out.push_back(FillOp(fill, MakeRgb(255, 100, 100)));
            word = "FAIL", text = MakeRgb(250, 250, 50);
            break;
        case VERDICT_PASS:
            out.push_back(FillOp(fill, MakeRgb(100, 255, 100)));
            word = "PASS", text = MakeRgb(50, 50, 250);
            break;
        case VERDICT_LOAD:
            out.push_back(ColourOp(SpanOp::Hatch, fill, kHatch, kWhite));
            word = "LOAD", text = MakeRgb(150, 150, 150);
            break;
        case VERDICT_WAIT:
            out.push_back(FillOp(fill, kWaitFill));
            word = "WAIT", text = kWaitText;
            break;
    }
    // The note: why the unit fails, and how many of its channels are out of the judgement.
    std::string note;
    if (reasonLine_ && verdict == VERDICT_FAIL) note = FormatReason(ExplainFailure(unit));
    if (const std::string masked = FormatMasked(MaskedChannels(unit)); !masked.empty())
        note += (note.empty() ? "" : "  ") + masked;
    CollectVerdictText(u, banded, word, text, note, out);
    if (logo_.isNull()) return;
    const Rect r = u.LogoRect();
    if (r.Empty()) return;
    const QImage& logo = ScaledLogo(r.right - r.left, r.bottom - r.top);
    // The picture's height follows the box's width, so in wide, low cells it would reach past
    // the verdict box over the next unit's bars and labels: keep it inside the box's fill.
    const Rect box = fill;
    const Rect shown{std::max(r.left, box.left), std::max(r.top, box.top),
                     std::min(r.right, box.right), std::min(r.bottom, box.bottom)};
    if (shown.Empty()) return;
    const int stride = static_cast<int>(logo.bytesPerLine() / 4);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(logo.constBits()) +
                         static_cast<std::ptrdiff_t>(shown.top - r.top) * stride +
                         (shown.left - r.left);
    out.push_back(PictureOp(SpanOp::CopyOpaque, pixels, shown.right - shown.left,
                             shown.bottom - shown.top, stride, {shown.left, shown.top}));
}

BarPainter::VerdictText BarPainter::PlaceVerdictText(const UnitLayout& u, bool banded,
                                                     std::string_view word,
                                                     const std::string& note) {
    auto placed = [](const FittedText& w, const FittedText& n) {
        return VerdictText{w.font != nullptr, w.size, w.anchor, n.font != nullptr, n.size, n.anchor};
    };
    const Rect fill = u.VerdictFill();
    const Rect inner{fill.left + 1, fill.top + 1, fill.right - 1, fill.bottom - 1};
    if (inner.Empty()) return {};
    const int innerH = inner.bottom - inner.top;
    if (banded) {
        // The station's own tall boxes: the word in the upper two thirds, the note in the
        // rest, so every unit's word has one size whether it has a note or not.
        const int split = inner.top + innerH * 2 / 3;
        FittedText wordText = fitter_.Fit(word, {inner.left, inner.top, inner.right, split},
                                          innerH * 2, Align::Centre);
        if (!wordText.font) return {};
        FittedText noteText;
        if (!note.empty())
            noteText = fitter_.Fit(note, {inner.left, split, inner.right, inner.bottom}, innerH,
                                   Align::Centre);
        if (!noteText.font) {  // alone: in the middle of the box
            const int inkMiddle = (wordText.ink.top + wordText.ink.bottom) / 2;
            const int down = (inner.top + inner.bottom) / 2 - inkMiddle;
            wordText = fitter_.At(word, wordText.size, {wordText.anchor.x, wordText.anchor.y + down});
        }
        return placed(wordText, noteText);
    }
    // The drawing's own place and size while the word fits the box there; else the largest
    // size that fits: centred, or at the box's left when a note is to go beside it.
    FittedText wordText = fitter_.At(word, u.VerdictFont(), u.VerdictText());
    if (!wordText.font || !Inside(wordText.ink, inner))
        wordText = fitter_.Fit(word, inner, innerH * 2, note.empty() ? Align::Centre : Align::Left);
    FittedText noteText;
    if (!note.empty() && wordText.font) {
        // Beside the word while there is room for a note two fifths of its size ...
        const int gap = std::max(4, innerH / 4);
        const Rect side{wordText.ink.right + gap, inner.top, inner.right, inner.bottom};
        noteText = fitter_.Fit(note, side, wordText.size.height * 3 / 4, Align::Left);
        const int wanted = std::max(TextFitter::kMinHeight + 4, wordText.size.height * 2 / 5);
        if (!noteText.font || noteText.size.height < wanted) {
            // ... else under it, the word taking three fifths of the height, unless that
            // shrinks the word by more than a quarter: the word matters most.
            const int split = inner.top + innerH * 3 / 5;
            const FittedText upper = fitter_.Fit(
                word, {inner.left, inner.top, inner.right, split}, innerH * 2, Align::Centre);
            const FittedText lower = fitter_.Fit(
                note, {inner.left, split, inner.right, inner.bottom}, innerH, Align::Centre);
            if (upper.font && lower.font && upper.size.height * 4 >= wordText.size.height * 3)
                wordText = upper, noteText = lower;
            // Otherwise the small note beside the word, if any fits, and the word unshrunk.
        }
    }
    return placed(wordText, noteText);
}

void BarPainter::CollectVerdictText(const UnitLayout& u, bool banded, std::string_view word,
                                    Rgb colour, const std::string& note,
                                    std::vector<SpanOp>& out) {
    // Fitting measures glyphs at several sizes; a unit's box keeps its word and, mostly, its
    // note from frame to frame, so where they went is looked up instead.
    const Rect fill = u.VerdictFill();
    const auto key = std::make_tuple(std::string(word), note, fill.left, fill.top, fill.right,
                                     fill.bottom, banded);
    auto it = verdictTexts_.find(key);
    if (it == verdictTexts_.end()) {
        if (verdictTexts_.size() > 512) verdictTexts_.clear();  // readings in reasons pile up
        it = verdictTexts_.emplace(key, PlaceVerdictText(u, banded, word, note)).first;
    }
    const VerdictText& t = it->second;
    if (t.word)
        if (GlyphFont* font = glyphs_.Font({Face::Arial, t.wordSize, false}))
            PushText(out, *font, word, t.wordAnchor, TextDirection::Right, colour);
    if (t.note)
        if (GlyphFont* font = glyphs_.Font({Face::Arial, t.noteSize, false}))
            PushText(out, *font, note, t.noteAnchor, TextDirection::Right, kNoteText);
}

void BarPainter::CollectFocus(const FrameLayout& layout, const FrameData& frame,
                              std::vector<SpanOp>& out) {
    if (frame.focusRow < 0 || frame.focusCol < 0 || frame.focusRow >= layout.rows ||
        frame.focusCol >= layout.cols)
        return;
    const int l = Trunc(layout.CellX(frame.focusCol)) + 1;
    const int t = Trunc(layout.CellY(frame.focusRow)) + 1;
    const int r = Trunc(layout.CellX(frame.focusCol + 1));
    const int b = Trunc(layout.CellY(frame.focusRow + 1));
    const int w = kFocusWidth;
    for (const Rect& side : {Rect{l, t, r, t + w}, Rect{l, b - w, r, b}, Rect{l, t, l + w, b},
                             Rect{r - w, t, r, b}})
        if (!side.Empty()) out.push_back(FillOp(side, kFocusFrame));
}

const QImage& BarPainter::ScaledLogo(int w, int h) {
    QImage& scaled = logoScaled_[{w, h}];  // map nodes stay put: earlier ops keep their pixels
    if (!scaled.isNull()) return scaled;
    scaled = logo_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < scaled.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < scaled.width(); ++x) {
            const bool white = (px[x] & 0xffffffu) == 0xffffffu;
            px[x] = white || qAlpha(px[x]) < 128 ? 0u : (px[x] | 0xff000000u);
        }
    }
    return scaled;
}

void BarPainter::CollectOverlay(const FrameLayout& layout, std::vector<SpanOp>& out) {
    const QSize size(layout.right, layout.bottom);
    if (overlayFor_ != size) {
        overlayFor_ = size;
        overlay_.clear();
        overlayW_ = overlayH_ = 0;
        if (GlyphFont* font = glyphs_.Font({Face::ArialBlack, layout.OverlayFont(), false})) {
            // Pre-rendered once per size: the letters' bearings may reach left of the anchor.
            overlayPad_ = layout.OverlayFont().height / 4 + 2;
            overlayW_ = font->Advance("PASS") + 2 * overlayPad_;
            overlayH_ = font->CellHeight();
            overlay_.assign(static_cast<std::size_t>(overlayW_) * overlayH_, kWhite);
            const Canvas word{overlay_.data(), overlayW_, overlayH_, overlayW_};
            DrawText(word, *font, "PASS", {overlayPad_, 0}, TextDirection::Right, kOverlayText);
            overlayInk_ = InkBox(word);
        }
    }
    if (overlay_.empty()) return;
    // White ANDs to no change: only the letters' box needs the pass.
    const Point at = layout.OverlayAnchor();
    const Rect& ink = overlayInk_;
    if (ink.Empty()) return;
    out.push_back(PictureOp(SpanOp::And, overlay_.data() + ink.top * overlayW_ + ink.left,
                             ink.right - ink.left, ink.bottom - ink.top, overlayW_,
                             {at.x - overlayPad_ + ink.left, at.y + ink.top}));
}

}  // namespace display
