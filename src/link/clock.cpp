/*
 * Implements the real and scaled pauses on top of SleepUntil. Pause counts from now and PauseSince
 * from a given start, so only the remainder is slept, and a start long past returns at once.
 */
#include "link/clock.h"

#include <thread>

namespace headlink {

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    // Re-reads the clock after every sleep and sleeps again for what is left; a deadline already
    // passed returns without sleeping.
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(deadline - now);
    }
}

void RealClock::Pause(std::chrono::milliseconds nominal) {
    SleepUntil(std::chrono::steady_clock::now() + nominal);
}

void ScaledClock::Pause(std::chrono::milliseconds nominal) {
    // A factor of zero or below means no pause.
    if (factor_ <= 0.0) return;
    // 10 ms at factor 0.25 is 2.5 ms; ceil rounds up to whole clock ticks, so the scaled pause is
    // never cut short.
    const auto scaled = std::chrono::duration<double, std::milli>(nominal.count() * factor_);
    SleepUntil(std::chrono::steady_clock::now() +
               std::chrono::ceil<std::chrono::steady_clock::duration>(scaled));
}

void RealClock::PauseSince(std::chrono::milliseconds nominal,
                           std::chrono::steady_clock::time_point since) {
    SleepUntil(since + nominal);
}

void ScaledClock::PauseSince(std::chrono::milliseconds nominal,
                             std::chrono::steady_clock::time_point since) {
    if (factor_ <= 0.0) return;
    SleepUntil(since + std::chrono::ceil<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double, std::milli>(nominal.count() * factor_)));
}

std::shared_ptr<Clock> DefaultClock() {
    // A function-local static: one RealClock, created on the first call and handed to every
    // caller.
    static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}

}  // namespace headlink
