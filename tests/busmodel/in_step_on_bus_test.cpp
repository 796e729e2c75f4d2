// Reply faults at bus timing through hidapi's calls: whatever goes wrong, a command either
// fails or is voided by the quiet window after it; it never hands over another command's bytes.
#include <array>
#include <cctype>
#include <ostream>
#include <vector>

#include "bus_run.h"
#include "link/protocol.h"

namespace busmodeltest {
namespace {

struct FaultCase {
    const char* fault;  // BUSMODEL_FAULTS; hits a command of the second round or later
    int pollUs;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault << " at " << c.pollUs << " us"; }

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    std::string name = std::string(info.param.fault) + "_" + std::to_string(info.param.pollUs) + "us";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// What one round of commands read: three blocks and two units' raw readings.
constexpr std::uint8_t kFirstBlock = 100;
constexpr int kBlocks = 3, kUnits = 2, kChannels = 40;
struct Round {
    std::array<std::array<std::uint8_t, 64>, kBlocks> blocks{};
    std::array<std::array<std::uint16_t, kChannels>, kUnits> raw{};
    std::array<bool, kBlocks + kUnits> accepted{};  // succeeded and shown in step after
};

Round ReadRound(headlink::CUSBChannel& channel) {
    Round round;
    for (int b = 0; b < kBlocks; ++b) {
        const auto mark = channel.MarkSteps();
        round.blocks[b].fill(0xCC);
        const bool ok = channel.ReadBlock(static_cast<std::uint8_t>(kFirstBlock + b), round.blocks[b]);
        round.accepted[b] = channel.ConfirmSince(mark) && ok;
    }
    for (int u = 0; u < kUnits; ++u) {
        const auto mark = channel.MarkSteps();
        round.raw[u].fill(0xCCCC);
        const bool ok = channel.SelectUnit(0x70, static_cast<std::uint8_t>(1u << u)) &&
                        channel.ReadRaw(kChannels, 0, 0, round.raw[u]);
        round.accepted[kBlocks + u] = channel.ConfirmSince(mark) && ok;
    }
    return round;
}

class InStepOnBus : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InStepOnBus, NoCommandHandsOverAnotherCommandsBytes) {
    const FaultCase& c = GetParam();
    BusRun run({{"BUSMODEL_POLL_US", std::to_string(c.pollUs)},
                {"BUSMODEL_NOISE", "0"},  // readings repeat exactly: any other reply shows
                {"BUSMODEL_FAULTS", c.fault}});
    headlink::CUSBChannel& channel = *run.channel;
    ASSERT_FALSE(channel.ConnectHead());
    for (int b = 0; b < kBlocks; ++b) {
        std::array<std::uint8_t, 64> content{};
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(0x10 * (b + 1) + i);
        ASSERT_TRUE(channel.WriteBlock(static_cast<std::uint8_t>(kFirstBlock + b), content));
    }
    const Round truth = ReadRound(channel);  // the faults spare the first round
    for (bool accepted : truth.accepted) ASSERT_TRUE(accepted);

    int accepted = 0;
    Round last;
    for (int r = 1; r <= 4; ++r) {
        last = ReadRound(channel);
        for (int b = 0; b < kBlocks; ++b)
            if (last.accepted[b]) {
                ++accepted;
                EXPECT_EQ(last.blocks[b], truth.blocks[b]) << "round " << r << ", block " << b;
            }
        for (int u = 0; u < kUnits; ++u)
            if (last.accepted[kBlocks + u]) {
                ++accepted;
                EXPECT_EQ(last.raw[u], truth.raw[u]) << "round " << r << ", unit " << u;
            }
    }
    for (bool ok : last.accepted) EXPECT_TRUE(ok) << "the link did not recover";
    EXPECT_GT(accepted, 0);

    const Counters counters = run.Finish();
    std::string kind = c.fault;
    kind = kind.substr(0, kind.find(','));
    EXPECT_EQ(counters.at("faults." + kind), 1);
    EXPECT_EQ(counters.at("faults.total"), 1);
}

std::vector<FaultCase> Cases() {
    const char* faults[] = {
        "stray,command=0x21,skip=3",               // before the reply
        "stray,command=0x21,skip=3,delay_ms=3",    // just after it
        "duplicated,command=0x21,skip=3",          // the only reply twice
        "duplicated,command=0x30,skip=2,reply=0",  // the first of two
        "duplicated,command=0x30,skip=2,reply=1",  // the second of two
        "wrong-command,command=0x30,skip=2",       // a reply of another command first
        "split,command=0x30,skip=2,reply=0",
        "late,command=0x21,skip=3,lateness_ms=1300",
        "late,command=0x30,skip=2,lateness_ms=1700,busy",
    };
    std::vector<FaultCase> cases;
    for (const char* fault : faults)
        for (int poll : {125, 1000, 10000}) cases.push_back({fault, poll});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FaultsByPollInterval, InStepOnBus, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace busmodeltest
