#pragma once
// Adds the transfer lock and the one report exchange every command is made of.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "link/clock.h"
#include "link/head_constants.h"
#include "link/hiddata.h"

namespace headlink {

class CUSBHardWare : public hiddata {
public:
    explicit CUSBHardWare(std::shared_ptr<HidTransport> transport,
                          std::shared_ptr<Clock> clock = DefaultClock())
        : hiddata(std::move(transport)), clock_(std::move(clock)) {}
    ~CUSBHardWare() override = default;

    std::recursive_mutex& TransferLock() { return transferLock_; }
    Clock& PauseClock() const { return *clock_; }
    void Pause(std::chrono::milliseconds nominal) const { clock_->Pause(nominal); }

    // How long one read waits for the head (kReadTimeout unless a test shortens it).
    void SetReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }

    using ReplySink = std::function<void(int index, const Payload& payload)>;

    // One command exchange under the transfer lock: writes the reports in order, pauses
    // `pauseAfterWrites`, then reads `replies` input reports and hands each payload to `sink`.
    // Once a write or read fails no further I/O is tried; every reply still expected is then
    // handed the payload of the last good reply. Returns true when everything succeeded.
    bool Exchange(std::span<const Report> reports, int replies, const ReplySink& sink,
                  std::chrono::milliseconds pauseAfterWrites = std::chrono::milliseconds(0));

private:
    std::recursive_mutex transferLock_;
    std::shared_ptr<Clock> clock_;
    std::atomic<std::chrono::milliseconds> readTimeout_{kReadTimeout};
};

}  // namespace headlink
