// Limits from a baseline and the channel order text.
#include "settings/dialogs/baseline_math.h"

#include <gtest/gtest.h>

namespace {

using settings::dialogs::AllowanceLimits;
using settings::dialogs::ChannelLimits;
using settings::dialogs::CutOrderText;
using settings::dialogs::OrderText;
using settings::dialogs::PercentageLimits;

TEST(BaselineMath, PercentageLimitsTruncateAndKeepSixteenBits) {
    struct Case {
        std::uint16_t reference;
        std::int32_t percentage;
        ChannelLimits expected;
    };
    const Case cases[] = {
        {1005, 10, {904, 1105}},      // 904.5 and 1105.5
        {0, 50, {0, 0}},
        {65535, 10, {58981, 6552}},   // 72088.5 keeps its low 16 bits
        {1005, -10, {1105, 904}},
        {1000, 150, {65036, 2500}},   // -500 wraps
        {3, 33, {2, 3}},              // 2.01 and 3.99
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentageLimits(c.reference, c.percentage), c.expected) << c.reference << " " << c.percentage;
}

TEST(BaselineMath, AllowanceLimitsWrapInSixteenBits) {
    EXPECT_EQ(AllowanceLimits(50, 100, 100), (ChannelLimits{65486, 150}));
    EXPECT_EQ(AllowanceLimits(65500, 100, 0), (ChannelLimits{65500, 64}));
    EXPECT_EQ(AllowanceLimits(1000, 65536, -1), (ChannelLimits{1001, 1000}));
}

TEST(BaselineMath, OrderTextIsCutIntoThreeCharacterFields) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> entries;
    };
    const Case cases[] = {
        {"02,01,00", {2, 1, 0}},
        {"2,1,0", {2}},             // "2,1" and ",0": the second field holds no number
        {"00,01,0", {0, 1}},        // a last field of one character is dropped
        {"00,01,10", {0, 1, 10}},   // one of two characters is used
        {"   05", {0, 5}},          // a field of blanks is 0
        {"ab,07", {7}},
        {"-1,300", {255, 44}},      // low 8 bits
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CutOrderText(c.text), c.entries) << c.text;

    std::string many;
    for (int i = 0; i < 80; ++i) many += "01,";
    EXPECT_EQ(CutOrderText(many).size(), 64u);  // never more entries than the head's order holds
}

TEST(BaselineMath, OrderTextShowsTwoDigitEntries) {
    const std::uint8_t order[] = {2, 1, 0, 100};
    EXPECT_EQ(OrderText(order, 3), "02,01,00");
    EXPECT_EQ(OrderText(order, 4), "02,01,00,100");
    EXPECT_EQ(OrderText(order, 0), "");
}

}  // namespace
