#pragma once
// The one seam every fixed pause of the protocol goes through, so tests can scale time.
#include <chrono>
#include <memory>

namespace headlink {

class Clock {
public:
    virtual ~Clock() = default;
    // Pauses the calling thread for a protocol pause of the given nominal length.
    virtual void Pause(std::chrono::milliseconds nominal) = 0;
    // The same pause counted from `since` (the end of the last exchange): only what is left
    // of it is waited, so time the link already spent watching the stream is not paid twice.
    // Clocks that only count pauses wait the whole pause.
    virtual void PauseSince(std::chrono::milliseconds nominal,
                            std::chrono::steady_clock::time_point since) {
        (void)since;
        Pause(nominal);
    }
};

// Sleeps the nominal time.
class RealClock final : public Clock {
public:
    void Pause(std::chrono::milliseconds nominal) override;
    void PauseSince(std::chrono::milliseconds nominal,
                    std::chrono::steady_clock::time_point since) override;
};

// Sleeps nominal × factor (factor 0 means no pause at all).
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double factor) : factor_(factor) {}
    void Pause(std::chrono::milliseconds nominal) override;
    void PauseSince(std::chrono::milliseconds nominal,
                    std::chrono::steady_clock::time_point since) override;

private:
    double factor_;
};

// The clock used where none is given.
std::shared_ptr<Clock> DefaultClock();

// Sleeps until `deadline` and never returns before it. std::this_thread::sleep_for and
// sleep_until may: MinGW's (Windows) round the time down to whole milliseconds and end up to
// 1 ms early. Every pause and simulated delay sleeps through this.
void SleepUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace headlink
