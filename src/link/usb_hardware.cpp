#include "link/usb_hardware.h"

#include <algorithm>
#include <array>
#include <thread>

namespace headlink {

namespace {
// More waiting reports than the HID driver queues for one reader: the head is babbling.
constexpr int kDrainLimit = 64;
}  // namespace

void CUSBHardWare::Pause(std::chrono::milliseconds nominal) const {
    clock_->PauseSince(nominal, std::max(lastTraffic_.load(), pausedUntil_.load()));
    pausedUntil_ = std::chrono::steady_clock::now();
}

void CUSBHardWare::ResetStep() {
    outOfStep_ = false;
    ledger_.Restart();
    lastTraffic_ = std::chrono::steady_clock::now();
}

CUSBHardWare::StepMark CUSBHardWare::MarkSteps() {
    std::lock_guard lock(transferLock_);
    return ledger_.Last() + 1;
}

std::chrono::microseconds CUSBHardWare::QuietWindow() {
    std::lock_guard lock(transferLock_);
    return ledger_.Window();
}

bool CUSBHardWare::LookForStrays(ExchangeLog* log) {
    Report scratch{};
    bool quiet = true;
    for (int i = 0; i < kDrainLimit; ++i) {
        switch (ReadLogged(scratch, std::chrono::milliseconds(0), LogEvent::Drop, log)) {
            case ReadStatus::Timeout:
                if (quiet) ledger_.WindowPassed();
                return quiet;
            case ReadStatus::Failed:
                ledger_.Break();
                return false;
            case ReadStatus::Ok:
            case ReadStatus::Malformed:
                ledger_.Break();
                quiet = false;
                break;
        }
    }
    return false;
}

bool CUSBHardWare::ConfirmSince(StepMark mark) {
    std::lock_guard lock(transferLock_);
    if (ledger_.Confirmed(mark)) return true;
    if (!device_ || ledger_.Voided(mark)) return false;
    // Reports that arrive meanwhile wait in the driver's queue: a look at the end of the
    // window sees every one that came in it.
    SleepUntil(lastTraffic_.load() + ledger_.Window());
    LookForStrays(log_.get());
    lastTraffic_ = std::chrono::steady_clock::now();
    return ledger_.Confirmed(mark);
}

void CUSBHardWare::SetExchangeLog(std::shared_ptr<ExchangeLog> log) {
    std::lock_guard lock(transferLock_);
    log_ = std::move(log);
}

std::shared_ptr<ExchangeLog> CUSBHardWare::Log() {
    std::lock_guard lock(transferLock_);
    return log_;
}

ReadStatus CUSBHardWare::ReadLogged(Report& into, std::chrono::milliseconds timeout,
                                    LogEvent okEvent, ExchangeLog* log) {
    const ReadStatus status = device_->Read(into, timeout);
    if (log) {
        switch (status) {
            case ReadStatus::Ok: log->Record(okEvent, &into); break;
            case ReadStatus::Malformed: log->Record(LogEvent::Malformed, &into); break;
            case ReadStatus::Failed: log->Record(LogEvent::Failed); break;
            case ReadStatus::Timeout:
                // Only a reply that did not come is news; finding nothing waiting is not.
                if (okEvent == LogEvent::Read) log->Record(LogEvent::Timeout);
                break;
        }
    }
    return status;
}

bool CUSBHardWare::Resynchronise(bool expectsReplies, ExchangeLog* log) {
    using SteadyClock = std::chrono::steady_clock;
    // In step, only what is already waiting is taken (no wait at all). After a failure a late
    // reply may still be on its way: before the next command that could mistake it for its
    // own, wait until the stream has been quiet for half a read time-out since the failure
    // (a reply later than that lands in a later command, whose check for one report too many
    // fails it). Half, so a silent head costs a closing sequence little more than its time-out.
    const bool settle = outOfStep_.load() && expectsReplies;
    if (!settle) {
        // What waits now arrived after the last exchange: it voids what no window confirmed.
        // Nothing waiting after a whole quiet window confirms everything before.
        const bool windowOver = SteadyClock::now() >= lastTraffic_.load() + ledger_.Window();
        Report scratch{};
        for (int i = 0; i < kDrainLimit; ++i) {
            switch (ReadLogged(scratch, std::chrono::milliseconds(0), LogEvent::Drop, log)) {
                case ReadStatus::Timeout:
                    if (i == 0 && windowOver) ledger_.WindowPassed();
                    return true;
                case ReadStatus::Failed: ledger_.Break(); return false;
                case ReadStatus::Ok:
                case ReadStatus::Malformed: ledger_.Break(); break;
            }
        }
        return false;
    }
    const auto quietFor = readTimeout_.load() / 2;
    auto quietUntil = failedAt_ + quietFor;
    Report scratch{};
    for (int i = 0; i < kDrainLimit; ++i) {
        const auto now = SteadyClock::now();
        const auto wait = settle && quietUntil > now
                              ? std::chrono::ceil<std::chrono::milliseconds>(quietUntil - now)
                              : std::chrono::milliseconds(0);
        switch (ReadLogged(scratch, wait, LogEvent::Drop, log)) {
            case ReadStatus::Timeout:
                // Quiet for far longer than any window: nothing before the failure is waiting.
                outOfStep_ = false;
                ledger_.WindowPassed();
                return true;
            case ReadStatus::Failed: return false;
            case ReadStatus::Ok:
            case ReadStatus::Malformed:  // thrown away; more may follow it
                quietUntil = SteadyClock::now() + quietFor;
                break;
        }
    }
    return false;
}

bool CUSBHardWare::Exchange(std::span<const Report> reports, int replies, const ReplySink& sink,
                            std::chrono::milliseconds pauseAfterWrites) {
    std::lock_guard lock(transferLock_);
    if (!device_) return false;
    ExchangeLog* log = log_.get();
    // A reply may still come after a time-out or a stray report; after a device failure no
    // reply of ours is on its way, so the quiet wait keeps counting from the failure before.
    auto fail = [&](bool replyMayFollow) {
        outOfStep_ = true;
        ledger_.Break();
        lastTraffic_ = std::chrono::steady_clock::now();
        if (replyMayFollow) failedAt_ = std::chrono::steady_clock::now();
        return false;
    };
    if (!Resynchronise(replies > 0, log)) return fail(false);
    ledger_.Begin();
    for (const Report& report : reports) {
        if (log) log->Record(LogEvent::Write, &report);
        if (!device_->Write(report)) {
            if (log) log->Record(LogEvent::Failed);
            return fail(false);
        }
    }
    if (pauseAfterWrites.count() > 0) Pause(pauseAfterWrites);

    std::array<Payload, kMaxReplies> payloads;
    const int wanted = std::clamp(replies, 0, kMaxReplies);
    const std::chrono::milliseconds timeout = readTimeout_.load();
    auto previous = std::chrono::steady_clock::now();
    for (int k = 0; k < wanted; ++k) {
        const ReadStatus status = ReadLogged(inputReport_, timeout, LogEvent::Read, log);
        if (status != ReadStatus::Ok) return fail(status != ReadStatus::Failed);
        const auto arrived = std::chrono::steady_clock::now();
        // Consecutive replies of one command come one poll interval apart.
        if (k > 0)
            ledger_.NoteReplyGap(std::chrono::duration_cast<std::chrono::microseconds>(arrived - previous));
        previous = arrived;
        std::copy(inputReport_.begin() + 1, inputReport_.end(), payloads[k].begin());
    }
    if (wanted > 0) {
        // One more report already here means a stray reply came first and ours trails it.
        Report extra{};
        const ReadStatus more = ReadLogged(extra, std::chrono::milliseconds(0), LogEvent::Drop, log);
        if (more != ReadStatus::Timeout) return fail(more != ReadStatus::Failed);
    }
    lastTraffic_ = std::chrono::steady_clock::now();
    if (sink)
        for (int k = 0; k < wanted; ++k) sink(k, payloads[k]);
    return true;
}

}  // namespace headlink
