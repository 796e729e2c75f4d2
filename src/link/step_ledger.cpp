/*
 * Keeps the latest reply gaps in a 16-slot ring and derives the assumed poll interval and the
 * quiet window from them. Restart voids every exchange numbered so far and forgets the gaps.
 */
#include "link/step_ledger.h"

#include <algorithm>

namespace headlink {

void StepLedger::NoteReplyGap(Micros gap) {
    if (gap < Micros(0) || gap > kLongestPoll) return;
    gaps_[static_cast<std::size_t>(gapCount_) % gaps_.size()] = gap;
    ++gapCount_;
}

void StepLedger::Restart() {
    voidBefore_ = last_ + 1;
    gapCount_ = 0;
}

StepLedger::Micros StepLedger::PollEstimate() const {
    if (gapCount_ == 0) return kSlowestPoll;
    // Only the filled slots count. After 5 gaps the maximum is taken over slots 0..4; after 20
    // gaps it is taken over all 16.
    const auto seen = gaps_.begin() + std::min<int>(gapCount_, static_cast<int>(gaps_.size()));
    return *std::max_element(gaps_.begin(), seen);
}

StepLedger::Micros StepLedger::Window() const {
    // For example, a longest gap of 500 µs gives 3 × 500 = 1500 µs, which is raised to the 2000 µs
    // floor.
    return std::max(kShortestWindow, kWindowPolls * PollEstimate());
}

}  // namespace headlink
