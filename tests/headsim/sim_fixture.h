#pragma once
// A simulated head on a simulated bus, talked to through an ordinary HID handle.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"
#include "link/protocol.h"

namespace headsimtest {

using namespace std::chrono_literals;

inline headlink::Payload PayloadOf(const headlink::Report& report) {
    headlink::Payload p{};
    std::copy(report.begin() + 1, report.end(), p.begin());
    return p;
}

inline std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct HeadOnBus : ::testing::Test {
    void Connect(std::shared_ptr<headsim::SimHead> h) {
        head = std::move(h);
        id = bus->AddHead(head);
        device = bus->Open(bus->PathOf(id));
        ASSERT_NE(device, nullptr);
    }
    void SetUp() override { Connect(headsim::SimHead::MakeFactory()); }

    void Send(const std::vector<headlink::Report>& reports) {
        for (const auto& r : reports) ASSERT_TRUE(device->Write(r));
    }
    // Reads n replies; a missing one fails the test and comes back as zeros.
    std::vector<headlink::Payload> Replies(int n) {
        std::vector<headlink::Payload> out;
        for (int k = 0; k < n; ++k) {
            headlink::Report r{};
            EXPECT_EQ(device->Read(r, 1000ms), headlink::ReadStatus::Ok) << "reply " << k;
            out.push_back(PayloadOf(r));
        }
        return out;
    }
    // True when no further reply is queued.
    bool NothingQueued() {
        headlink::Report r{};
        return device->Read(r, 0ms) == headlink::ReadStatus::Timeout;
    }
    std::vector<headlink::Payload> Exchange(const std::vector<headlink::Report>& reports,
                                            int replies) {
        Send(reports);
        return Replies(replies);
    }

    std::shared_ptr<headsim::SimBus> bus = std::make_shared<headsim::SimBus>();
    std::shared_ptr<headsim::SimHead> head;
    int id = -1;
    std::unique_ptr<headlink::HidDevice> device;
};

}  // namespace headsimtest
