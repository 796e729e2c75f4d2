// The simulated head's answers to the host's commands, its content and its faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>

#include "link/head_constants.h"
#include "sim_fixture.h"

namespace headsimtest {
namespace {

using headlink::Payload;
using headlink::Report;
using headsim::SimHead;

// Byte i is start + 3 * i, wrapping modulo 256; for example Pattern(5) runs 5, 8, 11 up to 194 at
// byte 63.
std::array<std::uint8_t, 64> Pattern(std::uint8_t start) {
    std::array<std::uint8_t, 64> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(start + 3 * i);
    return bytes;
}

// Pearson correlation of two series of equal length; if either series is constant, both sxy and
// the product under the root are 0 and the result is NaN, which fails any greater-than check.
double Pearson(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

// Reads two bytes of head memory and combines them low byte first.
std::uint16_t MemU16(const SimHead& head, std::uint16_t address) {
    const auto bytes = head.Memory(address, 2);
    return U16(bytes.data());
}

using HeadCommands = HeadOnBus;

TEST_F(HeadCommands, EachCommandGivesItsRepliesAndEffect) {
    struct Case {
        const char* name;
        std::vector<Report> reports;
        int replies;
        std::function<void(const SimHead&, const std::vector<Payload>&)> check;
    };
    // Changing byte 2 of the header report means the head does not treat it as a command header,
    // so it sends no reply.
    Report badHeader = headlink::EncodeReadBlock(headlink::BLOCK_CONFIG)[0];
    badHeader[2] = 0x54;
    const auto lcd = headlink::EncodeLcdText("PASS");
    const auto fw = headlink::EncodeReadFwInfo();
    // The address of unit 1's reference area, read back below to compare with the reply.
    const std::uint16_t refAddress = headlink::UnitAreaAddress(1, headlink::kReferenceOffset);

    const std::vector<Case> cases = {
        {"read block", headlink::EncodeReadBlock(headlink::BLOCK_CONFIG), 1,
         [](const SimHead& h, const auto& p) {
             EXPECT_TRUE(
                 std::equal(p[0].begin(), p[0].end(), h.Block(headlink::BLOCK_CONFIG).begin()));
             // The factory station is 2 x 2, four units, which fit on one board.
             EXPECT_EQ(p[0][16], 1);  // EXPANDBOARDNUM of a 2 x 2 station
         }},
        {"write block", headlink::EncodeWriteBlock(17, Pattern(5)), 0,
         [](const SimHead& h, const auto&) { EXPECT_EQ(h.Block(17), Pattern(5)); }},
        {"read memory answers 64 bytes whatever the length", headlink::EncodeReadMem(refAddress, 8),
         1,
         [&](const SimHead& h, const auto& p) {
             const auto mem = h.Memory(refAddress, 64);
             EXPECT_TRUE(std::equal(mem.begin(), mem.end(), p[0].begin()));
             // The request asked for 8 bytes, so a nonzero byte 40 shows the reply carries real
             // memory past the requested length.
             EXPECT_NE(p[0][40], 0);
         }},
        {"read io", headlink::EncodeReadIo(), 1,
         [](const SimHead& h, const auto& p) { EXPECT_EQ(p[0], h.Io().bytes); }},
        {"write io", headlink::EncodeWriteIo(Pattern(9)), 1,
         [](const SimHead& h, const auto&) { EXPECT_EQ(h.Io().bytes, Pattern(9)); }},
        {"probe state", headlink::EncodeProbeState(), 1,
         [](const SimHead&, const auto& p) { EXPECT_EQ((p[0][0] >> 2) & 3, 0); }},
        {"unit send with nothing selected", headlink::EncodeUnitSend(0x01, 0xFE), 1,
         [](const SimHead&, const auto& p) { EXPECT_EQ(p[0][0], 0); }},
        {"unit receive with nothing selected", headlink::EncodeUnitReceive(), 2,
         [](const SimHead&, const auto& p) {
             EXPECT_EQ(p[0][0], 0);
             EXPECT_EQ(p[0][1], 0);
             EXPECT_EQ(p[1][0], 0);
         }},
        {"lcd text", lcd, 0,
         [](const SimHead& h, const auto&) {
             EXPECT_EQ(h.LcdLine1(), std::string(headlink::kLcdLine1));
             EXPECT_EQ(h.LcdLine2(), "PASS");
         }},
        {"firmware info", fw, 1,
         [](const SimHead& h, const auto& p) {
             const auto expected = h.FirmwareInfo().Encode();
             EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p[0].begin()));
             // The firmware record fills the first 41 bytes and the rest of the payload is zero.
             EXPECT_TRUE(std::all_of(p[0].begin() + 41, p[0].end(), [](auto b) { return b == 0; }));
             const auto info = headlink::FirmwareInfoRecord::Decode(
                 std::span<const std::uint8_t, 41>(p[0].data(), 41));
             EXPECT_EQ(info.version, 0x0560);
             EXPECT_TRUE(info.HardwareType());
             EXPECT_EQ(info.buildYear, 2026);
         }},
        {"select unit", headlink::EncodeSelectUnit(0x70, 0x01), 0, nullptr},
        // The stray data report must not be taken for a header either.
        {"report without header",
         {badHeader, headlink::EncodeReadBlock(headlink::BLOCK_CONFIG)[1]},
         0,
         nullptr},
        // An unknown command is one ignored report: the next header is a command again.
        {"unknown code", {headlink::HeaderReport(headlink::Command(0x77)), fw[0]}, 1, nullptr},
        {"two commands back to back",
         {fw[0], headlink::EncodeReadBlock(headlink::BLOCK_INFO)[0],
          headlink::EncodeReadBlock(headlink::BLOCK_INFO)[1]},
         2,
         [](const SimHead& h, const auto& p) {
             // The firmware version 0x0560 goes out low byte first, so byte 1 is 0x60.
             EXPECT_EQ(p[0][1], 0x60);  // firmware version low byte first
             headlink::BlockInfo info{};
             std::copy(p[1].begin(), p[1].end(), info.bytes.begin());
             EXPECT_EQ(info.DeviceType(), "ZENTARIOV2.1");
             EXPECT_EQ(info.bytes, h.Block(headlink::BLOCK_INFO));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bus and factory head for each case, so one case's writes (block 17, IO, LCD)
        // cannot affect the next case's checks.
        bus = std::make_shared<headsim::SimBus>();
        Connect(SimHead::MakeFactory());
        const auto replies = Exchange(c.reports, c.replies);
        // Each case must give exactly its stated number of replies, no more.
        EXPECT_TRUE(NothingQueued());
        // Cases with no check only test the reply count.
        if (c.check) c.check(*head, replies);
    }
}

TEST_F(HeadCommands, OptionWriteNeedsTheAccessCodeAndStaysInsideTheBlock) {
    struct Case {
        const char* name;
        std::uint8_t offset, value, mask;
        bool spoilCode;
        std::uint8_t expectedOptions;
    };
    // Each case starts from these two option bits.
    constexpr std::uint8_t kFactory =
        headlink::ConfigRecord::BUZZERENABLE | headlink::ConfigRecord::LEDENABLE;
    const Case cases[] = {
        {"set a bit, others kept", 0, 0xFF, headlink::ConfigRecord::ENGLISH, false,
         kFactory | headlink::ConfigRecord::ENGLISH},
        {"clear a bit", 0, 0x00, headlink::ConfigRecord::BUZZERENABLE, false,
         headlink::ConfigRecord::LEDENABLE},
        {"wrong access code", 0, 0xFF, 0xFF, true, kFactory},
        {"offset past the block", 64, 0xFF, 0xFF, false, kFactory},
    };
    head->SetOptionAccessCode("QZ20260314");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the options back to kFactory before each case, so cases do not build on each other.
        head->SetConfig([&] {
            auto config = head->Config();
            config.options = kFactory;
            return config;
        }());
        const auto before249 = head->Block(headlink::BLOCK_CONFIG);
        const auto before250 = head->Block(250);
        auto reports =
            headlink::EncodeWriteOptions(headlink::BLOCK_CONFIG, c.offset, c.value, c.mask, "QZ20260314");
        // Flips a bit in byte 17 of the first report, which this case expects to spoil the access
        // code so the write is refused.
        if (c.spoilCode) reports[0][17] ^= 1;
        Send(reports);
        // An option write gives no reply, whether accepted or refused.
        EXPECT_TRUE(NothingQueued());
        // The new options are (old & ~mask) | (value & mask): with value 0xFF and mask ENGLISH,
        // kFactory gains ENGLISH; with value 0 and mask BUZZERENABLE, only LEDENABLE is left.
        EXPECT_EQ(head->Config().options, c.expectedOptions);
        const auto after = head->Block(headlink::BLOCK_CONFIG);
        // Only byte 0 of the config block may change, so bytes 1 to 63 must match the snapshot.
        EXPECT_TRUE(std::equal(after.begin() + 1, after.end(), before249.begin() + 1));
        // The offset-64 case must not spill into the next block.
        EXPECT_EQ(head->Block(250), before250);
    }
}

TEST_F(HeadCommands, MemoryWriteStoresExactlyItsLengthAndNeverPastTheTop) {
    struct Case {
        std::uint16_t address;
        std::uint8_t length;
        std::size_t stored;
    };
    // 26 bytes are stored as asked; length 0 stores nothing; length 200 is capped at the 64 bytes
    // in the report; at 0xFFF0 only the 16 bytes up to 0xFFFF fit.
    const Case cases[] = {
        {headlink::UnitAreaAddress(1, headlink::kUnitParameterOffset), 26, 26},
        {headlink::UnitAreaAddress(2, headlink::kReferenceOffset), 0, 0},
        {headlink::UnitAreaAddress(3, headlink::kReferenceOffset), 200, 64},
        {0xFFF0, 64, 16},
    };
    const std::vector<std::uint8_t> data(64, 0xEE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto before = head->Memory(c.address, 64);
        const auto table = head->Memory(0, 256);
        Send(headlink::EncodeWriteMem(c.address, c.length, data));
        EXPECT_TRUE(NothingQueued());
        const auto after = head->Memory(c.address, 64);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], i < c.stored ? 0xEE : before[i]) << "byte " << i;
        // A write running past 0xFFFF would wrap to address 0, where the unit table lives.
        EXPECT_EQ(head->Memory(0, 256), table);  // nothing wrapped round into the unit table
    }
    // Reading at the top gives what is there and zeros beyond.
    const auto top = Exchange(headlink::EncodeReadMem(0xFFF0, 64), 1)[0];
    // 16 bytes from 0xFFF0 reach the top of memory, so bytes 16 to 63 of the reply are zero.
    for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i], i < 16 ? 0xEE : 0) << i;
}

TEST_F(HeadCommands, RawReadAnswersPer32ChannelsWithinTheFactoryLimits) {
    // Selects unit 0, which sits on board 0x70, output 0.
    Send(headlink::EncodeSelectUnit(0x70, 0x01));
    const struct {
        int count, replies;
    } counts[] = {{0, 1}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {255, 8}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        Exchange(headlink::EncodeReadRaw(static_cast<std::uint8_t>(c.count), 0x47, 0x02),
                 c.replies);
        EXPECT_TRUE(NothingQueued());
    }
    std::vector<double> reference;
    // The unit's stored reference for its 40 channels, to compare with the readings below.
    for (int ch = 0; ch < 40; ++ch)
        reference.push_back(
            MemU16(*head, headlink::UnitAreaAddress(0, headlink::kReferenceOffset + 2 * ch)));
    for (int read = 0; read < 25; ++read) {
        const auto p = Exchange(headlink::EncodeReadRaw(64, 0x17, 0x09), 2);
        std::vector<double> values;
        for (int ch = 0; ch < 64; ++ch) {
            // Channel ch sits in reply ch / 32 at byte 2 * (ch % 32); channel 33 is bytes 2 and 3
            // of the second reply.
            const std::uint16_t v = U16(p[ch / 32].data() + 2 * (ch % 32));
            // The factory unit has 40 channels, so channels 40 to 63 read zero.
            if (ch >= 40) {
                EXPECT_EQ(v, 0) << "channel " << ch;
                continue;
            }
            values.push_back(v);
            const auto area = [&](std::uint16_t offset) {
                return MemU16(*head, headlink::UnitAreaAddress(0, offset + 2 * ch));
            };
            EXPECT_GT(v, area(headlink::kThresholdLowOffset)) << "channel " << ch;
            EXPECT_LT(v, area(headlink::kThresholdHighOffset)) << "channel " << ch;
        }
        // Readings follow the shape of the reference across channels, not just stay within the
        // limits.
        EXPECT_GT(Pearson(values, reference), 0.95);
    }
    const auto unit = head->Unit(0);
    // Six reads in the count loop and 25 here, all counted on unit 0.
    EXPECT_EQ(unit.rawReads, 6 + 25);
    // The unit keeps the settings of its last raw read.
    EXPECT_EQ(unit.lastS8, 0x17);
    EXPECT_EQ(unit.lastS9, 0x09);
    EXPECT_EQ(head->Unit(1).rawReads, 0);
}

TEST_F(HeadCommands, RawReadComesFromTheUnitWhoseBoardOutputIsOn) {
    // Unit n sits on board 0x70 + n / 8, output n % 8, so unit 10 is board 0x71, output 2, and
    // unit 2 is board 0x70, output 2.
    Connect(SimHead::MakeStation(3, 4, 40));  // unit 10 sits on board 0x71, output 2
    head->SetStuckChannel(10, 0, 4242);
    head->SetStuckChannel(2, 0, 2222);  // board 0x70, output 2
    // First only unit 10 is on; then unit 2 as well, and the lower-numbered unit answers; clearing
    // 0x70 brings unit 10 back; clearing 0x71 leaves no unit selected and the reply is zeros.
    const struct {
        std::uint8_t address, mask;
        int channel0;
    } steps[] = {
        {0x71, 0x04, 4242},
        {0x70, 0x04, 2222},  // both on: the first unit in order answers
        {0x70, 0x00, 4242},  // each board keeps its own mask
        {0x71, 0x00, 0},     // nothing selected
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << int(s.address) << " " << int(s.mask));
        Send(headlink::EncodeSelectUnit(s.address, s.mask));
        const auto p = Exchange(headlink::EncodeReadRaw(40, 0, 0), 2);
        EXPECT_EQ(U16(p[0].data()), s.channel0);
        if (s.channel0 == 0) {
            EXPECT_TRUE(std::all_of(p[1].begin(), p[1].end(), [](auto b) { return b == 0; }));
        }
    }
    // Unit 10 answered in steps one and three, unit 2 only in step two.
    EXPECT_EQ(head->Unit(10).rawReads, 2);
    EXPECT_EQ(head->Unit(2).rawReads, 1);

    head->SetUnitAllZero(10, true);
    Send(headlink::EncodeSelectUnit(0x71, 0x04));
    const auto p = Exchange(headlink::EncodeReadRaw(40, 0, 0), 2);
    // An all-zero unit answers with zeros even while it is selected.
    EXPECT_TRUE(std::all_of(p[0].begin(), p[0].end(), [](auto b) { return b == 0; }));
}

TEST_F(HeadCommands, SelectedUnitReportsItsFirmwareVersion) {
    Connect(SimHead::MakeStation(3, 4, 40));
    auto unit = head->Unit(10);
    unit.firmwareVersion = 0x0237;
    head->SetUnit(10, unit);
    const struct {
        std::uint8_t address, mask;
        std::uint8_t d0, d1;
    } cases[] = {{0x71, 0x04, 0x02, 0x37}, {0x70, 0x01, 0x01, 0x10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.d1));
        // Clears board 0x71 each round, so in the second case only unit 0 is selected.
        Send(headlink::EncodeSelectUnit(0x71, 0));
        Send(headlink::EncodeSelectUnit(c.address, c.mask));
        // The send step answers one report whose first byte is 0; the version comes with the
        // receive that follows.
        EXPECT_EQ(Exchange(headlink::EncodeUnitSend(0x01, 0xFE), 1)[0][0], 0);
        const auto p = Exchange(headlink::EncodeUnitReceive(), 2);
        EXPECT_EQ(p[0][0], c.d0);
        EXPECT_EQ(p[0][1], c.d1);
        EXPECT_EQ(p[1][0], 0);
        EXPECT_TRUE(NothingQueued());
    }
}

TEST_F(HeadCommands, SilentHeadTakesReportsButTimesOut) {
    head->SetSilent(true);
    Send(headlink::EncodeReadFwInfo());
    Report r{};
    r.fill(0x5A);
    const auto start = std::chrono::steady_clock::now();
    // The read must wait its full time instead of failing early.
    EXPECT_EQ(device->Read(r, 50ms), headlink::ReadStatus::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    // A read that times out leaves the caller's buffer as it was.
    EXPECT_EQ(r[1], 0x5A);  // left untouched
    // The silent head still logs the incoming report, but logs no reply.
    EXPECT_EQ(head->Trace().size(), 1u);

    head->SetSilent(false);
    // Once no longer silent the head answers again, and nothing from the earlier command is
    // queued.
    EXPECT_EQ(Exchange(headlink::EncodeReadFwInfo(), 1)[0][1], 0x60);
    EXPECT_TRUE(NothingQueued());
}

TEST_F(HeadCommands, LatencyDelaysEachReportWithoutHoldingTheHead) {
    head->SetPollInterval(40ms);
    const auto start = std::chrono::steady_clock::now();
    // The write runs on its own thread because it is held for one poll interval.
    std::thread writer([&] { EXPECT_TRUE(device->Write(headlink::EncodeReadIo()[0])); });
    std::this_thread::sleep_for(5ms);
    const auto probe = std::chrono::steady_clock::now();
    // Reading head state while the report is delayed returns at once, so the delay does not hold
    // the head.
    head->Io();  // not blocked by the report in flight
    EXPECT_LT(std::chrono::steady_clock::now() - probe, 30ms);
    writer.join();
    Report r{};
    EXPECT_EQ(device->Read(r, 1000ms), headlink::ReadStatus::Ok);
    // One 40ms poll for the write and one for the reply give at least 80ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);
}

TEST_F(HeadCommands, TraceRecordsDirectionThreadAndBytes) {
    head->ClearTrace();
    const Report request = headlink::EncodeReadIo()[0];
    std::thread::id writerId;
    std::thread writer([&] {
        writerId = std::this_thread::get_id();
        EXPECT_TRUE(device->Write(request));
    });
    writer.join();
    Report reply{};
    ASSERT_EQ(device->Read(reply, 1000ms), headlink::ReadStatus::Ok);

    const auto trace = head->Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].direction, headsim::TraceEntry::Direction::ToHead);
    EXPECT_EQ(trace[0].bytes, request);
    // Each entry records the thread that moved the report: the writer thread for the write, the
    // test thread for the read.
    EXPECT_EQ(trace[0].thread, writerId);
    EXPECT_EQ(trace[1].direction, headsim::TraceEntry::Direction::FromHead);
    EXPECT_EQ(trace[1].bytes, reply);
    EXPECT_EQ(trace[1].thread, std::this_thread::get_id());
    EXPECT_LE(trace[0].time, trace[1].time);
    head->ClearTrace();
    EXPECT_TRUE(head->Trace().empty());
}

TEST(HeadFactory, StationContentMatchesItsSize) {
    const struct {
        int rows, cols, channels;
        // The expected board count, channel number stored in the table, and channels each unit
        // actually has.
        int boards, channelNumber, sensorChannels;
    } cases[] = {
        {0, 0, 40, 1, 40, 40}, {1, 1, 300, 1, 255, 64}, {2, 2, 40, 1, 40, 40},
        {3, 3, 40, 2, 40, 40}, {8, 8, 64, 8, 64, 64},   {15, 4, 8, 8, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << "x" << c.channels);
        const auto head = SimHead::MakeStation(c.rows, c.cols, c.channels);
        const int units = c.rows * c.cols;
        const auto config = head->Config();
        EXPECT_EQ(config.EXPANDBOARDNUM, c.boards);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(config.EXPANDBOARDADDRESS[i], i < c.boards ? 0x70 + i : 0);
        EXPECT_EQ(config.EXPANDBOARDROW, c.rows);
        EXPECT_EQ(config.EXPANDBOARDCOL, c.cols);
        EXPECT_FALSE(config.English());
        const auto block = head->Block(headlink::BLOCK_CONFIG);
        // Bytes 56 to 63 of the config block must all be nonzero.
        EXPECT_TRUE(std::all_of(block.begin() + 56, block.end(), [](auto b) { return b != 0; }));
        headlink::BlockInfo info{head->Block(headlink::BLOCK_INFO)};
        EXPECT_EQ(info.DeviceType(), "ZENTARIOV2.1");
        EXPECT_EQ(info.LogoKeyword(), "");

        ASSERT_EQ(head->UnitCount(), units);
        const auto tableBytes = head->Memory(0, 256);
        const auto table =
            headlink::UnitTable::Decode(std::span<const std::uint8_t, 256>(tableBytes.data(), 256));
        // The table always has 64 entries; entries past the unit count are all zero.
        for (int n = 0; n < 64; ++n) {
            const auto& e = table.entries[n];
            if (n >= units) {
                EXPECT_EQ(e, headlink::UnitTableEntry{}) << n;
                continue;
            }
            // Each entry holds column n % cols, row n / cols, the channel number, board n / 8 and
            // output n % 8; unit 10 of a 3 x 4 station is column 2, row 2, board 1, output 2.
            EXPECT_EQ(e,
                      (headlink::UnitTableEntry{std::uint8_t(n % c.cols), std::uint8_t(n / c.cols),
                                                std::uint8_t(c.channelNumber), std::uint8_t(n / 8),
                                                std::uint8_t(n % 8)}))
                << n;
            const auto unit = head->Unit(n);
            EXPECT_EQ(unit.boardAddress, 0x70 + n / 8);
            EXPECT_EQ(unit.output, n % 8);
            EXPECT_EQ(unit.channels, c.sensorChannels);
            const auto paramBytes =
                head->Memory(headlink::UnitAreaAddress(n, headlink::kUnitParameterOffset), 26);
            const auto params = headlink::UnitParameterRecord::Decode(
                std::span<const std::uint8_t, 26>(paramBytes.data(), 26));
            EXPECT_TRUE(params.TYPE() && params.PEARSONEN() && !params.ORDERENABLE());
            EXPECT_EQ(params.PEARSONTHRES, 0.9);
            EXPECT_EQ(params.USERGAIN, 7);
            for (int ch = 0; ch < c.sensorChannels; ++ch) {
                const auto at = [&](std::uint16_t offset) {
                    return MemU16(*head, headlink::UnitAreaAddress(n, offset + 2 * ch));
                };
                const std::uint16_t ref = at(headlink::kReferenceOffset);
                EXPECT_EQ(ref, unit.baseline[ch]);
                EXPECT_GE(ref, 1000);
                EXPECT_LE(ref, 1600);
                // Limits are 10% above and below the reference, with integer division: a reference
                // of 1234 gives a high limit of 1357 and a low limit of 1110.
                EXPECT_EQ(at(headlink::kThresholdHighOffset), ref * 11 / 10);
                EXPECT_EQ(at(headlink::kThresholdLowOffset), ref * 9 / 10);
                // The high limit must stay below the unit's display range maximum.
                EXPECT_LT(at(headlink::kThresholdHighOffset), params.VIEWDATARANGE_MAX);
            }
        }
    }
    // Refused: 16 x 1 even though its 16 units would fit the table, a negative row count, and 9 x
    // 8, whose 72 units exceed the 64 table entries.
    for (auto [rows, cols] : {std::pair{16, 1}, {-1, 2}, {9, 8}})
        EXPECT_THROW(SimHead::MakeStation(rows, cols), std::invalid_argument)
            << rows << "x" << cols;
}

}  // namespace
}  // namespace headsimtest
