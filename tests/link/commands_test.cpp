// Every single command writes exactly its reports and reads exactly its replies.
#include <functional>
#include <string>

#include "link/head_constants.h"
#include "link_fixture.h"

namespace linktest {
namespace {

using headlink::CUSBChannel;

// One table row: the command to run on the channel, every report it must write in order, and how
// many replies the simulated head must have delivered for it.
struct CommandCase {
    std::string name;
    std::function<bool(CUSBChannel&)> send;
    std::vector<headlink::Report> reports;
    int replies;
};

// Builds count consecutive byte values from `from`, wrapping past 0xFF through the mask, so Seq(1,
// 64) gives 1 to 64, the same bytes as the block filled in Cases.
std::vector<int> Seq(int from, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back((from + i) & 0xFF);
    return v;
}

std::vector<CommandCase> Cases() {
    // H builds a command header report: 0xAA, 0x55 and then the command code, placed from byte 1
    // of the report.
    auto H = [](int code) { return MakeReport({{1, {0xAA, 0x55, code}}}); };
    std::array<std::uint8_t, 64> block{};
    // The block holds 1 to 64 so that its data report can be matched against Seq(1, 64).
    for (int i = 0; i < 64; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    // The identity text that the options report must carry from byte 8 on.
    std::vector<int> access = Text("XY01234567");
    return {
        {"UnitReceive", [](CUSBChannel& c) { std::uint8_t a, b; return c.UnitReceive(a, b); },
         {H(0x1A), MakeReport({{1, {0x20, 0x00, 0x02, 0x01, 0x01}}})}, 2},
        {"UnitSend", [](CUSBChannel& c) { return c.UnitSend(0x01, 0xFE); },
         {H(0x1B), MakeReport({{1, {0x20, 0x00, 0x02, 0x01, 0x01}}}), MakeReport({{1, {0x01, 0xFE}}})},
         1},
        {"ProbeState", [](CUSBChannel& c) { return c.ProbeState(); },
         {H(0x1C), MakeReport({{1, {0x01}}})}, 1},
        {"WriteBlock", [block](CUSBChannel& c) { return c.WriteBlock(200, block); },
         {H(0x20), MakeReport({{1, {200}}}), MakeReport({{1, Seq(1, 64)}})}, 0},
        {"ReadBlock",
         [](CUSBChannel& c) { std::array<std::uint8_t, 64> b; return c.ReadBlock(249, b); },
         {H(0x21), MakeReport({{1, {249, 0x40}}})}, 1},
        {"WriteMem64", [block](CUSBChannel& c) { return c.WriteMem(0x1234, 64, block); },
         {H(0x22), MakeReport({{1, {0x12, 0x34, 64}}}), MakeReport({{1, Seq(1, 64)}})}, 0},
        {"ReadMem26",
         [](CUSBChannel& c) { std::array<std::uint8_t, 26> b; return c.ReadMem(0xA300, 26, b); },
         {H(0x23), MakeReport({{1, {0xA3, 0x00, 26}}})}, 1},
        {"ReadIo", [](CUSBChannel& c) { headlink::IoRecord io; return c.ReadIo(io); }, {H(0x24)}, 1},
        {"WriteIo",
         [](CUSBChannel& c) {
             // IO byte n shows up at report byte n + 1: bytes 8 and 63 are expected at 9 and 64.
             headlink::IoRecord io;
             io.bytes[8] = 1;
             io.bytes[63] = 7;
             return c.WriteIo(io);
         },
         {H(0x25), MakeReport({{9, {1}}, {64, {7}}})}, 1},
        {"ReadRaw",
         [](CUSBChannel& c) { std::array<std::uint16_t, 64> v; return c.ReadRaw(40, 0x37, 0x1A, v); },
         {MakeReport({{1, {0xAA, 0x55, 0x30, 0x20, 40, 0x55, 0xAA, 0x37, 0x1A}}})}, 2},
        {"WriteOptions",
         [](CUSBChannel& c) {
             // The options report carries the second identity field, so the identity is set before
             // the write.
             c.SetHeadIdentity({"", "XY01234567"});
             return c.WriteOptions(249, 0, 0x04, 0x04);
         },
         {MakeReport({{1, {0xAA, 0x55, 0x40, 249, 0, 0x04, 0x04}}, {8, access}})}, 0},
        {"SelectUnit", [](CUSBChannel& c) { return c.SelectUnit(0x71, 1 << 5); },
         {MakeReport({{1, {0xAA, 0x55, 0x50, 0x71, 0x20}}})}, 0},
        {"LcdShortIsPadded", [](CUSBChannel& c) { return c.LcdText("FAIL"); },
         {MakeReport({{1, {0xAA, 0x55, 0xB0}}, {9, Text(" SENSOR TESTER  ")}, {26, Text("FAIL")}})}, 0},
        {"LcdLongIsCut", [](CUSBChannel& c) { return c.LcdText("0123456789ABCDEFGHIJ"); },
         {MakeReport({{1, {0xAA, 0x55, 0xB0}},
                      {9, Text(" SENSOR TESTER  ")},
                      {26, Text("0123456789ABCDEF")}})},
         0},
        {"Restart", [](CUSBChannel& c) { return c.Restart(); }, {H(0xFD)}, 0},
        {"ReadFwInfo", [](CUSBChannel& c) { headlink::Payload p; return c.ReadFwInfo(p); }, {H(0xFF)}, 1},
    };
}

// gtest builds a separate fixture for every case, so the trace and reply count start out with that
// case only.
class CommandBytes : public LinkFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandBytes, SendsExactReportsAndReadsItsReplies) {
    const CommandCase& c = GetParam();
    EXPECT_TRUE(c.send(channel));
    const auto sent = Sent();
    // Sizes are asserted first so the loop below never indexes past either vector.
    ASSERT_EQ(sent.size(), c.reports.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], c.reports[i]) << "report " << i;
    EXPECT_EQ(RepliesDelivered(), c.replies);
}

// Each case's name becomes its test name, so names must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, CommandBytes, ::testing::ValuesIn(Cases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Each pair is (values asked for, replies expected).
class RawReplyCount : public LinkFixture, public ::testing::WithParamInterface<std::pair<int, int>> {};

// The pairs 0→1, 32→1, 33→2 and 64→2 show one reply per started group of 32 values, with a count
// of zero still reading one reply.
TEST_P(RawReplyCount, ReadsOneReplyPer32Values) {
    const auto [count, replies] = GetParam();
    std::array<std::uint16_t, 64> values{};
    ASSERT_TRUE(channel.SelectUnit(0x70, 1));
    // Clearing the trace after the select leaves only the ReadRaw report to count.
    head->ClearTrace();
    EXPECT_TRUE(channel.ReadRaw(static_cast<std::uint8_t>(count), 0x07, 0x00, values));
    EXPECT_EQ(RepliesDelivered(), replies);
    EXPECT_EQ(Sent().size(), 1u);
    // The factory's first unit has 40 channels, all read within its limits.
    for (int i = 0; i < std::min(count, 40); ++i) EXPECT_GT(values[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, RawReplyCount,
                         ::testing::Values(std::pair{0, 1}, std::pair{1, 1}, std::pair{32, 1},
                                           std::pair{33, 2}, std::pair{64, 2}));

TEST_F(LinkFixture, ReadMemKeepsOnlyTheBytesAskedFor) {
    // Head memory from 768 holds 0x5A. The buffer starts as 0xEE, so any byte written beyond the
    // 26 asked for stands out.
    head->SetMemory(768, std::vector<std::uint8_t>(64, 0x5A));
    std::array<std::uint8_t, 30> out{};
    out.fill(0xEE);
    ASSERT_TRUE(channel.ReadMem(768, 26, out));
    for (int i = 0; i < 26; ++i) EXPECT_EQ(out[i], 0x5A);
    for (int i = 26; i < 30; ++i) EXPECT_EQ(out[i], 0xEE) << "byte past the record was overwritten";
}

// A unit's parameter record sits at unit × 640 + 768. Unit 2 gives 2048, sent as 0x08, 0x00 with
// length 26. The data report copies the encoded record from byte 1, and the head's memory and the
// channel's mirror must both hold it afterwards.
TEST_F(LinkFixture, UnitParameterWriteSends64DataBytesWithTheRecordFirst) {
    headlink::UnitParameterRecord record;
    record.flags = 0x07;
    record.PEARSONTHRES = 0.75;
    record.USERGAIN = 5;
    record.DELAYTIME = 3;
    ASSERT_TRUE(channel.WriteUnitParameterRecord(2, record));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], MakeReport({{1, {(2 * 640 + 768) >> 8, (2 * 640 + 768) & 0xFF, 26}}}));
    const auto bytes = record.Encode();
    for (int i = 0; i < 26; ++i) EXPECT_EQ(sent[2][1 + i], bytes[i]);
    const auto stored = head->Memory(2 * 640 + 768, 26);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), bytes.begin()));
    EXPECT_EQ(channel.UnitParameters().USERGAIN, 5);
}

}  // namespace
}  // namespace linktest
