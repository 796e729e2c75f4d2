#pragma once
// Runs a station: brings a found head up (wake, identify, load, gates), then measures it
// continuously and signals the verdict on the head. Worker threads are owned and joined here;
// the running flag in the station state stays the stop signal.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "engine/station_state.h"
#include "engine/station_ui.h"
#include "link/usb_channel.h"

namespace engine {

class StationEngine {
public:
    StationEngine(headlink::CUSBChannel& link, StationState& state, StationUi& ui);
    ~StationEngine();  // stops the measurement and joins every thread
    StationEngine(const StationEngine&) = delete;
    StationEngine& operator=(const StationEngine&) = delete;

    // UI thread: starts a bring-up thread for the head just found. A later call supersedes an
    // earlier bring-up that has not started measuring yet.
    void StartBringUp();
    // Any thread: clears the running flag and cancels bring-ups in flight; never waits.
    void RequestStop();
    // Worker or closing thread: RequestStop, then waits for the measurement thread to end.
    void StopAndJoin();

    // The identification routine; false when it ended the program at the firmware gate.
    bool Identify();
    // Runs the identification again on a worker thread (the language switch); `done` is
    // called there with Identify's result.
    void StartIdentify(std::function<void(bool)> done);
    // The station loader (called by Identify for supported boards).
    void LoadStation();
    // One measurement cycle over every unit, then buzzer, lamps and LCD.
    void RunCycle();

    // How long the output start-up sequence pauses (P).
    void SetStartupPause(std::chrono::milliseconds p) { startupPause_ = p; }
    // Whether a measurement thread is alive (for tests and the fault soak).
    bool Measuring() const { return measuring_.load(); }
    // How many measurement threads ever ran at the same time (must stay 1).
    int MaxConcurrentMeasurements() const { return maxConcurrent_.load(); }

private:
    void BringUpThread(std::uint64_t generation);
    // Starts a worker kept with the bring-ups, so it is joined like them.
    void StartWorker(std::function<void()> body);
    void StartMeasurement(std::uint64_t generation);
    void MeasurementThread();
    bool English() const;
    // One unit's select, raw read, filing and deselect, as one hold of the sequence lock.
    void MeasureUnit(int k, const headlink::ConfigRecord& config);
    void SignalVerdict();

    headlink::CUSBChannel& link_;
    StationState& state_;
    StationUi& ui_;
    std::chrono::milliseconds startupPause_{100};

    std::atomic<std::uint64_t> generation_{0};
    std::mutex threadsMutex_;  // guards bringUps_ (held only briefly)
    struct BringUp {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<BringUp> bringUps_;

    std::mutex measurementMutex_;  // serialises starting and stopping the measurement thread
    std::thread measurement_;
    std::atomic<bool> measuring_{false};
    std::atomic<int> concurrent_{0};
    std::atomic<int> maxConcurrent_{0};
};

}  // namespace engine
