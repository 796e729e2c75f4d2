#pragma once
// The bar graph's fixed colours and the small helpers its painting files share.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>

#include "display/evaluation.h"
#include "display/raster.h"
#include "engine/unit_channel_record.h"

namespace display::colours {

inline constexpr Rgb kWhite = MakeRgb(255, 255, 255);
inline constexpr Rgb kBlack = MakeRgb(0, 0, 0);
inline constexpr Rgb kEmptyBackground = MakeRgb(100, 100, 100);
inline constexpr Rgb kGridPen = MakeRgb(100, 100, 100);
inline constexpr Rgb kZoneAbove = MakeRgb(255, 200, 200);
inline constexpr Rgb kZoneBetween = MakeRgb(200, 255, 200);
inline constexpr Rgb kZoneBelow = MakeRgb(255, 255, 200);
inline constexpr Rgb kBaseline = MakeRgb(255, 0, 0);
inline constexpr Rgb kHiddenColumn = MakeRgb(150, 150, 150);
inline constexpr Rgb kLowOnlyBar = MakeRgb(255, 0, 255);
inline constexpr Rgb kHighOnlyBar = MakeRgb(255, 255, 0);
inline constexpr Rgb kReadingText = MakeRgb(255, 50, 50);
inline constexpr Rgb kNumberText = MakeRgb(50, 50, 150);
inline constexpr Rgb kHatch = MakeRgb(155, 155, 155);
inline constexpr Rgb kCorrelationAbove = MakeRgb(50, 150, 50);
inline constexpr Rgb kCorrelationOther = MakeRgb(250, 50, 50);
inline constexpr Rgb kOverlayText = MakeRgb(0, 255, 0);
// Built-in gradient ends (white at the bar's bottom).
inline constexpr Rgb kPassGradient = MakeRgb(0, 0, 240);
inline constexpr Rgb kHighGradient = MakeRgb(208, 0, 0);
inline constexpr Rgb kLowGradient = MakeRgb(200, 200, 0);
inline constexpr Rgb kExcessGradient = MakeRgb(0, 128, 0);

struct ClassColours {
    Rgb differenceText, numberBox;
};

inline ClassColours ColoursOf(ChannelClass cls) {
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

}  // namespace display::colours

namespace display {

// An order byte of 64 or more names no channel: its slot is drawn as a hidden column with a
// hatched number box, and nothing reads the 64-entry arrays with it.
inline int ModeOf(const engine::UnitChannelRecord& unit, int c) {
    return c < engine::kMaxChannels ? int{unit.MASK[c]} : int{engine::MODE_HIDDEN};
}

inline bool IsJudged(int mode) {
    return mode == engine::MODE_BOTH || mode == engine::MODE_LOW_ONLY ||
           mode == engine::MODE_HIGH_ONLY;
}

// "%d" and "%02d" without printf's cost per label.
struct Number {
    char text[16];
    std::size_t length;
    std::string_view View() const { return {text, length}; }
};

inline Number FormatInt(int value, int minDigits = 1) {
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

}  // namespace display
