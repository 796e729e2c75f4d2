/*
 * Turns a client size, grid and view range into every coordinate of a bar-graph frame.
 * FrameLayout::Make comes first and fixes the cell size and verdict share; UnitLayout::Make then
 * copies those per cell and adds the slot width, bar area and value scale that the unit's
 * rectangles are built from. Every double becomes a pixel through Trunc, so NaN and huge values
 * from degenerate grids stay in range. The hit-test functions run the same cell and slot
 * arithmetic backwards, from a pointer position to a row, column and slot.
 */
#include "display/bar_geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/station_limits.h"

namespace display {

namespace {

// Far beyond any screen, far enough from INT_MAX that a few pixels added to it cannot overflow.
constexpr double kCoordinateLimit = 1 << 29;

// a / b, or infinity-free 0 when b is 0: an empty grid divides by its zero count.
double Divide(double a, double b) {
    return b == 0.0 ? 0.0 : a / b;
}

}  // namespace

int Trunc(double x) {
    // The NaN test must come before the clamp: std::clamp passes NaN through, and converting NaN
    // to int is undefined. Huge values saturate, e.g. 1e12 gives 536870912.
    if (std::isnan(x)) return 0;
    return static_cast<int>(std::clamp(x, -kCoordinateLimit, kCoordinateLimit));
}

// ---- frame -------------------------------------------------------------------------------

FrameLayout FrameLayout::Make(int width, int height, int rows, int cols, bool showVerdict,
                              double pixelRatio) {
    FrameLayout f;
    // Negative client sizes count as 0; rows and cols are bounded to the station's grid limits.
    f.right = std::max(width, 0);
    f.bottom = std::max(height, 0);
    f.rows = std::clamp(rows, 0, engine::kMaxGridRows);
    f.cols = std::clamp(cols, 0, engine::kMaxGridCols);
    f.preview = !showVerdict;
    // Here W is |1 - right|: an 800-pixel client gives 799, and a zero-width one gives 1.
    f.W = std::abs(0.0 - f.right + 1);
    f.H = std::abs(0.0 - f.bottom + 1);
    // An empty grid has no cells; 0 keeps every derived number finite (nothing is drawn in it).
    f.cellW = Divide(f.W, f.cols);
    f.cellH = Divide(f.H, f.rows);
    // The readable layout needs more than two rows or more than two columns: a 3 x 1 grid uses it,
    // a 2 x 2 grid does not.
    f.readable = !f.preview && (f.rows > 2 || f.cols > 2);
    // The box's share is 48 device pixels over the cell height, bounded to 0.125..0.5. A cellH of
    // 200 at ratio 1 gives 0.24, a cellH of 500 gives 0.096 raised to 0.125, and a cellH of 80
    // gives 0.6 cut to 0.5. Ratios below 1 count as 1.
    if (f.readable && f.cellH > 0)
        f.verdictShare = std::clamp(kReadableVerdictBox * std::max(pixelRatio, 1.0) / f.cellH,
                                    0.125, kMaxVerdictShare);
    return f;
}

namespace {

// The first line is always at 0; the others follow every step while inside the window. A step
// of 0 (an empty grid, a one-pixel window) ends after the first line instead of looping forever.
std::vector<int> GridLines(double step, int limit) {
    std::vector<int> lines;
    if (limit <= 0) return lines;
    lines.push_back(0);
    if (!(step > 0.0)) return lines;
    // Lines stop strictly before the limit. A step of 100.5 with a limit of 402 gives 0, 100, 201
    // and 301, because 4 * 100.5 is not below 402.
    for (int k = 1; k * step < limit; ++k) lines.push_back(Trunc(k * step));
    return lines;
}

}  // namespace

std::vector<int> FrameLayout::HorizontalLines() const {
    return GridLines(cellH, bottom);
}
std::vector<int> FrameLayout::VerticalLines() const {
    return GridLines(cellW, right);
}

FontSize FrameLayout::OverlayFont() const {
    return {bottom / 5, right / 9};
}

Point FrameLayout::OverlayAnchor() const {
    const FontSize font = OverlayFont();
    const int x = Trunc(right - 1.3 * 4 * font.width);
    const int y = Trunc(bottom - 1.5 * font.height);
    // The anchor is half the text's offset from the bottom-right corner. With right 900 and bottom
    // 500 the font is {100, 100}: x = trunc(900 - 520) / 2 = 190 and y = trunc(500 - 150) / 2 =
    // 175.
    return {x / 2, y / 2};
}

// ---- unit --------------------------------------------------------------------------------

UnitLayout UnitLayout::Make(const FrameLayout& frame, int row, int col, int channelCount,
                            double viewMin, double viewMax) {
    UnitLayout u;
    u.cellX = frame.CellX(col);
    u.cellY = frame.CellY(row);
    u.cellW = frame.cellW;
    u.cellH = frame.cellH;
    u.verdictShare = frame.verdictShare;
    // A unit with 0 or 1 channels is still split into two slots, so chW never divides by zero.
    u.slotCount = std::max(std::clamp(channelCount, 0, engine::kMaxChannels), 2);
    u.chW = u.cellW / u.slotCount;
    // The bar area is 95% of the cell less the verdict box and 6 pixels of margin: a cellH of 200
    // with share 0.125 gives 190 - 25 - 6 = 159. A cellH of 7 gives a negative span, which Level
    // handles.
    u.barSpan = 0.95 * u.cellH - u.verdictShare * u.cellH - 6 - 0;
    u.viewMin = viewMin;
    u.viewMax = viewMax;
    u.top0 = Trunc(u.cellY + 3);
    u.bb = Trunc(u.top0 + u.barSpan);
    u.preview = frame.preview;
    u.e = Trunc(u.cellH) * 0.125;
    return u;
}

int UnitLayout::PlusE(int value) const {
    return preview ? Trunc(value + e) : value;
}

double UnitLayout::Level(double v) const {
    // A zero-width range has no scale; dividing by it would send levels to infinity or NaN.
    const double l = viewMax == viewMin ? (v > viewMin ? 0.0 : barSpan)
                                        : barSpan - (v - viewMin) * (barSpan / (viewMax - viewMin));
    if (!(l > 0)) return 0;  // NaN included
    // A cell too small for a bar area has a negative span: keep levels at 0, inside the cell.
    return l > barSpan ? std::max(barSpan, 0.0) : l;
}

int UnitLayout::SlotLeft(int i) const {
    // Zones and bars start 3 pixels into the slot and end 2 before its right edge. That is one
    // pixel inside SlotFrame's +2 and -1 on each side.
    return Trunc(cellX + i * chW + 3);
}
int UnitLayout::SlotRight(int i) const {
    return Trunc(cellX + (i + 1) * chW - 2);
}

Rect UnitLayout::SlotFrame(int k) const {
    return {Trunc(cellX + k * chW + 2), Trunc(cellY + 2), Trunc(cellX + (k + 1) * chW - 1),
            PlusE(Trunc(cellY + 0.95 * cellH - verdictShare * cellH - 2))};
}

Rect UnitLayout::StripFrame() const {
    return {Trunc(cellX + 2), PlusE(Trunc(cellY + Trunc(0.95 * cellH) - verdictShare * cellH)),
            Trunc(cellX + cellW - 2), PlusE(Trunc(cellY + cellH - 2 - verdictShare * cellH))};
}

Rect UnitLayout::VerdictFrame() const {
    return {Trunc(cellX + 2), Trunc(cellY + Trunc((1 - verdictShare) * cellH)), Trunc(cellX + cellW - 2),
            Trunc(cellY + cellH - 2)};
}

Rect UnitLayout::ZoneAbove(int i, std::uint16_t high) const {
    const double yH = Level(high);
    // A high limit at or above viewMax has level 0 and gets no zone above it.
    if (!(yH > 0)) return {};
    return {SlotLeft(i), top0, SlotRight(i), Trunc(top0 + yH)};
}

Rect UnitLayout::ZoneBelow(int i, std::uint16_t low) const {
    const double yL = Level(low);
    if (!(yL > 0)) return {};
    return {SlotLeft(i), Trunc(top0 + yL), SlotRight(i), PlusE(bb)};
}

Rect UnitLayout::ZoneBetween(int i, std::uint16_t high, std::uint16_t low) const {
    const double yH = Level(high);
    const double yL = Level(low);
    // Empty only when both levels are 0. If low lies above high, then yL < yH, the bottom comes
    // out above the top and the rectangle is empty.
    if (!(yH > 0 || yL > 0)) return {};
    const int top = Trunc(top0 + yH);
    return {SlotLeft(i), top, SlotRight(i), Trunc(top + yL - yH)};
}

Rect UnitLayout::Bar(int i, std::uint16_t reading) const {
    // The bar is inset by a quarter of the slot on each side. With chW 40 it runs from slot start
    // + 10 to slot end - 9, because of the +1 on the right.
    const double q = 0.25 * chW;
    return {Trunc(cellX + i * chW + q), Trunc(top0 + Level(reading)),
            Trunc(cellX + (i + 1) * chW + 1 - q), PlusE(bb)};
}

Rect UnitLayout::BaselineMark(int i, std::uint16_t baseline) const {
    const double yB = Level(baseline);
    if (!(yB > 0)) return {};
    // The mark is two pixels high and ends at the baseline's level.
    const int t = Trunc(top0 + yB - 2);
    return {SlotLeft(i), t, SlotRight(i), t + 2};
}

Rect UnitLayout::HiddenColumn(int i) const {
    return {SlotLeft(i), top0, SlotRight(i), PlusE(bb)};
}

FontSize UnitLayout::LabelFont(int rows) const {
    // The labels run rotated: their cell height spans two thirds of the slot width, with a
    // narrower character width when the grid has more than one row.
    return {Trunc(2 * chW / 3), rows > 1 ? 5 : 8};
}

Point UnitLayout::ReadingLabel(int i) const {
    return {Trunc(SlotLeft(i) + chW / 8), PlusE(bb) - 1};
}

Point UnitLayout::DifferenceLabel(int i) const {
    return {Trunc(SlotLeft(i) + 2 * chW / 3 + chW / 8), top0 + 1};
}

double UnitLayout::StripTop() const {
    return Trunc(0.95 * cellH) + cellY - verdictShare * cellH;
}
double UnitLayout::StripBottom() const {
    return cellY + cellH - 1 - verdictShare * cellH;
}

FontSize UnitLayout::StripFont() const {
    const int span = Trunc(cellX + cellW - 1) - Trunc(cellX + 2);
    // The width is the strip's pixel span over the slot count, divided by 4 with integer division
    // at each step.
    return {Trunc(StripBottom()) - Trunc(StripTop()), span / slotCount / 2 / 2};
}

Rect UnitLayout::StripBox(int i) const {
    return {SlotLeft(i), PlusE(Trunc(StripTop() + 2)), SlotRight(i),
            PlusE(Trunc(StripBottom() - 2))};
}

Point UnitLayout::NumberAnchor(int i) const {
    return {SlotLeft(i) + 1, StripBox(i).top - 1};
}

FontSize UnitLayout::CorrelationFont() const {
    return {Trunc(0.125 * cellH), 0};
}
Point UnitLayout::CorrelationAnchor() const {
    return {Trunc(cellX + 3), Trunc(cellY + 30)};
}

Rect UnitLayout::VerdictBounds() const {
    // These bounds reach one pixel further right and down than VerdictFrame, so the fill covers
    // the frame's inner edge.
    return {Trunc(cellX + 2), Trunc(cellY + Trunc((1 - verdictShare) * cellH)), Trunc(cellX + cellW - 1),
            Trunc(cellY + cellH - 1)};
}

Rect UnitLayout::VerdictFill() const {
    const Rect v = VerdictBounds();
    return {v.left + 2, v.top + 2, v.right - 2, v.bottom - 2};
}

FontSize UnitLayout::VerdictFont() const {
    const Rect v = VerdictBounds();
    return {v.bottom - v.top, 30};
}

Point UnitLayout::VerdictText() const {
    const Rect v = VerdictBounds();
    return {v.left + (v.right - v.left) / 2 - 90, v.top + 1};
}

Rect UnitLayout::LogoRect() const {
    const Rect v = VerdictBounds();
    const int w = Trunc(0.5 * (v.right - v.left)) / 2;
    // The logo takes a quarter of the box width, and its height keeps a 650:230 aspect.
    const int h = (w * 230) / 650;
    return {v.left + 5, v.top + 5, v.left + 5 + w, v.top + 5 + h};
}

// ---- hit test ----------------------------------------------------------------------------

HitResult HitCell(const FrameLayout& frame, int mx, int my, int previousSlot) {
    // Row comes from my and column from mx. The result is not bounded to the grid, and an empty
    // grid gives 0 through Divide.
    return {Trunc(Divide(my, frame.cellH)), Trunc(Divide(mx, frame.cellW)), previousSlot};
}

int HitSlotCount(bool recordHeld, int channelCount) {
    if (!recordHeld || channelCount <= 0) return 32;
    return std::min(channelCount, engine::kMaxChannels);
}

int HitSlot(const FrameLayout& frame, int col, int mx, int n, int previousSlot) {
    if (n <= 0) return previousSlot;
    const double w = frame.cellW / n;
    const double cellX = frame.CellX(col);
    int slot = previousSlot;
    for (int k = 0; k < n; ++k)
        if (Trunc(cellX + k * w + 2) < mx && mx < Trunc(cellX + (k + 1) * w - 1)) slot = k;
    return slot;
}

std::uint8_t NextChannelMode(std::uint8_t mode) {
    switch (mode) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        case 4:
            return 8;
        case 8:
            return 0;
        default:
            return mode;
    }
}

}  // namespace display
