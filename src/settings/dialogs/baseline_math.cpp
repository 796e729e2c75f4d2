/*
 * Derives a channel's low and high limits from its baseline, either as a percentage of it or as
 * fixed allowances. It also turns the channel order into text and cuts text back into order bytes.
 * The percentage path rounds in floating point and keeps the low 16 bits, while the allowance path
 * wraps in 16-bit arithmetic. Order text is read in fixed three-character fields.
 */
#include "settings/dialogs/baseline_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "settings/ini/ini_values.h"

namespace settings::dialogs {
namespace {

// Truncation toward zero in 64 bits (|r x P / 100| stays below 2^41), then the low 16 bits.
std::uint16_t TruncatedLow16(double value) {
    // For example, -5.7 truncates to -5, which becomes 2^64 - 5 as uint64 and then 65531 in 16
    // bits.
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(std::trunc(value))));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One order field read like "%d": blanks, an optional sign, then at least one digit.
std::optional<std::int32_t> FieldNumber(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && IsBlank(field[i])) ++i;
    // A field of blanks only, such as "   ", gives entry 0 rather than no entry.
    if (i == field.size()) return 0;  // only blanks
    std::size_t digits = i;
    if (field[digits] == '+' || field[digits] == '-') ++digits;
    // A field with no digit after the blanks and optional sign, such as " -x", gives no entry.
    if (digits >= field.size() || field[digits] < '0' || field[digits] > '9') return std::nullopt;
    // The whole field, leading blanks included, goes to ParseNumber.
    return ParseNumber(field);
}

}  // namespace

ChannelLimits PercentageLimits(std::uint16_t reference, std::int32_t percentage) {
    const double r = reference;
    // For r = 1000 and P = 10, delta is 100, which gives low 900 and high 1100. A negative P swaps
    // them: P = -10 gives low 1100 and high 900.
    const double delta = r * static_cast<double>(percentage) / 100.0;
    return {TruncatedLow16(r - delta), TruncatedLow16(r + delta)};
}

ChannelLimits AllowanceLimits(std::uint16_t reference, std::int32_t high, std::int32_t low) {
    // With r = 10 and L = 20 the low limit wraps to 65526.
    return {static_cast<std::uint16_t>(reference - Low16(low)),
            static_cast<std::uint16_t>(reference + Low16(high))};
}

std::vector<std::uint8_t> CutOrderText(std::string_view text) {
    constexpr std::size_t kMaxEntries = 64;  // the head's order has no more
    std::vector<std::uint8_t> entries;
    // For example, "01,02,03" cuts into "01,", "02," and "03". Cutting stops once 64 entries are
    // taken.
    for (std::size_t pos = 0; pos < text.size() && entries.size() < kMaxEntries; pos += 3) {
        const std::string_view field = text.substr(pos, 3);
        // In the seven-character "01,02,3" the field at position 6 is "3" and is dropped.
        if (field.size() == 1) break;
        // A field that yields no number is skipped, and cutting goes on with the next field.
        if (const auto number = FieldNumber(field)) entries.push_back(Low8(*number));
    }
    return entries;
}

std::string OrderText(std::span<const std::uint8_t> order, int count) {
    std::string text;
    // A negative count gives empty text, and a count above the span's size is cut to that size.
    const int n = std::clamp(count, 0, static_cast<int>(order.size()));
    for (int i = 0; i < n; ++i) {
        char buf[8];
        // Order {0, 1, 12} with count 3 gives "00,01,12". A uint8 needs at most three digits plus
        // a comma and the terminator, which fits in buf.
        std::snprintf(buf, sizeof buf, "%02d%s", order[static_cast<std::size_t>(i)], i + 1 < n ? "," : "");
        text += buf;
    }
    return text;
}

}  // namespace settings::dialogs
