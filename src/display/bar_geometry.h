#pragma once
// Every rectangle, anchor and font size of one bar-graph frame, as plain numbers. The painter
// draws exactly these; tests check pixels against them. Coordinates are client pixels with the
// origin at the top-left corner; trunc is truncation toward zero.
#include <cstdint>
#include <vector>

namespace display {

// trunc(x): toward zero. NaN gives 0 and values beyond int saturate, so a degenerate layout
// (empty grid, zero-width view range) never converts an out-of-range double.
int Trunc(double x);

// (left, top, right, bottom); right and bottom are excluded, as for filled rectangles. A
// rectangle with right <= left or bottom <= top covers no pixel (never normalised).
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

// The pixels in both; empty when they do not meet.
inline Rect Intersect(const Rect& a, const Rect& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}
inline bool Meet(const Rect& a, const Rect& b) {
    return !Intersect(a, b).Empty();
}
// The smallest rectangle holding both; an empty one adds nothing.
inline Rect Bounding(const Rect& a, const Rect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// A font as the drawing names it: cell height (ascent + descent) and average character width
// in pixels; width 0 keeps the face's own proportions.
struct FontSize {
    int height = 0, width = 0;
    bool operator==(const FontSize&) const = default;
};

// Beyond 2 x 2 units the verdict box is at least this many pixels high (taken from the bar
// area, at most kMaxVerdictShare of the cell), so its word stays readable from the operator's
// seat; up to 2 x 2 it is the eighth of the cell the drawing has always given it.
inline constexpr int kReadableVerdictBox = 48;
inline constexpr double kMaxVerdictShare = 0.5;

// The station-wide numbers of a frame: client size, grid and cells.
struct FrameLayout {
    int right = 0, bottom = 0;  // client width and height
    int rows = 0, cols = 0;     // grid drawn, within the records the station holds
    bool preview = false;       // showVerdict == 0: the settings dialog's one-unit preview
    double W = 0, H = 0;        // |0 - right + 1|, |0 - bottom + 1|
    double cellW = 0, cellH = 0;
    // Share of a cell's height below the number strip (the verdict box): 0.125, more beyond 2 x 2.
    double verdictShare = 0.125;
    // The station's own readable layout (beyond 2 x 2, not the preview): tall verdict boxes
    // with the word over a note band, and channel numbers only where two digits fit.
    bool readable = false;

    // pixelRatio: device pixels per screen point (2 on a high-density screen), so the readable
    // verdict box keeps its size on the screen when the frame is drawn at full resolution.
    static FrameLayout Make(int width, int height, int rows, int cols, bool showVerdict,
                            double pixelRatio = 1.0);

    double CellX(int col) const { return col * cellW; }
    double CellY(int row) const { return row * cellH; }
    // Rows of the horizontal and columns of the vertical grid lines, top/left first.
    std::vector<int> HorizontalLines() const;
    std::vector<int> VerticalLines() const;

    // The station overlay: "PASS" in Arial Black at the anchor (top-left of its text cell).
    FontSize OverlayFont() const;
    Point OverlayAnchor() const;
};

// The numbers of one unit's cell. Slots are display slots; the caller maps slot i to channel
// CHANNELORDER[i].
struct UnitLayout {
    double cellX = 0, cellY = 0, cellW = 0, cellH = 0;
    double verdictShare = 0.125;  // the frame's
    int slotCount = 2;   // max(channel count, 2), the count bounded to 64
    double chW = 0;      // slot width
    double barSpan = 0;  // height of the bar area
    double viewMin = 0, viewMax = 0;
    int top0 = 0;  // top of the bar area
    int bb = 0;    // bottom of the bar area
    bool preview = false;
    double e = 0;  // preview extension trunc(cellH) * 0.125

    static UnitLayout Make(const FrameLayout& frame, int row, int col, int channelCount,
                           double viewMin, double viewMax);

    // trunc(value + e) in the preview (the "(+e)" places), value otherwise.
    int PlusE(int value) const;
    // Distance of v below the top of the bar area, within 0..barSpan. A zero-width view range
    // shows values above it at full height and all others at none.
    double Level(double v) const;

    int SlotLeft(int i) const;   // sl(i)
    int SlotRight(int i) const;  // sr(i)

    // Frames drawn with the grid pen and filled white (static part of the frame).
    Rect SlotFrame(int k) const;
    Rect StripFrame() const;
    Rect VerdictFrame() const;

    // Limit zones of slot i; an empty rectangle where the zone is not drawn.
    Rect ZoneAbove(int i, std::uint16_t high) const;
    Rect ZoneBelow(int i, std::uint16_t low) const;
    Rect ZoneBetween(int i, std::uint16_t high, std::uint16_t low) const;
    Rect Bar(int i, std::uint16_t reading) const;
    Rect BaselineMark(int i, std::uint16_t baseline) const;  // empty when level(B) is 0
    Rect HiddenColumn(int i) const;

    // Reading (text running up) and difference (text running down) labels: the anchor is the
    // top-left corner of the rotated text cell.
    FontSize LabelFont(int rows) const;
    Point ReadingLabel(int i) const;
    Point DifferenceLabel(int i) const;

    // Channel-number strip.
    double StripTop() const;
    double StripBottom() const;
    FontSize StripFont() const;
    Rect StripBox(int i) const;
    Point NumberAnchor(int i) const;

    FontSize CorrelationFont() const;
    Point CorrelationAnchor() const;

    // Verdict box: the (vl, vt, vr, vb) corners, its fill, word and logo.
    Rect VerdictBounds() const;
    Rect VerdictFill() const;
    FontSize VerdictFont() const;
    Point VerdictText() const;
    Rect LogoRect() const;
};

// Result of the hit test: unit row and column (stored as found, possibly outside the grid) and
// the display slot under the pointer.
struct HitResult {
    int row = 0, col = 0, slot = 0;
    bool operator==(const HitResult&) const = default;
};

// The unit cell under (mx, my); the slot is left at previousSlot.
HitResult HitCell(const FrameLayout& frame, int mx, int my, int previousSlot);
// Slots the hit test divides the selected unit into: 32 when the position holds no record or
// the unit has no channels, else its channel count (bounded to 64).
int HitSlotCount(bool recordHeld, int channelCount);
// The slot under mx in column col divided into n slots; previousSlot when mx is on a gap.
int HitSlot(const FrameLayout& frame, int col, int mx, int n, int previousSlot);

// The next code of a double-clicked channel: 0 -> 1 -> 2 -> 4 -> 8 -> 0; others stay.
std::uint8_t NextChannelMode(std::uint8_t mode);

}  // namespace display
