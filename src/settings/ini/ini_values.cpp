/*
 * Implements the INI value forms with hand-written scanners plus std::to_chars and
 * std::from_chars, none of which depend on the locale. Integer forms go through ParseNumber. List,
 * colour and address forms split at commas through ParseNumberList and keep the low 8 bits of each
 * element. Reals use from_chars after their own blank and sign handling, and out-of-range results
 * are sorted into overflow or underflow by DecimalMagnitude.
 */
#include "settings/ini/ini_values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace settings {
namespace {

// A fixed set of the six standard C whitespace bytes, so the result never depends on the locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
std::string JoinNumbers(std::span<const T> values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += FormatNumber(values[i]);
    }
    return out;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ExactLow8(std::string_view text) {
    // Passing N as maxCount already rejects longer lists, so only shorter ones need checking here:
    // "1,2" with N = 3 gives nullopt.
    const auto list = ParseNumberList(text, N);
    if (!list || list->size() != N) return std::nullopt;
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = Low8((*list)[i]);
    return out;
}

// For a decimal number from_chars found out of range: the power of ten of its leading digit
// (2 for "123", -3 for "0.005", 2 + e for "123e<e>").
long long DecimalMagnitude(std::string_view s) {
    // For "0.005": intDigits is 1 and position starts at 0. Each digit lowers position, so the '5'
    // meets position -3 and the result is -3. A number made only of zeros stays at 0.
    const std::size_t point = s.find_first_not_of("0123456789");
    const std::size_t intDigits = point == std::string_view::npos ? s.size() : point;
    long long position = static_cast<long long>(intDigits) - 1;  // of the digit at hand
    long long magnitude = 0;
    bool found = false;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '.') continue;
        if (!IsDigit(s[i])) break;
        if (!found && s[i] != '0') {
            found = true;
            magnitude = position;
        }
        --position;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        long long e = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            // Exponent digits stop adding once e reaches one billion, which keeps e far from
            // overflow while still marking the value as huge or tiny.
            if (e < 1'000'000'000) e = e * 10 + (s[i] - '0');
        }
        magnitude += neg ? -e : e;
    }
    return magnitude;
}

}  // namespace

std::string FormatNumber(std::int64_t value) {
    char buf[24];
    // 24 bytes hold the longest int64 text, a sign and 19 digits.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::int32_t ParseNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kCap = std::int64_t(1) << 32;  // beyond either end of int32
    std::int64_t v = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Digits stop adding once v reaches 2^32, so v never overflows, and after the sign any
        // such value is clamped: "-99999999999" gives INT32_MIN.
        if (v < kCap) v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v > kMax ? kMax : v < kMin ? kMin : v);
}

std::uint8_t ParseNumberLow8(std::string_view text) { return Low8(ParseNumber(text)); }
std::uint16_t ParseNumberLow16(std::string_view text) { return Low16(ParseNumber(text)); }

std::string FormatFlag(bool on) { return on ? "1" : "0"; }

bool ParseFlag(std::string_view text) {
    // Casting to unsigned tests the two's-complement low bit, so "-1" is true and "2" is false.
    return (static_cast<std::uint32_t>(ParseNumber(text)) & 1u) != 0;
}

std::string FormatNumberList(std::span<const std::uint8_t> values) { return JoinNumbers(values); }
std::string FormatNumberList(std::span<const std::uint16_t> values) { return JoinNumbers(values); }

std::optional<std::vector<std::int32_t>> ParseNumberList(std::string_view text,
                                                         std::size_t maxCount) {
    std::vector<std::int32_t> out;
    // Empty text gives no elements, while "," gives two zeros.
    if (text.empty()) return out;
    std::size_t pos = 0;
    while (true) {
        // Checked before each push, so exactly maxCount elements are allowed; one more piece gives
        // nullopt, and a maxCount of 0 rejects any non-empty text.
        if (out.size() == maxCount) return std::nullopt;
        const auto comma = text.find(',', pos);
        out.push_back(ParseNumber(text.substr(pos, comma - pos)));  // to the end without a comma
        if (comma == std::string_view::npos) return out;
        pos = comma + 1;
    }
}

std::string FormatColour(Colour colour) {
    std::string out;
    for (const std::uint8_t c : {colour.red, colour.green, colour.blue}) {
        if (!out.empty()) out += ',';
        // Always three digits per component: 5 is written "005".
        out += static_cast<char>('0' + c / 100);
        out += static_cast<char>('0' + c / 10 % 10);
        out += static_cast<char>('0' + c % 10);
    }
    return out;
}

std::optional<Colour> ParseColour(std::string_view text) {
    const auto rgb = ExactLow8<3>(text);
    if (!rgb) return std::nullopt;
    return Colour{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
}

std::string FormatAddressList(const AddressList& addresses) {
    return FormatNumberList(std::span<const std::uint8_t>(addresses));
}

std::optional<AddressList> ParseAddressList(std::string_view text) { return ExactLow8<8>(text); }

std::string FormatReal(double value) {
    char buf[64];
    // General format with precision 6 gives the same digits as "%g".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

double ParseReal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars takes a '-' of its own; after our sign there must be none.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double v = 0.0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars found no number here, for example after a sign or in plain text.
    if (r.ec == std::errc::invalid_argument) return 0.0;
    if (r.ec == std::errc::result_out_of_range) {
        // On out_of_range, from_chars gives no value, so the magnitude decides the result: "1e400"
        // gives 400 and HUGE_VAL, while "1e-400" gives -400 and 0.
        v = DecimalMagnitude(std::string_view(first, std::size_t(r.ptr - first))) > 0 ? HUGE_VAL
                                                                                       : 0.0;
    }
    // The sign is applied last, so "-1e400" gives -HUGE_VAL.
    return negative ? -v : v;
}

}  // namespace settings
