#include "link/usb_hardware.h"

#include <algorithm>
#include <array>

namespace headlink {

namespace {
// More waiting reports than the HID driver queues for one reader: the head is babbling.
constexpr int kDrainLimit = 64;
}  // namespace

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

bool CUSBHardWare::Resynchronise(ExchangeLog* log) {
    // In step, only what is already waiting is taken (no wait at all). After a failure a late
    // reply may still be on its way: wait up to one read time-out after each one that comes.
    const std::chrono::milliseconds wait =
        outOfStep_.load() ? readTimeout_.load() : std::chrono::milliseconds(0);
    Report scratch{};
    for (int i = 0; i < kDrainLimit; ++i) {
        switch (ReadLogged(scratch, wait, LogEvent::Drop, log)) {
            case ReadStatus::Timeout: outOfStep_ = false; return true;
            case ReadStatus::Failed: return false;
            case ReadStatus::Ok:
            case ReadStatus::Malformed: break;  // thrown away
        }
    }
    return false;
}

bool CUSBHardWare::Exchange(std::span<const Report> reports, int replies, const ReplySink& sink,
                            std::chrono::milliseconds pauseAfterWrites) {
    std::lock_guard lock(transferLock_);
    if (!device_) return false;
    ExchangeLog* log = log_.get();
    auto fail = [&] {
        outOfStep_ = true;
        return false;
    };
    if (!Resynchronise(log)) return fail();
    for (const Report& report : reports) {
        if (log) log->Record(LogEvent::Write, &report);
        if (!device_->Write(report)) {
            if (log) log->Record(LogEvent::Failed);
            return fail();
        }
    }
    if (pauseAfterWrites.count() > 0) Pause(pauseAfterWrites);

    std::array<Payload, kMaxReplies> payloads;
    const int wanted = std::clamp(replies, 0, kMaxReplies);
    const std::chrono::milliseconds timeout = readTimeout_.load();
    for (int k = 0; k < wanted; ++k) {
        if (ReadLogged(inputReport_, timeout, LogEvent::Read, log) != ReadStatus::Ok) return fail();
        std::copy(inputReport_.begin() + 1, inputReport_.end(), payloads[k].begin());
    }
    if (wanted > 0) {
        // One more report already here means a stray reply came first and ours trails it.
        Report extra{};
        const ReadStatus more = ReadLogged(extra, std::chrono::milliseconds(0), LogEvent::Drop, log);
        if (more != ReadStatus::Timeout) return fail();
    }
    if (sink)
        for (int k = 0; k < wanted; ++k) sink(k, payloads[k]);
    return true;
}

}  // namespace headlink
