#pragma once
// The arithmetic of the settings dialog: limits derived from a baseline and the channel order
// text. No Qt and no head here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace settings::dialogs {

struct ChannelLimits {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    bool operator==(const ChannelLimits&) const = default;
};

// r -+ r x P / 100, each computed in floating point, truncated toward zero, low 16 bits kept.
ChannelLimits PercentageLimits(std::uint16_t reference, std::int32_t percentage);
// r - L and r + H in 16-bit arithmetic that wraps.
ChannelLimits AllowanceLimits(std::uint16_t reference, std::int32_t high, std::int32_t low);

// The order entries of an order text: consecutive three-character fields from its start; a
// last field of one character is dropped. A field of blanks gives 0, a field without a number
// gives no entry; each number's low 8 bits are one entry. At most 64 entries are taken.
std::vector<std::uint8_t> CutOrderText(std::string_view text);

// The first `count` entries as "%02d" joined by "," (00,01,02 for three channels).
std::string OrderText(std::span<const std::uint8_t> order, int count);

}  // namespace settings::dialogs
