// The simulated head's identity, recognisable readings, reply faults and log replay.
#include "headsim/sim_head.h"

namespace headsim {

// Each setter in this file takes the head's mutex, so it may be called from a test thread while
// another thread is writing to or reading from the head.
void SimHead::SetManufacturer(std::u16string manufacturer) {
    std::lock_guard lock(mutex_);
    manufacturer_ = std::move(manufacturer);
}

std::u16string SimHead::Manufacturer() const {
    std::lock_guard lock(mutex_);
    return manufacturer_;
}

void SimHead::SetOptionAccessCode(std::string code) {
    std::lock_guard lock(mutex_);
    optionAccessCode_ = std::move(code);
}

void SimHead::SetMarkedReadings(bool on) {
    std::lock_guard lock(mutex_);
    markedReadings_ = on;
}

void SimHead::AddReplyFault(const ReplyFault& fault) {
    std::lock_guard lock(mutex_);
    faults_.Add(fault);
}

void SimHead::SetRandomFaults(const RandomFaults& random) {
    std::lock_guard lock(mutex_);
    faults_.SetRandom(random);
}

void SimHead::ClearReplyFaults() {
    std::lock_guard lock(mutex_);
    faults_.Clear();
}

void SimHead::SetLateDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // A negative delay is clamped to zero, so the late replies that fall back to this default are
    // never scheduled before the command was taken.
    lateDelay_ = std::max(delay, std::chrono::milliseconds(0));
}

int SimHead::FaultsInjected(FaultKind kind) const {
    std::lock_guard lock(mutex_);
    return faults_.Injected(kind);
}

int SimHead::FaultsInjected() const {
    std::lock_guard lock(mutex_);
    return faults_.InjectedTotal();
}

int SimHead::IoWritesChangingSeveralBytes() const {
    std::lock_guard lock(mutex_);
    return ioWritesChangingSeveral_;
}

void SimHead::Replay(const std::vector<headlink::LogEntry>& log) {
    // Each Write entry opens a step, and the Read, Drop and Malformed entries after it become that
    // step's replies. Each reply's delay is measured from the write's timestamp: a write at 1.0 s
    // followed by a read at 1.0025 s gives 2500 µs. A reply logged before its write would have a
    // negative gap, which is clamped to zero.
    std::vector<ReplayStep> steps;
    double writtenAt = 0;
    for (const headlink::LogEntry& e : log) {
        switch (e.event) {
            case headlink::LogEvent::Write:
                steps.push_back({e.bytes, {}});
                writtenAt = e.seconds;
                break;
            case headlink::LogEvent::Read:
            case headlink::LogEvent::Drop:
            case headlink::LogEvent::Malformed: {
                if (steps.empty()) break;  // waiting before anything was asked: nothing to replay
                const auto delay = std::chrono::microseconds(
                    static_cast<long long>(std::max(0.0, e.seconds - writtenAt) * 1e6));
                steps.back().replies.push_back({e.bytes, delay, e.event == headlink::LogEvent::Malformed});
                break;
            }
            default:
                break;
        }
    }
    // Installing the log restarts its cursor and mismatch count and drops queued input, so replies
    // from before the replay never reach a reader.
    std::lock_guard lock(mutex_);
    replay_ = std::move(steps);
    replayNext_ = 0;
    replayMismatches_ = 0;
    replaying_ = true;
    DropInputLocked();
}

int SimHead::ReplayMismatches() const {
    std::lock_guard lock(mutex_);
    return replayMismatches_;
}

SimHead::Taken SimHead::ReplayReportLocked(const headlink::Report& report) {
    // Steps are used strictly in order whatever the written report holds. A wrong report is only
    // counted, and its step's replies are still queued relative to when this write was taken, not
    // to the log's clock.
    if (replayNext_ >= replay_.size()) return Taken::Stays;  // past the log: silent
    const ReplayStep& step = replay_[replayNext_++];
    if (step.written != report) ++replayMismatches_;
    for (const ReplayReply& r : step.replies) QueueLocked(r.report, takenAt_ + r.delay, r.malformed);
    return Taken::Stays;
}

}  // namespace headsim
