// Threads sharing one link never interleave reports, and a silent head never holds them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "link_fixture.h"

namespace linktest {
namespace {

using namespace std::chrono;

TEST_F(LinkFixture, TwoThreadsNeverInterleaveAndEachReadsItsOwnReply) {
    head->SetPollInterval(microseconds(50));
    std::array<std::uint8_t, 64> pattern{};
    pattern.fill(0x3C);
    head->SetMemory(0x2000, std::vector<std::uint8_t>(pattern.begin(), pattern.end()));
    std::atomic<int> wrongBlock{0}, wrongMem{0};

    std::thread blocks([&] {
        for (int i = 0; i < 200; ++i) {
            std::array<std::uint8_t, 64> b{};
            channel.ReadBlock(headlink::BLOCK_INFO, b);
            if (headlink::UpperAscii(headlink::BlockInfo{b}.DeviceType()) != "ZENTARIOV2.1") ++wrongBlock;
        }
    });
    std::thread memory([&] {
        for (int i = 0; i < 200; ++i) {
            std::array<std::uint8_t, 64> m{};
            channel.ReadMem(0x2000, 64, m);
            if (m != pattern) ++wrongMem;
        }
    });
    blocks.join();
    memory.join();
    EXPECT_EQ(wrongBlock, 0);
    EXPECT_EQ(wrongMem, 0);

    // On the wire every command is a header report followed by its own second report.
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 800u);
    for (std::size_t i = 0; i < sent.size(); i += 2) {
        ASSERT_EQ(sent[i][1], 0xAA) << i;
        const bool block = sent[i][3] == headlink::CMD_READ_BLOCK;
        EXPECT_EQ(sent[i + 1][1], block ? headlink::BLOCK_INFO : 0x20) << i;
    }
}

TEST_F(LinkFixture, SilentHeadFailsWithinTheTimeoutAndHandsNothing) {
    channel.SetReadTimeout(milliseconds(200));
    std::array<std::uint8_t, 64> first{}, second{};
    ASSERT_TRUE(channel.ReadBlock(headlink::BLOCK_INFO, first));
    second.fill(0x5A);

    head->SetSilent(true);
    const auto start = steady_clock::now();
    EXPECT_FALSE(channel.ReadBlock(headlink::BLOCK_CONFIG, second));
    const auto took = steady_clock::now() - start;
    EXPECT_GE(took, milliseconds(200));
    EXPECT_LT(took, milliseconds(1000));
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](auto b) { return b == 0x5A; }))
        << "a failed read hands the caller nothing, least of all the previous reply";

    // A two-reply command gives up after its first missing reply (after waiting one time-out
    // for the stream to go quiet, as every command after a failed one does).
    std::array<std::uint16_t, 64> values{};
    const auto rawStart = steady_clock::now();
    EXPECT_FALSE(channel.ReadRaw(64, 7, 0, values));
    EXPECT_LT(steady_clock::now() - rawStart, milliseconds(600));

    head->SetSilent(false);
    EXPECT_TRUE(channel.ReadBlock(headlink::BLOCK_CONFIG, second));
}

TEST_F(LinkFixture, MirrorsKeepTheLastGoodReadWhenTheHeadIsGone) {
    ASSERT_TRUE(channel.ReadConfigRecord());
    ASSERT_TRUE(channel.ReadUnitTable());
    bus->Unplug(headId);
    EXPECT_FALSE(channel.ReadConfigRecord());
    EXPECT_FALSE(channel.ReadUnitTable());
    EXPECT_FALSE(channel.WriteConfigRecord());
    EXPECT_FALSE(channel.IoStep(headlink::IoRecord::kBuzzer, 1));
    EXPECT_EQ(channel.Config().EXPANDBOARDCOL, 2);
    EXPECT_EQ(channel.UnitTableMirror().entries[1].COL, 1);
}

}  // namespace
}  // namespace linktest
