// Value forms of the station's INI files: how each is written and what a text reads as.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/ini/ini_values.h"

namespace {

using namespace settings;

// Each case reads one text four ways. Narrowing works like plain wrap-around: " -12" gives
// 256-12=244 and 65536-12=65524, and "70000" gives 70000-273*256=0x70 and 70000-65536=4464. The
// flag rows follow the lowest bit of the number, so "2" and "300" are false while "3,4" and "-1"
// are true.
TEST(IniValues, NumbersAndFlags) {
    struct Case {
        const char* text;
        std::int32_t number;
        std::uint8_t low8;
        std::uint16_t low16;
        bool flag;
    };
    // Values past the int32 range clamp to these bounds. Their low bits are then all ones for kMax
    // (255, 65535) and all zeros for kMin (0, 0).
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        {"", 0, 0, 0, false},
        {"abc", 0, 0, 0, false},
        {"1", 1, 1, 1, true},
        {"2", 2, 2, 2, false},
        {" -12", -12, 244, 65524, false},
        {"\t+7", 7, 7, 7, true},
        {"12abc", 12, 12, 12, false},
        {"3,4", 3, 3, 3, true},
        {"- 5", 0, 0, 0, false},
        {"--5", 0, 0, 0, false},
        {"300", 300, 44, 300, false},
        {"70000", 70000, 0x70, 4464, false},
        {"-1", -1, 255, 65535, true},
        {"0000000000000000000000042", 42, 42, 42, false},
        {"2147483647", kMax, 255, 65535, true},
        {"2147483648", kMax, 255, 65535, true},  // saturates, as the platform's atoi does
        {"99999999999999999999999", kMax, 255, 65535, true},
        {"-2147483648", kMin, 0, 0, false},
        {"-99999999999999999999999", kMin, 0, 0, false},
    };
    // SCOPED_TRACE names the failing text, since the four checks share one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNumber(c.text), c.number);
        EXPECT_EQ(ParseNumberLow8(c.text), c.low8);
        EXPECT_EQ(ParseNumberLow16(c.text), c.low16);
        EXPECT_EQ(ParseFlag(c.text), c.flag);
    }
    // FormatNumber gives plain decimal with no padding, and still prints the most negative int32
    // in full.
    EXPECT_EQ(FormatNumber(0), "0");
    EXPECT_EQ(FormatNumber(-12), "-12");
    EXPECT_EQ(FormatNumber(65535), "65535");
    EXPECT_EQ(FormatNumber(kMin), "-2147483648");
    // A flag is written as a single digit, which ParseFlag reads back with the same value.
    EXPECT_EQ(FormatFlag(true), "1");
    EXPECT_EQ(FormatFlag(false), "0");
}

// ParseNumberList yields nullopt only when the text holds more fields than `max`. Empty text is an
// engaged but empty list. An empty field reads as 0, so a trailing comma adds one more 0 element,
// and "," alone is two.
TEST(IniValues, NumberLists) {
    using List = std::optional<std::vector<std::int32_t>>;
    struct Case {
        std::string text;
        std::size_t max;
        List list;
    };
    // 64 comma-separated ones fill a limit of 64 exactly. Adding "," or ",1" makes a 65th field,
    // so those two cases expect nullopt.
    std::string sixtyFour = "1";
    for (int i = 1; i < 64; ++i) sixtyFour += ",1";
    const Case cases[] = {
        {"", 64, List(std::in_place)},
        {"523", 64, List{{523}}},
        {"1,,3", 64, List{{1, 0, 3}}},
        {"5,", 64, List{{5, 0}}},
        {",", 64, List{{0, 0}}},
        {" 1, -2 ,x3", 64, List{{1, -2, 0}}},
        {"70000,1", 64, List{{70000, 1}}},
        {sixtyFour, 64, List{std::vector<std::int32_t>(64, 1)}},
        {sixtyFour + ",", 64, std::nullopt},
        {sixtyFour + ",1", 64, std::nullopt},
        {"1,2,3,4", 3, std::nullopt},
        {"1", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNumberList(c.text, c.max), c.list);
    }
    // A long list read back is not held beyond the limit.
    std::string huge(1'000'000, ',');
    // A million commas make 1,000,001 empty fields. The nullopt expected here holds only while
    // kMaxListElements is smaller than that.
    EXPECT_EQ(ParseNumberList(huge, kMaxListElements), std::nullopt);

    const std::array<std::uint16_t, 4> u16{523, 0, 65535, 7};
    EXPECT_EQ(FormatNumberList(std::span<const std::uint16_t>(u16)), "523,0,65535,7");
    // first(1) leaves one element, which is written with no comma. The empty span at the next line
    // writes an empty string.
    EXPECT_EQ(FormatNumberList(std::span<const std::uint16_t>(u16).first(1)), "523");
    EXPECT_EQ(FormatNumberList(std::span<const std::uint16_t>()), "");
    const std::array<std::uint8_t, 3> u8{3, 255, 0};
    EXPECT_EQ(FormatNumberList(u8), "3,255,0");
    // Round trip. Unsigned 16-bit values come back as int32, so 65535 stays 65535 rather than
    // turning negative.
    const auto back = ParseNumberList(FormatNumberList(std::span<const std::uint16_t>(u16)), 64);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (std::vector<std::int32_t>{523, 0, 65535, 7}));
}

TEST(IniValues, ColoursAndAddressListsNeedTheirExactCount) {
    // Each colour part is zero-padded to three digits.
    EXPECT_EQ(FormatColour({255, 0, 128}), "255,000,128");
    EXPECT_EQ(FormatColour({7, 42, 100}), "007,042,100");
    struct ColourCase {
        const char* text;
        std::optional<Colour> colour;
    };
    // Only exactly three fields parse, and a trailing comma counts as a fourth. Each part keeps
    // its low 8 bits: 300 gives 44, -1 gives 255, 256 gives 0.
    const ColourCase colours[] = {
        {"255,000,128", Colour{255, 0, 128}},
        {"1,,3", Colour{1, 0, 3}},
        {"300,-1,256", Colour{44, 255, 0}},
        {" 1, 2, 3", Colour{1, 2, 3}},
        {"1,2", std::nullopt},
        {"1,2,3,", std::nullopt},
        {"1,2,3,4", std::nullopt},
        {"", std::nullopt},
        {"255", std::nullopt},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseColour(c.text), c.colour);
    }

    // Address lists need exactly eight fields. Each keeps its low 8 bits, so 511 reads as 255.
    // Seven commas are eight empty fields, which read as all zeros.
    const AddressList addresses{1, 2, 3, 4, 5, 6, 7, 255};
    EXPECT_EQ(FormatAddressList(addresses), "1,2,3,4,5,6,7,255");
    struct AddressCase {
        const char* text;
        std::optional<AddressList> list;
    };
    const AddressCase lists[] = {
        {"1,2,3,4,5,6,7,255", addresses},
        {"1,2,3,4,5,6,7,511", addresses},
        {",,,,,,,", AddressList{}},
        {"1,2,3", std::nullopt},
        {"1,2,3,4,5,6,7", std::nullopt},
        {"1,2,3,4,5,6,7,8,9", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseAddressList(c.text), c.list);
    }
}

TEST(IniValues, Reals) {
    struct Format {
        double value;
        const char* text;
    };
    // The expected texts match printf's %g with its default six significant digits. 0.123456789
    // rounds to 0.123457, and 1234567 switches to exponent form while 123456 does not. 0.9f
    // widened to double still prints "0.9".
    const Format formats[] = {
        {0.9, "0.9"},          {static_cast<double>(0.9f), "0.9"},
        {0.123456789, "0.123457"}, {0.95, "0.95"},
        {0.0, "0"},            {100.0, "100"},
        {-2.5, "-2.5"},        {1e-5, "1e-05"},
        {1234567.0, "1.23457e+06"}, {123456.0, "123456"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(FormatReal(f.value), f.text);
    }
    struct Parse {
        const char* text;
        double value;
    };
    // Leading blanks and one sign are accepted, and trailing junk is ignored. Text with no number
    // reads 0. Overflow gives ±HUGE_VAL and underflow gives 0, as strtod does.
    const Parse parses[] = {
        {"0.95", 0.95},   {" -1.5e2", -150.0}, {"+0.5", 0.5},  {".5", 0.5},
        {"7", 7.0},       {"0.9abc", 0.9},     {"abc", 0.0},   {"", 0.0},
        {"+-1", 0.0},     {"- 1", 0.0},        {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL},
        {"1e-999", 0.0},  {"0.123457", 0.123457},
    };
    for (const auto& p : parses) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(ParseReal(p.text), p.value);
    }
    // 400 nines overflow. The 400 zeros after the point underflow to 0.
    const std::string manyDigits = std::string(400, '9');
    EXPECT_EQ(ParseReal(manyDigits), HUGE_VAL);
    EXPECT_EQ(ParseReal("0." + std::string(400, '0') + "1"), 0.0);
}

}  // namespace
