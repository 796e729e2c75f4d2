#pragma once
// Reply faults of the simulated head: which command's replies go wrong, and how. Scripted
// faults hit exact exchanges (by command code and count); the random mode hits commands with a
// seeded probability for soaks. Not thread-safe: the head calls it under its own lock.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>

namespace headsim {

enum class FaultKind {
    Lost,          // the replies never come
    Late,          // the replies come, but only after the reader has given up
    Duplicated,    // the first reply comes twice
    Garbled,       // the first reply is a report of the wrong length
    WrongCommand,  // a reply of another command comes first, then the right ones
    Unplug,        // the head drops off the bus on the command's first report (and comes back)
};
inline constexpr int kFaultKinds = 6;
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
};

struct RandomFaults {
    double probability = 0;        // per command with replies: one of the kinds below
    double unplugProbability = 0;  // per command of any kind: the head drops off the bus
    std::uint32_t kinds = kAllFaults & ~FaultBit(FaultKind::Unplug);
    std::uint32_t seed = 1;
};

class FaultPlan {
public:
    void Add(const ReplyFault& fault) { script_.push_back(fault); }
    void SetRandom(const RandomFaults& random);
    void Clear();

    // The fault for a command that has just begun, or nullopt; counts what it hands out.
    std::optional<FaultKind> Next(std::uint8_t code, bool hasReplies);

    int Injected(FaultKind kind) const { return injected_[static_cast<int>(kind)]; }
    int InjectedTotal() const;

private:
    std::deque<ReplyFault> script_;
    RandomFaults random_;
    std::mt19937 rng_{1};
    std::array<int, kFaultKinds> injected_{};
};

// Whether the head answers a command with at least one input report.
bool CommandHasReplies(std::uint8_t code);

}  // namespace headsim
