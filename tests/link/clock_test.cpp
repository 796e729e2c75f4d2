// The monotonic clock the link's pauses and time-outs and the simulated head's latency stand
// on, on whichever system runs the tests: it never goes back, and no pause or timed wait ends
// before its time (MinGW's std::this_thread::sleep_for rounds down to whole milliseconds).
#include "link/clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono;
using SteadyClock = steady_clock;

// Lengths with a part below a millisecond, where a sleep rounded down would end early.
const microseconds kLengths[] = {microseconds(300), microseconds(1700), microseconds(2950),
                                 microseconds(4100), microseconds(6999)};

TEST(MonotonicClock, NeverGoesBackAndCountsFinerThanAMillisecond) {
    static_assert(SteadyClock::is_steady);
    auto last = SteadyClock::now();
    nanoseconds smallestStep = hours(1);
    for (int i = 0; i < 200000; ++i) {
        const auto now = SteadyClock::now();
        ASSERT_GE(now, last) << "sample " << i;
        if (now > last) smallestStep = std::min<nanoseconds>(smallestStep, now - last);
        last = now;
    }
    EXPECT_LT(smallestStep, 1ms);
}

TEST(MonotonicClock, SleepUntilNeverEndsEarly) {
    for (const auto length : kLengths) {
        const auto deadline = SteadyClock::now() + length;
        headlink::SleepUntil(deadline);
        EXPECT_GE(SteadyClock::now(), deadline) << length.count() << " us";
    }
    const auto start = SteadyClock::now();
    headlink::SleepUntil(start - 1s);  // a deadline gone by returns at once
    EXPECT_LT(SteadyClock::now() - start, 500ms);
}

TEST(MonotonicClock, PausesLastAtLeastTheirLength) {
    headlink::RealClock real;
    for (const milliseconds nominal : {1ms, 2ms, 5ms}) {
        const auto start = SteadyClock::now();
        real.Pause(nominal);
        EXPECT_GE(SteadyClock::now() - start, nominal);
    }
    headlink::ScaledClock half(0.5);
    for (const milliseconds nominal : {1ms, 3ms, 7ms}) {
        const auto start = SteadyClock::now();
        half.Pause(nominal);
        const duration<double, std::milli> scaled(nominal.count() * 0.5);
        EXPECT_GE(SteadyClock::now() - start, scaled);
    }
    headlink::ScaledClock none(0.0);
    const auto start = SteadyClock::now();
    none.Pause(10s);
    EXPECT_LT(SteadyClock::now() - start, 500ms);
}

// The read time-outs of the link and the simulated bus are timed condition waits.
TEST(MonotonicClock, TimedWaitsTimeOutNoEarlierThanAsked) {
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_lock lock(mutex);
    for (const auto length : kLengths) {
        const auto start = SteadyClock::now();
        EXPECT_FALSE(changed.wait_for(lock, length, [] { return false; }));
        EXPECT_GE(SteadyClock::now() - start, length);
        const auto deadline = SteadyClock::now() + length;
        EXPECT_FALSE(changed.wait_until(lock, deadline, [] { return false; }));
        EXPECT_GE(SteadyClock::now(), deadline);
    }
}

}  // namespace
