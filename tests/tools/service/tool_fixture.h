#pragma once
// A service tool window on a simulated bus, with messages recorded instead of shown, the
// host's commands read back from the head's trace, and a transport that can "pull the head
// out" at an exact point of an exchange.
#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"
#include "link/protocol.h"
#include "tools/service/tool_window.h"
#include "support/qt_test_support.h"
#include "uikit/message_presenter.h"

namespace servicetest {

using testsupport::RecordingPresenter;

// Runs the event loop until the condition holds or the time is up.
template <typename F>
bool Pump(F condition, int timeoutMs = 4000) {
    return testsupport::Pump(condition, timeoutMs);
}

// One command the host sent, as the head's trace shows it.
struct Sent {
    std::uint8_t code = 0;
    std::vector<headlink::Report> reports;
    std::chrono::steady_clock::time_point first, last;  // times of its first and last report

    int Block() const { return reports.size() > 1 ? reports[1][1] : -1; }
    int Address() const { return reports.size() > 1 ? (reports[1][1] << 8) | reports[1][2] : -1; }
    // The IO record byte a CMD_WRITE_IO carries.
    int IoByte(int index) const { return reports.size() > 1 ? reports[1][1 + index] : -1; }
};

inline int ReportsOf(std::uint8_t code) {
    switch (code) {
        case headlink::CMD_UNIT_SEND: case headlink::CMD_WRITE_BLOCK: case headlink::CMD_WRITE_MEM: return 3;
        case headlink::CMD_UNIT_RECEIVE: case headlink::CMD_PROBE_STATE: case headlink::CMD_READ_BLOCK:
        case headlink::CMD_READ_MEM: case headlink::CMD_WRITE_IO: return 2;
        default: return 1;
    }
}

inline std::vector<Sent> SentCommands(const headsim::SimHead& head) {
    std::vector<headsim::TraceEntry> to;
    for (const auto& e : head.Trace())
        if (e.direction == headsim::TraceEntry::Direction::ToHead) to.push_back(e);
    std::vector<Sent> out;
    for (std::size_t i = 0; i < to.size();) {
        Sent s;
        s.code = to[i].bytes[3];
        const std::size_t n = static_cast<std::size_t>(ReportsOf(s.code));
        for (std::size_t k = 0; k < n && i + k < to.size(); ++k) s.reports.push_back(to[i + k].bytes);
        s.first = to[i].time;
        s.last = to[std::min(i + n, to.size()) - 1].time;
        out.push_back(std::move(s));
        i += n;
    }
    return out;
}

// A transport over the simulated bus whose handles stop working, as if the head were pulled
// out, from the first output report `breakAt` says yes to (that report included); or, with
// `once`, that one report is lost and everything after it goes through.
class BreakingTransport : public headlink::HidTransport {
public:
    explicit BreakingTransport(std::shared_ptr<headlink::HidTransport> inner) : inner_(std::move(inner)) {}

    // Called with every output report in order; sees the reports of earlier handles too.
    void BreakAt(std::function<bool(const headlink::Report&)> breakAt, bool once = false) {
        std::lock_guard lock(mutex_);
        breakAt_ = std::move(breakAt);
        once_ = once;
    }
    bool Broken() const { return broken_; }

    std::vector<std::string> Enumerate() override { return inner_->Enumerate(); }
    std::unique_ptr<headlink::HidDevice> Open(const std::string& path) override {
        auto device = inner_->Open(path);
        if (!device) return nullptr;
        return std::make_unique<Device>(*this, std::move(device));
    }

private:
    class Device : public headlink::HidDevice {
    public:
        Device(BreakingTransport& owner, std::unique_ptr<headlink::HidDevice> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        bool GetAttributes(std::uint16_t& v, std::uint16_t& p) override { return inner_->GetAttributes(v, p); }
        std::optional<std::u16string> ManufacturerString() override { return inner_->ManufacturerString(); }
        std::optional<std::u16string> ProductString() override { return inner_->ProductString(); }
        bool Write(const headlink::Report& report) override {
            if (owner_.Breaks(report)) return false;
            return inner_->Write(report);
        }
        headlink::ReadStatus Read(headlink::Report& report, std::chrono::milliseconds timeout) override {
            if (owner_.broken_) return headlink::ReadStatus::Failed;
            return inner_->Read(report, timeout);
        }

    private:
        BreakingTransport& owner_;
        std::unique_ptr<headlink::HidDevice> inner_;
    };

    bool Breaks(const headlink::Report& report) {
        std::lock_guard lock(mutex_);
        if (broken_) return true;
        if (!breakAt_ || !breakAt_(report)) return false;
        if (!once_) broken_ = true;
        return true;
    }

    std::shared_ptr<headlink::HidTransport> inner_;
    std::mutex mutex_;
    std::function<bool(const headlink::Report&)> breakAt_;
    bool once_ = false;
    std::atomic<bool> broken_{false};
};

// Says yes to the n-th output report that starts a command with this code (n counts from 1).
inline std::function<bool(const headlink::Report&)> NthCommand(std::uint8_t code, int n) {
    auto seen = std::make_shared<int>(0);
    return [code, n, seen](const headlink::Report& r) {
        return r[1] == 0xAA && r[2] == 0x55 && r[3] == code && ++*seen == n;
    };
}

// Says yes to the second report of the n-th CMD_READ_BLOCK of this block (n counts from 1).
inline std::function<bool(const headlink::Report&)> NthBlockRead(std::uint8_t block, int n) {
    auto header = std::make_shared<bool>(false);
    auto seen = std::make_shared<int>(0);
    return [block, n, header, seen](const headlink::Report& r) {
        const bool hit = *header && r[1] == block && ++*seen == n;
        *header = r[1] == 0xAA && r[2] == 0x55 && r[3] == headlink::CMD_READ_BLOCK;
        return hit;
    };
}

template <typename Tool>
struct ToolFixture : ::testing::Test {
    ToolFixture()
        : bus(std::make_shared<headsim::SimBus>()),
          head(headsim::SimHead::MakeFactory()),
          transport(std::make_shared<BreakingTransport>(bus)) {}
    ~ToolFixture() override { window.reset(); }

    // Opens the window; with `headPresent` the head is on the bus from the start.
    void Open(bool headPresent = true, std::shared_ptr<headlink::Clock> clock = nullptr) {
        if (headPresent) headId = bus->AddHead(head);
        service::ToolOptions options;
        options.removalWait = std::chrono::milliseconds(50);
        options.clock = clock ? clock : std::make_shared<headlink::ScaledClock>(0.0);
        window = std::make_unique<Tool>(transport, bus, messages, options);
        window->Link().SetReadTimeout(std::chrono::milliseconds(200));
        window->show();
        window->OnInitDialog();
    }
    // Puts the head on the bus while the window runs, as plugging it in does.
    void PlugIn() {
        headId = bus->AddHead(head);
        bus->Unplug(headId);
        bus->Plug(headId);
    }
    // Waits until the window has handled everything and shows its controls enabled.
    bool Ready() {
        return Pump([&] { return !window->WorkPending() && EnabledControls(); });
    }
    bool Idle() {
        return Pump([&] { return !window->WorkPending(); });
    }
    virtual bool EnabledControls() = 0;

    QString Title() const { return window->windowTitle(); }
    template <typename W>
    W* Control(int id) const {
        return window->template findChild<W*>(QString::number(id));
    }

    std::shared_ptr<headsim::SimBus> bus;
    std::shared_ptr<headsim::SimHead> head;
    std::shared_ptr<BreakingTransport> transport;
    int headId = -1;
    RecordingPresenter messages;
    std::unique_ptr<Tool> window;
};

}  // namespace servicetest
