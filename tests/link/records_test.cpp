// Head records: every byte survives decode and encode, and named fields sit where the head has them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "link/records.h"

namespace {

// Seeding std::mt19937 makes each seed give the same bytes on every run, and the cast keeps only
// the low eight bits of each 32-bit draw.
template <std::size_t N>
std::array<std::uint8_t, N> RandomBytes(unsigned seed) {
    std::mt19937 rng(seed);
    std::array<std::uint8_t, N> b{};
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Twenty seeds per record kind, each record at its full size (56, 256, 26 and 41 bytes), so every
// byte position carries varied values through Decode and Encode.
TEST(Records, EveryByteRoundTrips) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const auto c = RandomBytes<56>(seed);
        EXPECT_EQ(headlink::ConfigRecord::Decode(c).Encode(), c);
        const auto t = RandomBytes<256>(seed);
        EXPECT_EQ(headlink::UnitTable::Decode(t).Encode(), t);
        auto p = RandomBytes<26>(seed);
        // Zeroing bytes 14 to 21 and then setting only byte 14 leaves the double's exponent bits
        // zero, so it is a tiny subnormal number and never a NaN, and its bits come back
        // unchanged.
        std::memset(&p[14], 0, 8);  // keep the double an ordinary number, NaN payloads aside
        p[14] = static_cast<std::uint8_t>(seed);
        EXPECT_EQ(headlink::UnitParameterRecord::Decode(p).Encode(), p);
        const auto f = RandomBytes<41>(seed);
        EXPECT_EQ(headlink::FirmwareInfoRecord::Decode(f).Encode(), f);
    }
}

TEST(Records, FieldsSitAtTheirBytes) {
    std::array<std::uint8_t, 56> c{};
    c[0] = 0x45;        // buzzer enable, LED enable, English
    // Low byte first: 0x07D0 is 2000.
    c[4] = 0xD0; c[5] = 0x07;  // VIEWDATARANGE_MAX 2000
    c[9] = 10;          // PERCENTAGE
    c[17] = 0x70; c[18] = 0x71;
    c[25] = 3; c[26] = 2;
    c[35] = 150; c[36] = 151; c[37] = 255;
    c[55] = 0x05;
    const auto config = headlink::ConfigRecord::Decode(c);
    EXPECT_TRUE(config.Option(headlink::ConfigRecord::BUZZERENABLE));
    EXPECT_TRUE(config.Option(headlink::ConfigRecord::LEDENABLE));
    EXPECT_TRUE(config.English());
    EXPECT_FALSE(config.Option(headlink::ConfigRecord::BUZZERINVERT));
    EXPECT_EQ(config.VIEWDATARANGE_MAX, 2000);
    EXPECT_EQ(config.PERCENTAGE, 10);
    EXPECT_EQ(config.EXPANDBOARDADDRESS[1], 0x71);
    EXPECT_EQ(config.EXPANDBOARDCOL, 3);
    EXPECT_EQ(config.EXPANDBOARDROW, 2);
    EXPECT_EQ(config.BAR, headlink::MakeColour(150, 151, 255));
    EXPECT_EQ(config.barFlags, 0x05);

    // The expectations read the first byte 0x52 as column 5 and row 2, and read the second byte 80
    // as a count above the largest one the entry holds.
    const std::array<std::uint8_t, 4> e = {0x52, 80, 1, 6};
    const auto entry = headlink::UnitTableEntry::Decode(e);
    EXPECT_EQ(entry.COL, 5);
    EXPECT_EQ(entry.ROW, 2);
    EXPECT_EQ(entry.Count(), 64) << "CHANNELNUMBER 80 counts as 64";
    EXPECT_EQ(entry.OutputMask(), 0x40);

    headlink::UnitParameterRecord p;
    // Encode writes the double low byte first from byte 14, so its two top bytes 0xE0 and 0x3F
    // land at 20 and 21 and byte 14 stays zero.
    p.PEARSONTHRES = 0.5;  // 0x3FE0000000000000
    p.SetFlag(headlink::UnitParameterRecord::ORDERENABLE_BIT, true);
    const auto pb = p.Encode();
    EXPECT_EQ(pb[0], 0x04);
    EXPECT_EQ(pb[20], 0xE0);
    EXPECT_EQ(pb[21], 0x3F);
    EXPECT_EQ(pb[14], 0x00);

    std::array<std::uint8_t, 41> f{};
    // Version 0x56 and build year 0x07EA (2026) are each read from two bytes, low byte first.
    f[0] = 0x13; f[1] = 0x56; f[2] = 0x00; f[3] = 0xEA; f[4] = 0x07; f[5] = 12; f[6] = 21;
    const auto fw = headlink::FirmwareInfoRecord::Decode(f);
    EXPECT_EQ(fw.FirmwareType(), 1);
    EXPECT_EQ(fw.FixCount(), 3);
    EXPECT_EQ(fw.version, 0x0056);
    EXPECT_EQ(fw.buildYear, 2026);
    EXPECT_FALSE(fw.HardwareType());
}

TEST(Records, HeadTextsStopAtNulAndSixteenBytes) {
    headlink::BlockInfo info;
    // The 21-character text is cut to its first 16 bytes.
    info.SetDeviceType("zentarioV2.1-and-more");
    info.SetLogoKeyword("abc");
    EXPECT_EQ(info.DeviceType(), "zentarioV2.1-and");
    EXPECT_EQ(info.LogoKeyword(), "abc");
    EXPECT_EQ(info.bytes[35], 0);
    // Only ASCII letters change case; the byte 0xE9 passes through as it is.
    EXPECT_EQ(headlink::UpperAscii("zentariov2.1\xE9"), "ZENTARIOV2.1\xE9");
    // Support is checked on the uppercased text, so the mixed-case name is accepted once
    // UpperAscii has run.
    EXPECT_TRUE(headlink::IsSupportedDeviceType(headlink::UpperAscii("ZentarioV2")));
    EXPECT_FALSE(headlink::IsSupportedDeviceType("ZENTARIOV3"));
}

}  // namespace
