/*
 * Decides, for each command the simulated head begins, whether and how its replies go wrong. Next
 * walks the scripted faults in the order they were added; only if none of them hits does it fall
 * back to the seeded random mode. Every fault it returns is counted in injected_. DrawRandom fills
 * in a random fault's details from the same generator, so one seed and one command sequence give
 * the same faults.
 */
#include "headsim/reply_faults.h"

#include <iterator>
#include <vector>

#include "link/protocol.h"

namespace headsim {

const char* FaultName(FaultKind kind) {
    static constexpr const char* names[kFaultKinds] = {
        "lost", "late", "duplicated", "garbled", "wrong command", "unplug", "stray", "split"};
    // Indexed by the enum's value, so the names must stay in FaultKind's order.
    return names[static_cast<int>(kind)];
}

bool CommandHasReplies(std::uint8_t code) {
    switch (code) {
        case headlink::CMD_UNIT_RECEIVE:
        case headlink::CMD_UNIT_SEND:
        case headlink::CMD_PROBE_STATE:
        case headlink::CMD_READ_BLOCK:
        case headlink::CMD_READ_MEM:
        case headlink::CMD_READ_IO:
        case headlink::CMD_WRITE_IO:
        case headlink::CMD_READ_RAW:
        case headlink::CMD_READ_FWINFO:
            return true;
        default:
            return false;
    }
}

// Reseeding here restarts the random sequence from the seed each time the mode is set.
void FaultPlan::SetRandom(const RandomFaults& random) {
    random_ = random;
    rng_.seed(random.seed);
}

// The injected counts and the generator's state are kept.
void FaultPlan::Clear() {
    script_.clear();
    random_ = RandomFaults{};
}

int FaultPlan::InjectedTotal() const {
    int total = 0;
    for (int n : injected_) total += n;
    return total;
}

ReplyFault FaultPlan::DrawRandom(FaultKind kind) {
    ReplyFault fault;
    fault.kind = kind;
    // A reply index from 0 to 7.
    std::uniform_int_distribution<int> replyIndex(0, 7);
    fault.reply = replyIndex(rng_);
    // With maxLateness 0 the lateness stays 0, which means the head's own late delay, and busy
    // stays false.
    if (kind == FaultKind::Late && random_.maxLateness.count() > 0) {
        std::uniform_int_distribution<long long> lateness(1, random_.maxLateness.count());
        fault.lateness = std::chrono::milliseconds(lateness(rng_));
        fault.busy = std::uniform_int_distribution<int>(0, 1)(rng_) == 1;
    }
    if (kind == FaultKind::Stray && random_.maxStrayDelay.count() > 0) {
        std::uniform_int_distribution<long long> delay(0, random_.maxStrayDelay.count());
        fault.delay = std::chrono::milliseconds(delay(rng_));
    }
    return fault;
}

std::optional<ReplyFault> FaultPlan::Next(std::uint8_t code, bool hasReplies) {
    std::optional<ReplyFault> hit;
    // Every scripted fault counts the commands it matches from the moment it was added; the
    // first one that is due hits, one that is due as well waits for the next match.
    for (auto it = script_.begin(); it != script_.end();) {
        const bool anyCommand = it->command == 0;
        const bool matches = (anyCommand || it->command == code) &&
                             (hasReplies || it->kind == FaultKind::Unplug);  // else nothing to spoil
        if (!matches) {
            ++it;
        } else if (it->skip > 0) {
            --it->skip;
            ++it;
        } else if (hit) {
            ++it;
        } else {
            hit = *it;
            // Example: count 3 hits three matching commands in a row, then the entry is removed.
            it = --it->count <= 0 ? script_.erase(it) : std::next(it);
        }
    }
    if (!hit && (random_.probability > 0 || random_.unplugProbability > 0)) {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        // Unplug is tried first and applies to commands without replies too; only when it misses
        // is a second draw made for the other kinds.
        if (random_.unplugProbability > 0 && chance(rng_) < random_.unplugProbability) {
            hit = ReplyFault{FaultKind::Unplug};
        } else if (hasReplies && random_.probability > 0 && chance(rng_) < random_.probability) {
            std::vector<FaultKind> kinds;
            for (int k = 0; k < kFaultKinds; ++k)
                if (k != static_cast<int>(FaultKind::Unplug) && (random_.kinds >> k) & 1)
                    kinds.push_back(static_cast<FaultKind>(k));
            const bool late = (random_.kinds & FaultBit(FaultKind::Late)) != 0;
            // Example: with lateShare 0.1 and Late and Lost enabled, one draw in ten keeps only
            // Late and the rest keep everything but Late. When Late is the only kind, no split is
            // made.
            if (late && random_.lateShare >= 0 && kinds.size() > 1) {
                const bool pickLate = chance(rng_) < random_.lateShare;
                std::erase_if(kinds, [&](FaultKind k) { return (k == FaultKind::Late) != pickLate; });
            }
            // The list is empty when the mask enables nothing but Unplug; then no fault is
            // returned.
            if (!kinds.empty())
                hit = DrawRandom(
                    kinds[std::uniform_int_distribution<std::size_t>(0, kinds.size() - 1)(rng_)]);
        }
    }
    if (hit) ++injected_[static_cast<int>(hit->kind)];
    return hit;
}

}  // namespace headsim
