// The simulated head times its reports as a USB interrupt endpoint: one report per poll
// interval, each reader with its own queue, faults at any lateness.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace headsimtest {
namespace {

using headlink::ReadStatus;
using headlink::Report;
using headsim::FaultKind;
using Clock = std::chrono::steady_clock;

struct BusTiming : HeadOnBus {
    // Sends a command and times every report that arrives within `wait` from the command.
    std::vector<std::pair<double, ReadStatus>> Arrivals(const std::vector<Report>& command,
                                                        std::chrono::milliseconds wait) {
        const auto start = Clock::now();
        Send(command);
        std::vector<std::pair<double, ReadStatus>> got;
        while (Clock::now() < start + wait) {
            Report r{};
            const ReadStatus s = device->Read(r, 1ms);
            if (s != ReadStatus::Timeout)
                got.push_back({std::chrono::duration<double, std::milli>(Clock::now() - start).count(), s});
        }
        return got;
    }
    std::vector<Report> RawRead() {
        const auto unit = head->Unit(0);
        Send(headlink::EncodeSelectUnit(unit.boardAddress, 1 << unit.output));
        return headlink::EncodeReadRaw(64, 7, 0);
    }
};

TEST_F(BusTiming, RepliesArriveOnePerPollIntervalAfterTheirCommand) {
    for (auto poll : {2ms, 5ms}) {
        SCOPED_TRACE(poll.count());
        head->SetPollInterval(poll);
        const auto got = Arrivals(RawRead(), 40ms);  // two replies
        ASSERT_EQ(got.size(), 2u);
        const double p = static_cast<double>(poll.count());
        // Taken by a reader that may come late: what it shows is when a report was there
        // at the earliest, never earlier than its poll.
        EXPECT_GE(got[0].first, p * 0.9) << "not before the command's own poll";
        EXPECT_GE(got[1].first, 2 * p * 0.9) << "one report per poll";
    }
}

TEST_F(BusTiming, EachReaderGetsEveryReportAndAFullQueueDropsTheNewest) {
    head->SetPollInterval(0us);
    auto second = bus->Open(bus->PathOf(id));
    ASSERT_NE(second, nullptr);
    Send(headlink::EncodeReadIo());
    Report a{}, b{};
    EXPECT_EQ(device->Read(a, 100ms), ReadStatus::Ok);
    EXPECT_EQ(second->Read(b, 100ms), ReadStatus::Ok);
    EXPECT_EQ(a, b);

    // Nobody reads the second handle: its queue fills to the driver's limit, then drops.
    for (std::size_t i = 0; i < headsim::SimHead::kHostQueueLimit + 6; ++i) {
        Send(headlink::EncodeReadIo());
        ASSERT_EQ(device->Read(a, 100ms), ReadStatus::Ok);
    }
    EXPECT_EQ(head->ReportsDropped(), 6);
    int queued = 0;
    while (second->Read(b, 0ms) == ReadStatus::Ok) ++queued;
    EXPECT_EQ(queued, static_cast<int>(headsim::SimHead::kHostQueueLimit));
}

TEST_F(BusTiming, LateRepliesComeWhenToldWithTheHeadBusyOrNot) {
    head->SetPollInterval(1ms);
    const auto block = headlink::EncodeReadBlock(headlink::BLOCK_INFO);
    // Only the late command's reply waits: the next command is answered first.
    head->AddReplyFault({.kind = FaultKind::Late, .command = headlink::CMD_READ_BLOCK, .lateness = 60ms});
    Send(block);
    auto got = Arrivals(headlink::EncodeReadIo(), 100ms);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_LT(got[0].first, 40) << "the IO reply overtakes the late one";
    EXPECT_GT(got[1].first, 45);
    // Busy: nothing else comes before the late reply.
    head->AddReplyFault({.kind = FaultKind::Late, .command = headlink::CMD_READ_BLOCK, .lateness = 60ms, .busy = true});
    Send(block);
    got = Arrivals(headlink::EncodeReadIo(), 100ms);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_GT(got[0].first, 45) << "the busy head answers nothing before it";
}

TEST_F(BusTiming, SplitStrayAndDuplicatedRepliesLookAsOnAWire) {
    head->SetPollInterval(0us);
    struct Case {
        headsim::ReplyFault fault;
        std::vector<ReadStatus> statuses;
    };
    const Case cases[] = {
        {{.kind = FaultKind::Split, .command = headlink::CMD_READ_RAW, .reply = 1},
         {ReadStatus::Ok, ReadStatus::Malformed, ReadStatus::Malformed}},
        {{.kind = FaultKind::Duplicated, .command = headlink::CMD_READ_RAW, .reply = 1},
         {ReadStatus::Ok, ReadStatus::Ok, ReadStatus::Ok}},
        {{.kind = FaultKind::Stray, .command = headlink::CMD_READ_RAW},
         {ReadStatus::Ok, ReadStatus::Ok, ReadStatus::Ok}},
    };
    for (const Case& c : cases) {
        head->AddReplyFault(c.fault);
        std::vector<ReadStatus> statuses;
        for (const auto& [at, s] : Arrivals(RawRead(), 30ms)) statuses.push_back(s);
        EXPECT_EQ(statuses, c.statuses) << headsim::FaultName(c.fault.kind);
    }
}

}  // namespace
}  // namespace headsimtest
