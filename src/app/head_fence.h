#pragma once
// Hands the head to the closing sequence alone. The window's link talks through a fenced
// transport and clock; once the fence is closed, any other thread may still finish the
// command it is writing and collect that command's replies, but every new command it starts
// fails at once without reaching the head, and its protocol pauses end at once. Whatever the
// bring-up, the measurement or a dialog still tries, the head's last commands are the
// closing sequence's.
#include <atomic>
#include <memory>
#include <thread>

#include "link/clock.h"
#include "link/transport.h"

namespace app {

class HeadFence {
public:
    // The transport and the clock the window's link uses.
    std::shared_ptr<headlink::HidTransport> Guard(std::shared_ptr<headlink::HidTransport> transport);
    std::shared_ptr<headlink::Clock> Guard(std::shared_ptr<headlink::Clock> clock);

    // From now on only the calling thread starts commands at the head. Never waits.
    void Close();
    bool IsClosed() const { return state_->closed.load(std::memory_order_acquire); }

    // Shared with the fenced transport and clock, which may outlive the window's fence.
    struct State {
        std::atomic<std::thread::id> owner{};
        std::atomic<bool> closed{false};
        // Whether the calling thread may still talk to the head.
        bool Passes() const;
    };

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace app
