#pragma once
// A link connected to a simulated head on a simulated bus, with protocol pauses scaled away.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"
#include "link/clock.h"
#include "link/usb_channel.h"

namespace linktest {

struct LinkFixture : ::testing::Test {
    explicit LinkFixture(double timeScale = 0.0)
        : bus(std::make_shared<headsim::SimBus>()),
          head(headsim::SimHead::MakeFactory()),
          headId(bus->AddHead(head)),
          channel(bus, std::make_shared<headlink::ScaledClock>(timeScale)) {
        channel.ConnectHead();
        head->ClearTrace();
    }

    // The reports the host sent, in order.
    std::vector<headlink::Report> Sent() const {
        std::vector<headlink::Report> out;
        for (const auto& e : head->Trace())
            if (e.direction == headsim::TraceEntry::Direction::ToHead) out.push_back(e.bytes);
        return out;
    }
    int RepliesDelivered() const {
        int n = 0;
        for (const auto& e : head->Trace())
            n += e.direction == headsim::TraceEntry::Direction::FromHead;
        return n;
    }

    std::shared_ptr<headsim::SimBus> bus;
    std::shared_ptr<headsim::SimHead> head;
    int headId;
    headlink::CUSBChannel channel;
};

// A report built from runs of bytes placed at given offsets; every other byte is 0.
struct Run {
    int at;
    std::vector<int> bytes;
};
inline headlink::Report MakeReport(std::initializer_list<Run> runs) {
    headlink::Report r{};
    for (const Run& run : runs)
        for (std::size_t i = 0; i < run.bytes.size(); ++i)
            r[run.at + i] = static_cast<std::uint8_t>(run.bytes[i]);
    return r;
}
inline std::vector<int> Text(const char* s) {
    std::vector<int> out;
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
    return out;
}

}  // namespace linktest
