/*
 * Builds a StationEngine wired to a simulated head over a simulated bus. A ScaledClock with factor
 * 0.0 is handed to the channel, and the file's own note says this scales protocol pauses away. A
 * RecordingUi captures what the engine shows. Tokens turns the host's recorded reports into short
 * strings that tests compare as lists. EngineRig builds the parts in the order they depend on each
 * other, and EngineFixture is the gtest fixture on the factory head.
 */
#pragma once
// An engine on a simulated head, with protocol pauses scaled away and a recording UI.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/station_engine.h"
#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"
#include "link/clock.h"
#include "recording_ui.h"

namespace enginetest {

// The host's reports as readable tokens: "READ_MEM 0280/64", "SELECT 70 08", "IO 8=1" ...
inline std::vector<std::string> Tokens(const std::vector<headsim::TraceEntry>& trace) {
    // Only reports sent to the head are kept; the head's replies are dropped.
    std::vector<headlink::Report> sent;
    for (const auto& e : trace)
        if (e.direction == headsim::TraceEntry::Direction::ToHead) sent.push_back(e.bytes);
    // Some commands span several reports, with the header first and the parameters in the next
    // report. reportsOf gives how many reports a command code takes, so the loop steps over the
    // continuation reports.
    auto reportsOf = [](int code) {
        switch (code) {
            case 0x1B: case 0x20: case 0x22: return 3;
            case 0x1A: case 0x1C: case 0x21: case 0x23: case 0x25: return 2;
            default: return 1;
        }
    };
    std::vector<std::string> out;
    char buf[64];
    for (std::size_t i = 0; i < sent.size();) {
        const auto& h = sent[i];
        const int n = reportsOf(h[3]);
        // If a command's continuation reports are missing from the end of the trace, the listing
        // stops there instead of indexing past the vector.
        if (i + n > sent.size()) break;
        // Single-report commands take their parameters from the header report itself.
        const auto& p = n > 1 ? sent[i + 1] : h;
        switch (h[3]) {
            case headlink::CMD_READ_MEM: case headlink::CMD_WRITE_MEM:
                // The address is big-endian in p[1] and p[2] and the length is in p[3]. For
                // example, 0x03, 0x80, 64 gives "READ_MEM 0380/64".
                std::snprintf(buf, sizeof buf, "%s %04X/%d", h[3] == headlink::CMD_READ_MEM ? "READ_MEM" : "WRITE_MEM", (p[1] << 8) | p[2], p[3]);
                break;
            case headlink::CMD_READ_BLOCK: std::snprintf(buf, sizeof buf, "READ_BLOCK %d", p[1]); break;
            case headlink::CMD_WRITE_BLOCK: std::snprintf(buf, sizeof buf, "WRITE_BLOCK %d", p[1]); break;
            case headlink::CMD_WRITE_IO: std::snprintf(buf, sizeof buf, "WRITE_IO"); break;
            case headlink::CMD_SELECT_UNIT: std::snprintf(buf, sizeof buf, "SELECT %02X %02X", h[4], h[5]); break;
            case headlink::CMD_READ_RAW: std::snprintf(buf, sizeof buf, "READ_RAW %d %02X %02X", h[5], h[8], h[9]); break;
            case headlink::CMD_READ_IO: std::snprintf(buf, sizeof buf, "READ_IO"); break;
            // %.16s reads at most 16 characters from offset 26, so the text needs no terminating
            // zero.
            case headlink::CMD_LCD_TEXT: std::snprintf(buf, sizeof buf, "LCD %.16s", reinterpret_cast<const char*>(&h[26])); break;
            case headlink::CMD_PROBE_STATE: std::snprintf(buf, sizeof buf, "PROBE"); break;
            case headlink::CMD_UNIT_SEND: std::snprintf(buf, sizeof buf, "UNIT_SEND"); break;
            case headlink::CMD_UNIT_RECEIVE: std::snprintf(buf, sizeof buf, "UNIT_RECEIVE"); break;
            case headlink::CMD_READ_FWINFO: std::snprintf(buf, sizeof buf, "FWINFO"); break;
            case headlink::CMD_RESTART: std::snprintf(buf, sizeof buf, "RESTART"); break;
            default: std::snprintf(buf, sizeof buf, "CMD %02X", h[3]);
        }
        out.push_back(buf);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

struct EngineRig {
    // Members are built in declaration order, not initializer order. headId therefore uses the bus
    // and head already made, and the engine receives link, state and ui after they exist.
    explicit EngineRig(std::shared_ptr<headsim::SimHead> simHead)
        : bus(std::make_shared<headsim::SimBus>()),
          head(std::move(simHead)),
          headId(bus->AddHead(head)),
          link(bus, std::make_shared<headlink::ScaledClock>(0.0)),
          engine(link, state, ui) {
        // A 200 ms read timeout bounds how long a missing reply can stall a test.
        link.SetReadTimeout(std::chrono::milliseconds(200));
        engine.SetStartupPause(std::chrono::milliseconds(0));
        link.ConnectHead();
        // The grid starts empty, so anything in it afterwards came from the engine.
        state.Locked([](engine::StationData& d) { d.SetGrid(0, 0); });
    }

    // Waits until the condition holds or about two seconds have passed.
    template <typename F>
    // Up to 10 s: a bring-up at bus timing on a loaded (or emulated) machine may take a few.
    bool WaitFor(F condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last check after the deadline, so a condition met during the final sleep still
        // counts.
        return condition();
    }

    std::shared_ptr<headsim::SimBus> bus;
    std::shared_ptr<headsim::SimHead> head;
    int headId;
    headlink::CUSBChannel link;
    engine::StationState state;
    RecordingUi ui;
    engine::StationEngine engine;
};

struct EngineFixture : ::testing::Test, EngineRig {
    EngineFixture() : EngineRig(headsim::SimHead::MakeFactory()) {}
};

}  // namespace enginetest
