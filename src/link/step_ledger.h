#pragma once
// Which exchanges the stream has shown to be in step. Replies carry no echo of their command,
// and on a USB bus a stray, duplicated or late report may still be on its way when a command
// has read its last reply. So an exchange counts only once a quiet window has followed it: a
// stretch of several poll intervals after the last exchange in which no report arrived. A
// report arriving where none was asked for, or a failed exchange, voids every exchange since
// the last window that passed. Plain numbers, no I/O: the link feeds it what happened.
#include <array>
#include <chrono>
#include <cstdint>

namespace headlink {

class StepLedger {
public:
    using Micros = std::chrono::microseconds;
    // The slowest poll interval a full-speed HID head may ask for: assumed until one is seen.
    static constexpr Micros kSlowestPoll{10000};
    // Longer gaps between two replies of one command are a delay, not the poll interval.
    static constexpr Micros kLongestPoll{20000};
    // Windows last at least this long, and cover the poll interval this many times over.
    static constexpr Micros kShortestWindow{2000};
    static constexpr int kWindowPolls = 3;

    // A new exchange begins; returns its number (the first is 1).
    std::uint64_t Begin() { return ++last_; }
    std::uint64_t Last() const { return last_; }
    // A report arrived where none was asked for, or an exchange failed: every exchange so far
    // that the last window did not confirm is void.
    void Break() { voidBefore_ = last_ + 1; }
    // A quiet window has passed: every exchange since the last break is in step.
    void WindowPassed() {
        confirmedFrom_ = voidBefore_;
        confirmedTo_ = last_;
    }
    // Whether the exchanges numbered `from` to the last one are all confirmed.
    bool Confirmed(std::uint64_t from) const {
        return from > last_ || (from >= confirmedFrom_ && last_ <= confirmedTo_);
    }
    // Whether they were voided (no window can confirm them any more).
    bool Voided(std::uint64_t from) const { return from <= last_ && from < voidBefore_; }

    // A gap between two replies of one command: the head's poll interval, or more.
    void NoteReplyGap(Micros gap);
    // A new head: nothing of the old one counts, and its poll interval is not known yet.
    void Restart();
    // The poll interval assumed now (the longest of the last gaps seen).
    Micros PollEstimate() const;
    // How long the stream must stay quiet after an exchange to show it in step.
    Micros Window() const;

private:
    std::uint64_t last_ = 0;
    std::uint64_t voidBefore_ = 1;
    std::uint64_t confirmedFrom_ = 1, confirmedTo_ = 0;
    std::array<Micros, 16> gaps_{};
    int gapCount_ = 0;  // gaps recorded since the restart (the array keeps the latest)
};

}  // namespace headlink
