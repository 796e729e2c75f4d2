#pragma once
// The value forms of the station's INI files, each as a format and a parse function. Formatting
// and parsing never depend on the process locale.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// No unit-area array has more entries; longer lists are not taken.
inline constexpr std::size_t kMaxListElements = 64;

// number: written as "%d". Read as decimal text: leading blanks skipped, an optional sign, then
// digits up to the first other character; no digits give 0. A result outside the signed 32-bit
// range saturates to INT32_MIN / INT32_MAX.
std::string FormatNumber(std::int64_t value);
std::int32_t ParseNumber(std::string_view text);

// The low bits a narrower field keeps (300 in a u8 field becomes 44, 70000 in a u16 field 4464).
constexpr std::uint8_t Low8(std::int32_t n) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(n));
}
constexpr std::uint16_t Low16(std::int32_t n) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(n));
}
std::uint8_t ParseNumberLow8(std::string_view text);
std::uint16_t ParseNumberLow16(std::string_view text);

// flag: written "0" or "1"; read as a number whose lowest bit is the flag.
std::string FormatFlag(bool on);
bool ParseFlag(std::string_view text);

// number list: "%d" of each value joined by "," (no spaces, no comma after the last; an empty
// list is the empty text). Read: split at every comma; every piece, empty ones included, is one
// element read as a number ("1,,3" is 1, 0, 3 and "5," is 5, 0); the empty text is no elements.
// More than `maxCount` elements give nullopt.
std::string FormatNumberList(std::span<const std::uint8_t> values);
std::string FormatNumberList(std::span<const std::uint16_t> values);
std::optional<std::vector<std::int32_t>> ParseNumberList(std::string_view text,
                                                         std::size_t maxCount);

// colour: "%03d,%03d,%03d" of red, green, blue. Read as a number list, taken only when it holds
// exactly 3 elements (low 8 bits of each); otherwise nullopt and the field stays as it is.
struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Colour&) const = default;
};
std::string FormatColour(Colour colour);
std::optional<Colour> ParseColour(std::string_view text);

// address list: the 8 expand-board addresses as "%d,...". Read as a number list, taken only when
// it holds exactly 8 elements (low 8 bits of each); otherwise nullopt.
using AddressList = std::array<std::uint8_t, 8>;
std::string FormatAddressList(const AddressList& addresses);
std::optional<AddressList> ParseAddressList(std::string_view text);

// real: "%g" (six significant digits, trailing zeros dropped: 0.123456789 is "0.123457").
// Read: leading blanks, optional sign, digits with optional fraction and exponent (also "inf",
// "nan"); no number gives 0; a magnitude beyond double gives +-HUGE_VAL, one below it 0.
std::string FormatReal(double value);
double ParseReal(std::string_view text);

}  // namespace settings
