#include "link/clock.h"

#include <thread>

namespace headlink {

void RealClock::Pause(std::chrono::milliseconds nominal) { std::this_thread::sleep_for(nominal); }

void ScaledClock::Pause(std::chrono::milliseconds nominal) {
    if (factor_ <= 0.0) return;
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(nominal.count() * factor_));
}

void RealClock::PauseSince(std::chrono::milliseconds nominal,
                           std::chrono::steady_clock::time_point since) {
    std::this_thread::sleep_until(since + nominal);
}

void ScaledClock::PauseSince(std::chrono::milliseconds nominal,
                             std::chrono::steady_clock::time_point since) {
    if (factor_ <= 0.0) return;
    std::this_thread::sleep_until(
        since + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double, std::milli>(nominal.count() * factor_)));
}

std::shared_ptr<Clock> DefaultClock() {
    static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}

}  // namespace headlink
