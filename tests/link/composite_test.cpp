// Composite operations and procedures: what they read, write and keep.
#include <chrono>

#include "link_fixture.h"

namespace linktest {
namespace {

using namespace std::chrono;

TEST_F(LinkFixture, ConfigRecordRoundTripKeepsTheBlockTail) {
    auto block = head->Block(headlink::BLOCK_CONFIG);
    // Bytes 56 to 63 get marker values, so the read-modify-write must put them back untouched.
    for (int i = 56; i < 64; ++i) block[i] = static_cast<std::uint8_t>(0xC0 + i);
    head->SetBlock(headlink::BLOCK_CONFIG, block);

    ASSERT_TRUE(channel.ReadConfigRecord());
    headlink::ConfigRecord config = channel.Config();
    // The simulated head starts with a 2 by 2 expansion board layout.
    EXPECT_EQ(config.EXPANDBOARDROW, 2);
    EXPECT_EQ(config.EXPANDBOARDCOL, 2);
    config.GUIOVERD = 1;
    config.locks = 0x24;
    channel.SetConfig(config);
    ASSERT_TRUE(channel.WriteConfigRecord());

    const auto after = head->Block(headlink::BLOCK_CONFIG);
    // GUIOVERD lands in block byte 15 and locks in byte 1, while the marked tail is unchanged.
    for (int i = 56; i < 64; ++i) EXPECT_EQ(after[i], 0xC0 + i) << i;
    EXPECT_EQ(after[15], 1);
    EXPECT_EQ(after[1], 0x24);
}

// The unit table is read as four 64-byte reads from addresses 0, 64, 128 and 192. Each read is a
// header and an address report, which makes eight reports with the address reports at the odd
// places.
TEST_F(LinkFixture, UnitTableAndArraysComeFromTheirAddresses) {
    ASSERT_TRUE(channel.ReadUnitTable());
    const headlink::UnitTable table = channel.UnitTableMirror();
    EXPECT_EQ(table.entries[3].ROW, 1);
    EXPECT_EQ(table.entries[3].COL, 1);
    EXPECT_EQ(table.entries[3].CHANNELNUMBER, 40);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sent[2 * i + 1], MakeReport({{1, {0, 64 * i, 64}}}));

    head->ClearTrace();
    std::array<std::uint8_t, 128> bytes{};
    ASSERT_TRUE(channel.ReadUnitArray(headlink::UnitArray::THRESHOLD_LOW, 3, bytes));
    // Unit arrays sit at unit × 640 + offset. THRESHOLD_LOW for unit 3 is 3 × 640 + 512 = 2432,
    // read as two 64-byte chunks at 2432 and 2496.
    const int base = 3 * 640 + 512;
    const auto reads = Sent();
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[1], MakeReport({{1, {base >> 8, base & 0xFF, 64}}}));
    EXPECT_EQ(reads[3], MakeReport({{1, {(base + 64) >> 8, (base + 64) & 0xFF, 64}}}));
    const auto values = headlink::DecodeU16Array(bytes);
    const auto expected = head->Memory(static_cast<std::uint16_t>(base), 128);
    // The values are little-endian: value 39 is made from bytes 78 (low) and 79 (high).
    EXPECT_EQ(values[39], expected[78] | (expected[79] << 8));
}

TEST_F(LinkFixture, SetDeviceTypeReplacesOnlyItsField) {
    // Byte 5 and the logo keyword are set beforehand, so the device type write must leave both as
    // they were and leave byte 63 zero.
    auto info = head->Block(headlink::BLOCK_INFO);
    info[5] = 0x42;
    head->SetBlock(headlink::BLOCK_INFO, info);
    head->SetLogoKeyword("ACME");
    ASSERT_TRUE(channel.SetDeviceType(headlink::TextField("ZentarioV2")));
    headlink::BlockInfo read;
    ASSERT_TRUE(channel.ReadBlockInfo(read));
    EXPECT_EQ(read.DeviceType(), "ZentarioV2");
    EXPECT_EQ(read.LogoKeyword(), "ACME");
    EXPECT_EQ(read.bytes[5], 0x42);
    EXPECT_EQ(read.bytes[63], 0);
}

TEST_F(LinkFixture, UnitFirmwareQuerySelectsAsksAndDeselects) {
    headlink::UnitTableEntry entry;
    entry.ADDRESS = 0;
    entry.CHANNEL = 3;
    std::uint16_t version = 0;
    // An entry with CHANNEL 3 gives output mask 0x08 in the select report. The query selects unit
    // 0x70 with that mask, sends 0x01 0xFE as the unit data, and ends by selecting the same unit
    // with mask 0.
    ASSERT_TRUE(channel.QueryUnitFirmware(0x70, entry.OutputMask(), version));
    EXPECT_EQ(version, 0x0110);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent.front(), MakeReport({{1, {0xAA, 0x55, 0x50, 0x70, 0x08}}}));
    EXPECT_EQ(sent[3], MakeReport({{1, {0x01, 0xFE}}}));
    EXPECT_EQ(sent.back(), MakeReport({{1, {0xAA, 0x55, 0x50, 0x70, 0x00}}}));
}

TEST(SelectAddress, AddressNamesTheEntryOfTheBoardList) {
    headlink::ConfigRecord config;
    // SelectAddress uses entry.ADDRESS as an index into EXPANDBOARDADDRESS. An index past the end
    // gives the last entry, 0x77.
    config.EXPANDBOARDADDRESS = {0x70, 0x00, 0x72, 0, 0, 0, 0, 0x77};
    headlink::UnitTableEntry entry;
    entry.ADDRESS = 1;
    EXPECT_EQ(headlink::SelectAddress(config, entry), 0x00);  // entry 1 even though it is 0
    entry.ADDRESS = 2;
    EXPECT_EQ(headlink::SelectAddress(config, entry), 0x72);
    entry.ADDRESS = 15;  // out of range: stays inside the list
    EXPECT_EQ(headlink::SelectAddress(config, entry), 0x77);
}

// Real time: the pauses of the output start-up sequence, measured on the head's trace.
struct RealTimeLink : LinkFixture {
    // Factor 1.0 makes the fixture's pauses take their real length, so elapsed times can be
    // checked.
    RealTimeLink() : LinkFixture(1.0) {}
};

TEST_F(RealTimeLink, OutputStartupSequenceStepsAndPauses) {
    const auto start = steady_clock::now();
    // 100 ms is the pause P.
    ASSERT_TRUE(channel.RunOutputStartup(milliseconds(100)));
    // Two pauses P, five IO steps of two 10 ms pauses, 10 ms before the probe.
    EXPECT_GE(steady_clock::now() - start, milliseconds(2 * 100 + 5 * 20 + 10));
    const auto io = head->Io();
    EXPECT_EQ(io.bytes[1], 1);
    EXPECT_EQ(io.bytes[9], 1);
    EXPECT_EQ(io.bytes[8], 0);

    std::vector<steady_clock::time_point> commands;
    steady_clock::time_point probe{};
    for (const auto& e : head->Trace()) {
        // Only head-bound command headers (byte 1 is 0xAA) are kept with their times, which makes
        // commands line up with codes. The probe's time is noted on the side.
        if (e.direction != headsim::TraceEntry::Direction::ToHead || e.bytes[1] != 0xAA) continue;
        commands.push_back(e.time);
        if (e.bytes[3] == headlink::CMD_PROBE_STATE) probe = e.time;
    }
    const auto sent = Sent();
    std::vector<int> codes;
    for (const auto& r : sent)
        if (r[1] == 0xAA && r[2] == 0x55) codes.push_back(r[3]);
    // Each IO step is a read (0x24) and then a write (0x25), with the probe (0x1C) after the
    // second step.
    const std::vector<int> expected = {0x24, 0x25, 0x24, 0x25, 0x1C, 0x24, 0x25,
                                       0x24, 0x25, 0x24, 0x25};
    EXPECT_EQ(codes, expected);
    // The IO writes set bytes 9, 8, 1, 9, 8 in that order.
    const std::vector<std::pair<int, int>> steps = {{9, 1}, {8, 1}, {1, 1}, {9, 1}, {8, 0}};
    std::size_t step = 0;
    // The bound i + 1 < size is needed because each write header's data report comes next, and the
    // checked IO byte sits at report byte index + 1.
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
        if (sent[i][3] != headlink::CMD_WRITE_IO || sent[i][1] != 0xAA) continue;
        ASSERT_LT(step, steps.size());
        EXPECT_EQ(sent[i + 1][1 + steps[step].first], steps[step].second) << "step " << step;
        ++step;
    }
    EXPECT_EQ(step, steps.size());
    ASSERT_EQ(commands.size(), expected.size());
    // Each read and each write of an IO step follows a 10 ms pause.
    EXPECT_GE(commands[1] - commands[0], milliseconds(10));
    // The buzzer stays on for P plus the probe and two IO steps.
    EXPECT_GE(probe - commands[3], milliseconds(100) + milliseconds(10));
    // The upper bound keeps the buzzer from staying on for a second P.
    EXPECT_LT(probe - commands[3], milliseconds(200));
    // commands[3] is the second IO write and commands[10] the last one. Between them come P, the
    // 10 ms before the probe and three IO steps of 20 ms each.
    EXPECT_GE(commands[10] - commands[3], milliseconds(100 + 10 + 3 * 20));
}

}  // namespace
}  // namespace linktest
