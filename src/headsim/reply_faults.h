#pragma once
// Reply faults of the simulated head: which command's replies go wrong, and how. Scripted
// faults hit exact exchanges (by command code and count); the random mode hits commands with a
// seeded probability for soaks. Not thread-safe: the head calls it under its own lock.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>

namespace headsim {

enum class FaultKind {
    Lost,          // the replies never come
    Late,          // the replies come `lateness` after the command (the head busy meanwhile or not)
    Duplicated,    // one reply (`reply`) comes twice
    Garbled,       // one reply (`reply`) is a short report (the wrong length)
    WrongCommand,  // a reply of another command comes first, then the right ones
    Unplug,        // the head drops off the bus on the command's first report (and comes back)
    Stray,         // an unsolicited report comes `delay` after the command, besides its replies
    Split,         // one reply (`reply`) comes as two short reports
};
inline constexpr int kFaultKinds = 8;
constexpr std::uint32_t FaultBit(FaultKind k) { return 1u << static_cast<int>(k); }
inline constexpr std::uint32_t kAllFaults = (1u << kFaultKinds) - 1;
const char* FaultName(FaultKind kind);

struct ReplyFault {
    FaultKind kind = FaultKind::Lost;
    // The command whose exchanges it hits; 0: any command that has replies (any command at
    // all for Unplug).
    std::uint8_t command = 0;
    int skip = 0;   // matching commands let through first
    int count = 1;  // matching commands hit in a row
    int reply = 0;  // Duplicated, Garbled, Split: which reply of the command (past the last: the last)
    // Late: how long after the command its replies come (0: the head's late delay).
    std::chrono::milliseconds lateness{0};
    // Late: the head answers nothing else meanwhile (later replies queue behind the late ones);
    // otherwise only this command's replies are late and later commands are answered as usual.
    bool busy = false;
    // Stray: how long after the command the unsolicited report comes (0: before the replies).
    std::chrono::milliseconds delay{0};
};

struct RandomFaults {
    double probability = 0;        // per command with replies: one of the kinds below
    double unplugProbability = 0;  // per command of any kind: the head drops off the bus
    std::uint32_t kinds = kAllFaults & ~FaultBit(FaultKind::Unplug);
    std::uint32_t seed = 1;
    // Late replies are drawn up to this lateness (0: always the head's late delay), half of
    // them with the head busy meanwhile; strays come up to `maxStrayDelay` after their command.
    std::chrono::milliseconds maxLateness{0};
    std::chrono::milliseconds maxStrayDelay{20};
    // The share of faults that are late ones (negative: as often as any other kind). Late
    // replies cost the reader a whole time-out, so a soak takes them more rarely.
    double lateShare = -1;
};

class FaultPlan {
public:
    void Add(const ReplyFault& fault) { script_.push_back(fault); }
    void SetRandom(const RandomFaults& random);
    void Clear();

    // The fault for a command that has just begun, or nullopt; counts what it hands out.
    std::optional<ReplyFault> Next(std::uint8_t code, bool hasReplies);

    int Injected(FaultKind kind) const { return injected_[static_cast<int>(kind)]; }
    int InjectedTotal() const;

private:
    ReplyFault DrawRandom(FaultKind kind);

    std::deque<ReplyFault> script_;
    RandomFaults random_;
    std::mt19937 rng_{1};
    std::array<int, kFaultKinds> injected_{};
};

// Whether the head answers a command with at least one input report.
bool CommandHasReplies(std::uint8_t code);

}  // namespace headsim
