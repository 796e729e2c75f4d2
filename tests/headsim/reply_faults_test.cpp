// The simulated head misbehaves on request: each reply fault hits the exact exchange a test
// names, looks on the wire as it would from a real head, and the random mode repeats by seed.
#include <gtest/gtest.h>

#include <thread>

#include "sim_fixture.h"

namespace headsimtest {
namespace {

using headlink::ReadStatus;
using headlink::Report;
using headsim::FaultKind;

// Adds to the bus fixture a way to send a command and gather everything that comes back within a
// window, each reply paired with its read status.
struct Faults : HeadOnBus {
    std::vector<Report> ReadMem(std::uint16_t address) { return {headlink::EncodeReadMem(address, 64)}; }
    // Sends one command and collects whatever arrives within `wait`, with the read statuses.
    std::vector<std::pair<ReadStatus, Report>> Collect(const std::vector<Report>& reports,
                                                       std::chrono::milliseconds wait = 60ms) {
        Send(reports);
        std::vector<std::pair<ReadStatus, Report>> got;
        // The window opens only after the command is written, so a delayed reply counts only if it
        // lands before `end`; each read waits at most 5ms, so the loop can run that much past the
        // window.
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            Report r{};
            const ReadStatus s = device->Read(r, 5ms);
            // Only timeouts are dropped: Ok, Malformed and any other status are kept in arrival
            // order, each with the report as it was read.
            if (s != ReadStatus::Timeout) got.push_back({s, r});
        }
        return got;
    }
};

TEST_F(Faults, AScriptedFaultHitsExactlyTheCommandsItNames) {
    // Positional fields: pass the first matching READ_MEM, then hit the next two; over four reads
    // this gives the 1, 0, 0, 1 reply counts checked below.
    head->AddReplyFault({FaultKind::Lost, headlink::CMD_READ_MEM, /*skip=*/1, /*count=*/2});
    std::vector<int> answered;
    for (int i = 0; i < 4; ++i) {
        // The size of what Collect gathers is the number of replies that arrived within 20ms.
        answered.push_back(static_cast<int>(Collect(headlink::EncodeReadMem(0, 64), 20ms).size()));
        // Other commands neither count nor get hit.
        EXPECT_EQ(Collect(headlink::EncodeReadBlock(headlink::BLOCK_INFO), 20ms).size(), 1u);
    }
    EXPECT_EQ(answered, (std::vector<int>{1, 0, 0, 1}));
    // The counter counts only exchanges actually hit, so the two passed reads add nothing.
    EXPECT_EQ(head->FaultsInjected(FaultKind::Lost), 2);
}

TEST_F(Faults, EachKindLooksOnTheWireAsItWouldFromARealHead) {
    // 150ms is longer than the 60ms default window and the 100ms window at the end, but shorter
    // than two 100ms windows together, so the late reply turns up only in the second window.
    head->SetLateDelay(150ms);
    const auto block = headlink::EncodeReadBlock(headlink::BLOCK_INFO);
    // A fault-free exchange gives the reference reply that the Duplicated, WrongCommand and Late
    // cases must return.
    const auto good = Collect(block);
    ASSERT_EQ(good.size(), 1u);
    const Report reply = good[0].second;
    const auto io = Collect(headlink::EncodeReadIo());  // gives "another command's" reply
    ASSERT_EQ(io.size(), 1u);

    struct Case {
        FaultKind kind;
        std::vector<ReadStatus> statuses;
        std::vector<Report> reports;  // for the Ok ones, in order
    };
    // Lost gives nothing, Duplicated gives the same reply twice, Garbled gives one Malformed read,
    // and WrongCommand first delivers the IO reply taken above, then the real one.
    const Case cases[] = {
        {FaultKind::Lost, {}, {}},
        {FaultKind::Duplicated, {ReadStatus::Ok, ReadStatus::Ok}, {reply, reply}},
        {FaultKind::Garbled, {ReadStatus::Malformed}, {}},
        {FaultKind::WrongCommand, {ReadStatus::Ok, ReadStatus::Ok}, {io[0].second, reply}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(headsim::FaultName(c.kind));
        head->AddReplyFault({c.kind, headlink::CMD_READ_BLOCK});
        const auto got = Collect(block);
        std::vector<ReadStatus> statuses;
        std::vector<Report> reports;
        for (const auto& [s, r] : got) {
            statuses.push_back(s);
            if (s == ReadStatus::Ok) reports.push_back(r);
        }
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(reports, c.reports);
        // Checked after the full window, so a leftover reply from one case cannot spill into the
        // next case's statuses.
        EXPECT_TRUE(NothingQueued());
    }

    // Late: nothing while a reader waits its usual time, then the reply.
    head->AddReplyFault({FaultKind::Late, headlink::CMD_READ_BLOCK});
    // Collect sends the command and waits 100ms, which is less than the 150ms late delay, so
    // nothing may arrive yet.
    EXPECT_TRUE(Collect(block, 100ms).empty());
    // An empty command list sends nothing: this only keeps reading for another 100ms, and the
    // reply falls due at about 150ms.
    const auto late = Collect({}, 100ms);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].second, reply);
}

TEST(FaultsOnTheBus, AnUnplugDropsTheHeadMidCommandAndItComesBack) {
    auto bus = std::make_shared<headsim::SimBus>();
    // The 60ms sleep below is three times this delay, so the head is expected back on the bus by
    // then.
    bus->SetRestartDelay(20ms);
    auto head = headsim::SimHead::MakeFactory();
    const int id = bus->AddHead(head);
    auto device = bus->Open(bus->PathOf(id));
    head->AddReplyFault({FaultKind::Unplug, headlink::CMD_WRITE_BLOCK});
    // A block write takes more than one report; the fault strikes between the first and second,
    // leaving the command half sent.
    const auto reports = headlink::EncodeWriteBlock(200, std::array<std::uint8_t, 64>{1, 2, 3});
    EXPECT_TRUE(device->Write(reports[0]));
    EXPECT_FALSE(device->Write(reports[1])) << "gone in the middle of the command";
    EXPECT_FALSE(head->OnBus());
    std::this_thread::sleep_for(60ms);
    bus->WaitForEvents();
    EXPECT_TRUE(head->OnBus());
    // Byte 0 would be 1 if the write had run, so 0 shows the partial command was dropped.
    EXPECT_EQ(head->Block(200)[0], 0) << "half a command does nothing";
    EXPECT_EQ(head->RestartCount(), 0) << "an unplug is no restart";
}

// The same seed gives the same faults at the same exchanges; the kinds mask is kept.
std::vector<int> RandomRun(std::uint32_t seed, std::uint32_t kinds) {
    auto head = headsim::SimHead::MakeFactory();
    // With no late delay, no reply is still held back when the non-blocking drain below gives up,
    // so one exchange cannot leak into the next.
    head->SetLateDelay(0ms);
    // 0.3 is the chance of a fault per exchange and 0.0 the separate unplug chance, so 300
    // exchanges give about 300 * 0.3 = 90 faults.
    head->SetRandomFaults({0.3, 0.0, kinds, seed});
    std::vector<int> perKind;
    for (int i = 0; i < 300; ++i) {
        // The head is driven directly, without a bus or handle, so no poll timing comes into play.
        for (const Report& r : headlink::EncodeReadMem(0, 64)) head->HandleWrite(r);
        Report drain{};
        // Reads with zero wait until the queue is empty, whatever the faults put in it.
        while (head->HandleRead(drain, 0ms) != ReadStatus::Timeout) {
        }
    }
    // The vector is indexed by the kind's enum value, from 0 to kFaultKinds - 1.
    for (int k = 0; k < headsim::kFaultKinds; ++k) perKind.push_back(head->FaultsInjected(static_cast<FaultKind>(k)));
    return perKind;
}

TEST(RandomFaults, RepeatBySeedAndKeepToTheirKinds) {
    const auto a = RandomRun(7, headsim::kAllFaults);
    EXPECT_EQ(a, RandomRun(7, headsim::kAllFaults));
    EXPECT_NE(a, RandomRun(8, headsim::kAllFaults));
    EXPECT_EQ(a[static_cast<int>(FaultKind::Unplug)], 0) << "unplugs have their own probability";
    int total = 0;
    for (int n : a) total += n;
    // 90 is the expected count from the 0.3 chance over 300 exchanges; the margin of 30 allows for
    // random spread.
    EXPECT_NEAR(total, 90, 30);
    const auto onlyLost = RandomRun(7, headsim::FaultBit(FaultKind::Lost));
    // Starting at 1 leaves out index 0, the slot of Lost itself in this loop, so every other kind
    // must stay at zero.
    for (int k = 1; k < headsim::kFaultKinds; ++k) EXPECT_EQ(onlyLost[static_cast<std::size_t>(k)], 0);
}

TEST(MarkedReadings, TellTheUnitThatTookThemAndStayNearItsBaseline) {
    // Six units of 40 channels each, all on board 0x70, on outputs 0 to 5.
    auto head = headsim::SimHead::MakeStation(2, 3, 40);
    head->SetMarkedReadings(true);
    for (int n = 0; n < head->UnitCount(); ++n) {
        SCOPED_TRACE(n);
        const headsim::SimUnit unit = head->Unit(n);
        for (const Report& r : headlink::EncodeSelectUnit(unit.boardAddress, 1 << unit.output)) head->HandleWrite(r);
        // 40 channels take two replies: 32 readings in the first and 8 in the second.
        for (const Report& r : headlink::EncodeReadRaw(40, 7, 0)) head->HandleWrite(r);
        for (int k = 0; k < 2; ++k) {
            Report reply{};
            ASSERT_EQ(head->HandleRead(reply, 100ms), ReadStatus::Ok);
            // The bound on 32 * k + i stops the second reply after its 8 used readings.
            for (int i = 0; i < 32 && 32 * k + i < 40; ++i) {
                // Readings start after the report's first byte and are two bytes each, low byte
                // first.
                const std::uint16_t v = U16(&reply[1 + 2 * i]);
                EXPECT_EQ(headsim::SimHead::ReadingUnit(v), n);
                EXPECT_NEAR(v, unit.baseline[static_cast<std::size_t>(32 * k + i)], 64 + 20);
            }
        }
        // Clears the board's mask, so no unit is still selected when the next one is picked.
        for (const Report& r : headlink::EncodeSelectUnit(unit.boardAddress, 0)) head->HandleWrite(r);
    }
}

}  // namespace
}  // namespace headsimtest
