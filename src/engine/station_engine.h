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
#include <string>
#include <thread>
#include <vector>

#include "engine/station_state.h"
#include "engine/station_ui.h"
#include "link/usb_channel.h"

namespace engine {

class StationEngine {
public:
    // How a bring-up step ended: done, refused at a gate (the program ends), or an exchange
    // with the head failed (a head fault: retried, never taken as a verdict about the head).
    enum class Outcome { Done, Refused, HeadFault };
    // Bring-up attempts before the head counts as unreachable, and the pause between them.
    static constexpr int kBringUpAttempts = 3;
    static constexpr std::chrono::milliseconds kRetryPause{500};
    // Reads of one unit's data before the loader gives up on it.
    static constexpr int kUnitLoadAttempts = 3;
    // Failed exchange groups in a row (unit rounds, IO steps, LCD) that make a head fault.
    static constexpr int kFailureRunLimit = 6;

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

    // The identification routine. Refused: it ended the program at the firmware gate, which
    // judges only a firmware version that was read. HeadFault: an exchange failed; `trouble`
    // then says what could not be read when that is more than "no answer".
    Outcome Identify(std::string* trouble = nullptr);
    // Runs the identification again on a worker thread (the language switch); `done` is
    // called there with true when it completed.
    void StartIdentify(std::function<void(bool)> done);
    // The station loader (called by Identify for supported boards). False when an exchange
    // failed: the unit it was reading is then left empty (no limits of an earlier load) and
    // `trouble` names it.
    bool LoadStation(std::string* trouble = nullptr);
    // One measurement cycle over every unit, then buzzer, lamps and LCD. The cycle's readings
    // are filed together once the quiet window before the buzzer step has shown the stream in
    // step after them; a unit whose raw read failed, or a whole cycle the window voided, files
    // nothing and is marked without fresh readings. A run of failed exchanges (a voided cycle
    // counts as one) is a head fault: the measurement stops and the head is restarted.
    void RunCycle();
    // Failed exchange groups in a row so far.
    int FailureRun() const { return failureRun_.load(); }
    // Cycles whose readings the quiet window voided (nothing of them was filed).
    int VoidedCycles() const { return voidedCycles_.load(); }

    // How long the output start-up sequence pauses (P).
    void SetStartupPause(std::chrono::milliseconds p) { startupPause_ = p; }
    // Whether a measurement thread is alive (for tests and the fault soak).
    bool Measuring() const { return measuring_.load(); }
    // How many measurement threads ever ran at the same time (must stay 1).
    int MaxConcurrentMeasurements() const { return maxConcurrent_.load(); }

private:
    void BringUpThread(std::uint64_t generation);
    Outcome BringUpOnce(std::uint64_t generation, std::string& trouble);
    // Loads one unit into the station state only when every read of it succeeded.
    bool LoadUnit(int r, int c, const headlink::ConfigRecord& config, const headlink::UnitTable& table);
    // Counts a failed exchange group; true once the run makes a head fault.
    bool NoteExchange(bool ok);
    void HeadFault();
    // Starts a worker kept with the bring-ups, so it is joined like them.
    void StartWorker(std::function<void()> body);
    void StartMeasurement(std::uint64_t generation);
    void MeasurementThread();
    bool English() const;
    // One unit's readings of a cycle, held until the stream is shown in step after them.
    struct UnitReading {
        int col = 0, row = 0, count = 0;
        bool read = false;    // the raw read succeeded
        bool inGrid = false;  // the unit's place is inside the layout
        std::array<std::uint16_t, kMaxChannels> values{};
    };
    // One unit's select, raw read and deselect, as one hold of the sequence lock.
    bool MeasureUnit(int k, const headlink::ConfigRecord& config, UnitReading& out);
    // Files the held readings of the cycle (or, out of step, marks their units stale).
    void FileCycle(bool inStep);
    // Confirms and files the cycle, then buzzer, lamps and LCD; false when the run of
    // failures became a head fault.
    bool SignalVerdict(headlink::CUSBHardWare::StepMark cycleMark);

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
    std::atomic<int> failureRun_{0};
    std::atomic<int> voidedCycles_{0};
    std::vector<UnitReading> cycle_;  // the measurement thread's (or RunCycle's caller's)
    std::uint64_t cycleSet_ = StationState::kAnySet;  // the set the cycle's readings belong to
};

}  // namespace engine
