// Reading the offered version and the local name of a download.
#include <gtest/gtest.h>

#include "tools/update/version_info.h"

namespace {

using tools::PackVersion;

// Each piece keeps its low 8 bits: 256 becomes 0, 257 becomes 1, and -1 becomes 255. "7x" reads as
// 7, and a leading blank or "+" is accepted.
TEST(OfferedVersion, ReadsFirstFourPiecesLowEightBitsEach) {
    const struct {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"1.1.0.14", PackVersion(1, 1, 0, 14)},
        {"1.1.0.15.99", PackVersion(1, 1, 0, 15)},   // a fifth piece is ignored
        {"1.1.0.14.200", PackVersion(1, 1, 0, 14)},
        {"256.257.0.1", PackVersion(0, 1, 0, 1)},    // low 8 bits
        {" 2.7x.-1.+9", PackVersion(2, 7, 255, 9)},  // blanks, trailing text, signs
        {"a.b.c.d", PackVersion(0, 0, 0, 0)},
        {"1.2", PackVersion(1, 2, 0, 0)},            // missing pieces count as 0
        {"3.", PackVersion(3, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tools::ParseOfferedVersion(c.text), c.expected);
    }
}

TEST(OfferedVersion, TextWithoutDotIsNoVersion) {
    // Commas are not dots, so "1,1,0,14" is no version, just like the empty text.
    for (const char* text : {"", "1", "1,1,0,14", "ver"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tools::ParseOfferedVersion(text), std::nullopt);
    }
}

TEST(OfferedVersion, ComparesAsUnsignedNumbers) {
    // A first piece of 128 or more must not turn the packed number negative.
    EXPECT_GT(*tools::ParseOfferedVersion("200.0.0.0"), *tools::ParseOfferedVersion("1.255.255.255"));
    EXPECT_GT(*tools::ParseOfferedVersion("1.1.1.0"), *tools::ParseOfferedVersion("1.1.0.255"));
}

TEST(LocalName, IsTheTextAfterTheLastSlash) {
    EXPECT_EQ(tools::LocalNameFromUrl("http://host/software/new.exe"), "new.exe");
    // A URL ending in a slash names no file; the update check test shows the message this leads
    // to.
    EXPECT_EQ(tools::LocalNameFromUrl("http://host/software/"), "");
    EXPECT_EQ(tools::LocalNameFromUrl("new.exe"), "new.exe");
}

TEST(LocalName, OnlyBareFileNamesArePlain) {
    for (const char* name :
         {"new.exe", "station-1.1.0.15.bin", "新版本.exe", ".hidden", "setup..2.exe", "x..exe", "a.."}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tools::IsPlainFileName(name));
    }
    for (const char* name :
         {"", ".", "..", "...", "a/b", "a\\b", "..\\x.exe", "../x.exe", "/etc/x", "C:x.exe", "a\tb", "a\x7f"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(tools::IsPlainFileName(name));
    }
}

}  // namespace
