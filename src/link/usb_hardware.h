#pragma once
// Adds the transfer lock and the one report exchange every command is made of.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "link/clock.h"
#include "link/exchange_log.h"
#include "link/head_constants.h"
#include "link/hiddata.h"
#include "link/step_ledger.h"

namespace headlink {

class CUSBHardWare : public hiddata {
public:
    explicit CUSBHardWare(std::shared_ptr<HidTransport> transport,
                          std::shared_ptr<Clock> clock = DefaultClock())
        : hiddata(std::move(transport)), clock_(std::move(clock)) {}
    ~CUSBHardWare() override = default;

    std::recursive_mutex& TransferLock() { return transferLock_; }
    Clock& PauseClock() const { return *clock_; }
    // A protocol pause: the stream has to stay quiet that long after the last exchange, so
    // only what is left of it since that exchange ended is waited.
    void Pause(std::chrono::milliseconds nominal) const;

    // How long one read waits for the head (kReadTimeout unless a test shortens it).
    void SetReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
    // Every report written and read from now on goes to this log too (nullptr: none).
    void SetExchangeLog(std::shared_ptr<ExchangeLog> log);
    std::shared_ptr<ExchangeLog> Log();

    using ReplySink = std::function<void(int index, const Payload& payload)>;

    // The most replies one command reads (a raw read of 255 values).
    static constexpr int kMaxReplies = 8;

    // One command exchange under the transfer lock. Replies carry no echo of their command,
    // so the exchange keeps the stream in step itself: input reports still waiting (late or
    // duplicated replies of an earlier command) are read off and thrown away first, and they
    // void every exchange a quiet window has not yet confirmed (see StepLedger). After a
    // failed exchange, the first command that expects replies also waits until half a read
    // time-out has passed since the failure, and since the last report thrown away. Then the
    // reports are written in order, `pauseAfterWrites` passes, and `replies` input reports
    // are read. If one more report is already waiting after the last reply, the replies are
    // not this command's alone and the exchange fails. Only when everything succeeded is each
    // payload handed to `sink`; a failed exchange hands nothing and marks the link so the next
    // one starts clean. Returns true when everything succeeded. What `sink` got still counts
    // only once ConfirmSince says the stream was in step after it.
    bool Exchange(std::span<const Report> reports, int replies, const ReplySink& sink,
                  std::chrono::milliseconds pauseAfterWrites = std::chrono::milliseconds(0));

    // Where a caller's exchanges begin, to confirm them later with ConfirmSince.
    using StepMark = std::uint64_t;
    StepMark MarkSteps();
    // Whether every exchange since `mark` (the caller's and any other thread's) has been shown
    // in step: waits, when no window has passed yet, until the quiet window after the last
    // exchange is over, and looks whether a report came in it. False when one came, an
    // exchange failed or the head is gone: nothing read since the mark may then be used.
    bool ConfirmSince(StepMark mark);
    // How long the stream must stay quiet after an exchange to show it in step.
    std::chrono::microseconds QuietWindow();

    // Whether an exchange failed and the next one with replies will first let the stream settle.
    bool OutOfStep() const { return outOfStep_.load(); }

protected:
    // A new handle starts in step, with nothing of the old one counting (transfer lock held).
    void ResetStep();

private:
    // Throws away whatever input is waiting (and, out of step before a command with replies,
    // what comes until the stream has been quiet for a time-out since the failure); false
    // when the device failed or kept talking. Notes in the ledger what the look showed.
    bool Resynchronise(bool expectsReplies, ExchangeLog* log);
    // Transfer lock held: the quiet window after the last exchange has passed or a report came.
    bool LookForStrays(ExchangeLog* log);
    // Reads one report and logs it; the status tells what came.
    ReadStatus ReadLogged(Report& into, std::chrono::milliseconds timeout, LogEvent okEvent,
                          ExchangeLog* log);

    std::recursive_mutex transferLock_;
    std::shared_ptr<Clock> clock_;
    std::atomic<std::chrono::milliseconds> readTimeout_{kReadTimeout};
    std::atomic<bool> outOfStep_{false};
    std::chrono::steady_clock::time_point failedAt_{};  // guarded by the transfer lock
    std::shared_ptr<ExchangeLog> log_;  // guarded by the transfer lock
    StepLedger ledger_;                 // guarded by the transfer lock
    // When the last exchange ended (quiet windows count from it), and the last exchange or
    // pause (pauses count from it, so two pauses in a row add up). Atomic: pauses run on
    // any thread without the transfer lock.
    std::atomic<std::chrono::steady_clock::time_point> lastTraffic_{std::chrono::steady_clock::now()};
    mutable std::atomic<std::chrono::steady_clock::time_point> pausedUntil_{};
};

}  // namespace headlink
