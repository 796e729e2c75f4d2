#pragma once
// A link on a simulated head for the dialog tests: pauses noted instead of slept, messages
// recorded instead of shown, and the head's commands as readable tokens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/station_state.h"
#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "link/usb_channel.h"
#include "uikit/message_presenter.h"

namespace dialogtest {

class RecordingPresenter : public uikit::MessagePresenter {
public:
    void Show(const engine::Message& message, QWidget*) override { shown.push_back(message); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& m : shown) out.push_back(m.text);
        return out;
    }
    std::vector<engine::Message> shown;
};

// Notes every protocol pause at the number of trace entries the head had by then, and whether
// the sequence lock was held (no other thread takes it in these tests).
class NotingClock : public headlink::Clock {
public:
    struct Note {
        std::size_t at;
        std::string text;
    };
    void Attach(headsim::SimHead* head, std::recursive_mutex* sequenceLock) {
        head_ = head;
        sequenceLock_ = sequenceLock;
    }
    void Pause(std::chrono::milliseconds ms) override {
        if (!head_) return;
        const bool held = !std::async(std::launch::async, [this] {
                               if (!sequenceLock_->try_lock()) return false;
                               sequenceLock_->unlock();
                               return true;
                           }).get();
        std::lock_guard lock(mutex_);
        notes_.push_back({head_->Trace().size(), "P" + std::to_string(ms.count()) + (held ? "" : " (unlocked)")});
    }
    std::vector<Note> Notes() {
        std::lock_guard lock(mutex_);
        return notes_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        notes_.clear();
    }

private:
    headsim::SimHead* head_ = nullptr;
    std::recursive_mutex* sequenceLock_ = nullptr;
    std::mutex mutex_;
    std::vector<Note> notes_;
};

// The host's commands as "READ_MEM 0300/26", "WRITE_BLOCK 249" ...; the given pauses ("P20")
// stand in their places.
std::vector<std::string> Tokens(const std::vector<headsim::TraceEntry>& trace,
                                const std::vector<NotingClock::Note>& pauses = {});
// Only the tokens that start with `prefix`.
std::vector<std::string> Only(const std::vector<std::string>& tokens, const std::string& prefix);

struct HeadRig {
    explicit HeadRig(std::shared_ptr<headsim::SimHead> simHead)
        : bus(std::make_shared<headsim::SimBus>()),
          head(std::move(simHead)),
          headId(bus->AddHead(head)),
          clock(std::make_shared<NotingClock>()),
          link(bus, clock) {
        link.SetReadTimeout(std::chrono::milliseconds(50));
        link.ConnectHead();
        link.ReadConfigRecord();
        link.ReadUnitTable();
        head->ClearTrace();
        clock->Attach(head.get(), &link.SequenceLock());
    }
    std::vector<std::string> Sent() const { return Tokens(head->Trace()); }
    std::vector<std::string> SentWithPauses() const { return Tokens(head->Trace(), clock->Notes()); }
    void ClearTrace() {
        head->ClearTrace();
        clock->Clear();
    }
    std::vector<std::uint8_t> Memory(unsigned unit, std::uint16_t offset, std::size_t length) const {
        return head->Memory(headlink::UnitAreaAddress(unit, offset), length);
    }
    headlink::UnitParameterRecord Parameters(unsigned unit) const;

    std::shared_ptr<headsim::SimBus> bus;
    std::shared_ptr<headsim::SimHead> head;
    int headId;
    std::shared_ptr<NotingClock> clock;
    headlink::CUSBChannel link;
    engine::StationState station;
    RecordingPresenter messages;
};

// A left click (press and release) at a point of a widget.
void Click(QWidget* widget, QPoint at);
// A key press on a widget.
void Key(QWidget* widget, int key);

}  // namespace dialogtest
