// The link keeps replies with their commands: whatever goes wrong with one command's replies,
// that command fails and hands nothing, and the next command gets its own bytes.
#include <algorithm>
#include <chrono>
#include <thread>

#include "link_fixture.h"

namespace linktest {
namespace {

using namespace std::chrono;
using headsim::FaultKind;

constexpr std::uint16_t kPatternAddress = 0x2000;

struct InStep : LinkFixture {
    InStep() {
        channel.SetReadTimeout(milliseconds(100));
        head->SetLateDelay(milliseconds(125));  // after the reader gave up, within the settling
        pattern.fill(0x3C);
        head->SetMemory(kPatternAddress, std::vector<std::uint8_t>(pattern.begin(), pattern.end()));
    }
    // The next read that counts (the stream shown in step after it) has its own bytes. A
    // read that took a report still trailing the fault is voided by its window: one more.
    void ExpectNextCommandInStep() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::array<std::uint8_t, 64> m{};
            const auto mark = channel.MarkSteps();
            if (channel.ReadMem(kPatternAddress, 64, m) && channel.ConfirmSince(mark)) {
                EXPECT_EQ(m, pattern) << "the next command got another command's bytes";
                EXPECT_FALSE(channel.OutOfStep());
                return;
            }
        }
        ADD_FAILURE() << "no read counted";
    }
    std::array<std::uint8_t, 64> pattern{};
};

struct FaultCase {
    const char* name;
    FaultKind kind;
};

class OneBadReply : public InStep, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OneBadReply, FailsItsCommandHandsNothingAndTheNextIsInStep) {
    // Warm the input buffer with a good reply first, so handing it on would show.
    std::array<std::uint8_t, 64> first{};
    ASSERT_TRUE(channel.ReadBlock(headlink::BLOCK_INFO, first));

    head->AddReplyFault({GetParam().kind, headlink::CMD_READ_BLOCK});
    std::array<std::uint8_t, 64> out;
    out.fill(0x5A);
    const auto mark = channel.MarkSteps();
    const bool ok = channel.ReadBlock(headlink::BLOCK_CONFIG, out);
    if (!ok) {
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0x5A; }))
            << "a failed command handed bytes to its caller";
    }
    // On a bus a duplicate or stray may trail the replies the command took: the quiet window
    // after it shows that, and nothing it read counts.
    EXPECT_FALSE(ok && channel.ConfirmSince(mark)) << "a spoiled reply counted";
    EXPECT_EQ(head->FaultsInjected(GetParam().kind), 1);
    ExpectNextCommandInStep();
}

TEST_P(OneBadReply, OfATwoReplyRawReadFailsItToo) {
    head->AddReplyFault({GetParam().kind, headlink::CMD_READ_RAW});
    ASSERT_TRUE(channel.SelectUnit(0x70, 1));
    std::array<std::uint16_t, 64> values{};
    const auto mark = channel.MarkSteps();
    const bool ok = channel.ReadRaw(40, 7, 0, values);
    if (!ok) {
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](auto v) { return v == 0; }));
    }
    EXPECT_FALSE(ok && channel.ConfirmSince(mark)) << "a spoiled reply counted";
    ExpectNextCommandInStep();
}

INSTANTIATE_TEST_SUITE_P(Faults, OneBadReply,
                         ::testing::Values(FaultCase{"Lost", FaultKind::Lost},
                                           FaultCase{"Late", FaultKind::Late},
                                           FaultCase{"Duplicated", FaultKind::Duplicated},
                                           FaultCase{"Garbled", FaultKind::Garbled},
                                           FaultCase{"WrongCommand", FaultKind::WrongCommand}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(InStep, AReplyLaterThanTheResyncWaitFailsTheCommandItLandsInNotItsCaller) {
    // Late beyond the quiet wait after the failure: it arrives while the next command waits
    // for its own reply. That command must not take it: it fails, and the one after is fine.
    head->SetLateDelay(milliseconds(200));
    head->AddReplyFault({FaultKind::Late, headlink::CMD_READ_FWINFO});
    headlink::Payload fw{};
    EXPECT_FALSE(channel.ReadFwInfo(fw));
    std::array<std::uint8_t, 64> m{};
    m.fill(0x5A);
    const bool second = channel.ReadMem(kPatternAddress, 64, m);
    if (second) {
        EXPECT_EQ(m, pattern);
    } else {
        EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](auto b) { return b == 0x5A; }));
    }
    ExpectNextCommandInStep();
}

TEST_F(InStep, RepliesNobodyWaitedForAreThrownAwayBeforeTheNextCommand) {
    // Replies already waiting when a command starts (here: two the head sent on its own) are
    // read off before it writes, without waiting, and it succeeds with its own bytes.
    channel.SetReadTimeout(milliseconds(1000));
    for (const auto& r : headlink::EncodeReadIo()) head->HandleWrite(r);
    for (const auto& r : headlink::EncodeReadFwInfo()) head->HandleWrite(r);
    const auto start = steady_clock::now();
    ExpectNextCommandInStep();
    EXPECT_LT(steady_clock::now() - start, milliseconds(500)) << "no read time-out spent";
    int dropped = 0;
    for (const auto& e : head->Trace()) dropped += e.direction == headsim::TraceEntry::Direction::FromHead;
    EXPECT_GE(dropped, 3) << "two thrown away (or voided), then a reply that counts";
}

TEST_F(InStep, AnUnplugInTheMiddleOfACommandFailsIt) {
    bus->SetRestartDelay(milliseconds(10));
    head->AddReplyFault({FaultKind::Unplug, headlink::CMD_WRITE_MEM});
    std::array<std::uint8_t, 64> data{};
    data.fill(0x77);
    EXPECT_FALSE(channel.WriteMem(0x3000, 64, data));
    EXPECT_EQ(head->Memory(0x3000, 1)[0], 0) << "half a command was not executed";
    std::this_thread::sleep_for(milliseconds(50));  // the head comes back after its delay
    bus->WaitForEvents();
    EXPECT_FALSE(channel.ConnectHead());
    ExpectNextCommandInStep();
}

TEST_F(InStep, AnIoStepNeverWritesBackARecordItCouldNotRead) {
    for (FaultKind kind : {FaultKind::Lost, FaultKind::Late, FaultKind::Duplicated, FaultKind::Garbled,
                           FaultKind::WrongCommand}) {
        SCOPED_TRACE(headsim::FaultName(kind));
        ASSERT_TRUE(channel.IoStep(headlink::IoRecord::kOutput9, 1));
        const headlink::IoRecord before = head->Io();
        head->AddReplyFault({kind, headlink::CMD_READ_IO});
        EXPECT_FALSE(channel.IoStep(headlink::IoRecord::kBuzzer, 1));
        EXPECT_EQ(head->Io().bytes, before.bytes);
        EXPECT_EQ(head->IoWritesChangingSeveralBytes(), 0);
    }
}

}  // namespace
}  // namespace linktest
