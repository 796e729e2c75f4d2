// The measurement thread: every unit selected and read, the cycle's readings filed once the
// stream is shown in step after them, then the verdict signalled.
#include "engine/engine_texts.h"
#include "engine/station_engine.h"

namespace engine {

using headlink::IoRecord;

void StationEngine::MeasurementThread() {
    const int now = ++concurrent_;
    int seen = maxConcurrent_.load();
    while (now > seen && !maxConcurrent_.compare_exchange_weak(seen, now)) {
    }
    while (state_.running.load() != 0) RunCycle();
    --concurrent_;
    measuring_ = false;
}

void StationEngine::RunCycle() {
    // R and C are read again before each unit, so a new layout takes effect within the cycle;
    // the cycle never runs past the unit table or the units the state holds.
    const headlink::CUSBHardWare::StepMark mark = link_.MarkSteps();
    cycle_.clear();
    // Noted before the first read: a new set begun meanwhile files none of this cycle.
    cycleSet_ = state_.SetNumber();
    for (int k = 0; k < kMaxUnits; ++k) {
        const headlink::ConfigRecord config = link_.Config();
        if (k >= config.EXPANDBOARDROW * config.EXPANDBOARDCOL) break;
        cycle_.emplace_back();
        if (NoteExchange(MeasureUnit(k, config, cycle_.back()))) {
            FileCycle(false);
            return HeadFault();
        }
    }
    if (!SignalVerdict(mark)) HeadFault();
}

void StationEngine::FileCycle(bool inStep) {
    for (const UnitReading& r : cycle_) {
        if (!r.inGrid) continue;
        if (!inStep || !r.read) {
            // Nothing read, or read while the stream was out of step: nothing is filed, and
            // the unit waits for its next good read.
            state_.MarkStale(r.col, r.row);
            continue;
        }
        if (ui_.ExpandDialogOpen()) continue;
        // A unit whose unmasked channels all read zero has a dead measurement: restart the
        // head (hardware-type firmware only). The rest of the cycle is still filed.
        int unmasked = 0;
        long sum = 0;
        state_.Locked([&](StationData& d) {
            if (const UnitChannelRecord* rec = d.Record(r.col, r.row))
                for (int i = 0; i < r.count; ++i)
                    if (rec->MASK[i] == 0) {
                        ++unmasked;
                        sum += r.values[i];
                    }
        });
        if (unmasked > 0 && sum == 0 && link_.FirmwareInfo().HardwareType()) {
            state_.running = 0;
            link_.Restart();
        }
        state_.StoreReadings(r.col, r.row, r.values, r.count, cycleSet_);
    }
    cycle_.clear();
}

bool StationEngine::NoteExchange(bool ok) {
    if (ok) {
        failureRun_ = 0;
        return false;
    }
    return ++failureRun_ >= kFailureRunLimit;
}

void StationEngine::HeadFault() {
    // Like a unit reading all zeros: stop measuring and restart the head; its return is a
    // device arrival and a new bring-up. A stop asked for meanwhile stays a plain stop.
    // The window shows the head as gone until it is back (a head too wedged to restart would
    // otherwise leave it saying "connected" while nothing is measured).
    failureRun_ = 0;
    if (state_.running.exchange(0) == 0) return;
    ui_.HeadUnreachable(std::string());
    link_.Restart();
}

bool StationEngine::MeasureUnit(int k, const headlink::ConfigRecord& config, UnitReading& out) {
    const headlink::UnitTableEntry entry = link_.UnitTableMirror().entries[k];
    const int count = entry.Count();
    const std::uint8_t address = headlink::SelectAddress(config, entry);
    const std::uint8_t mask = entry.OutputMask();
    UnitSettings settings;
    state_.Locked([&](StationData& d) { settings = *d.Settings(k); });

    // Select, read and deselect in one hold of the sequence lock, so no other thread can
    // select another unit in between and the readings belong to the unit they are filed under.
    std::lock_guard seq(link_.SequenceLock());
    // Without a selection the raw read would measure whichever unit is selected.
    bool ok = link_.SelectUnit(address, mask);
    if (ok) {
        std::lock_guard raw(link_.RawReadLock());
        ok = link_.ReadRaw(static_cast<std::uint8_t>(count),
                           headlink::RawSettingsByte8(settings.DELAYTIME, settings.USERGAIN),
                           headlink::RawSettingsByte9(settings.DISCHARGETIME, settings.CURRENT),
                           out.values);
    }
    out.col = entry.COL;
    out.row = entry.ROW;
    out.count = count;
    out.read = ok;
    out.inGrid = entry.COL < config.EXPANDBOARDCOL && entry.ROW < config.EXPANDBOARDROW;
    const bool deselected = link_.SelectUnit(address, 0);
    return ok && deselected;
}

bool StationEngine::SignalVerdict(headlink::CUSBHardWare::StepMark cycleMark) {
    using headlink::ConfigRecord;
    const ConfigRecord config = link_.Config();
    auto lowByte = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };

    // Nothing signals a pass while a unit still waits for fresh readings.
    auto passing = [&](int fails) { return fails == 0 && state_.waitingCount.load() == 0; };

    {
        // The buzzer step's leading pause is the cycle's quiet window: only readings the
        // stream was shown in step after are filed, and the verdict signalled is theirs.
        std::lock_guard seq(link_.SequenceLock());
        std::lock_guard transfer(link_.TransferLock());
        link_.Pause(std::chrono::milliseconds(10));
        const bool inStep = link_.ConfirmSince(cycleMark);
        if (!inStep) ++voidedCycles_;
        FileCycle(inStep);
        if (NoteExchange(inStep)) return false;
        std::uint8_t buzzer = 0;
        if (config.Option(ConfigRecord::BUZZERENABLE)) {
            const int fails = state_.failCount.load();
            buzzer = config.Option(ConfigRecord::BUZZERINVERT) ? (passing(fails) ? 1 : 0) : lowByte(fails);
        }
        if (NoteExchange(link_.IoStepAfterPause(IoRecord::kBuzzer, buzzer))) return false;
    }

    // Inverting swaps the fail lamp and the pass lamp; each reads the fail count afresh.
    const bool led = config.Option(ConfigRecord::LEDENABLE);
    const bool invert = config.Option(ConfigRecord::LEDINVERT);
    auto lamp = [&](bool failLamp) -> std::uint8_t {
        if (!led) return 0;
        const int fails = state_.failCount.load();
        return failLamp != invert ? lowByte(fails) : (passing(fails) ? 1 : 0);
    };
    if (NoteExchange(link_.IoStep(IoRecord::kFailLamp, lamp(true)))) return false;
    if (NoteExchange(link_.IoStep(IoRecord::kPassLamp, lamp(false)))) return false;

    const int fails = state_.failCount.load();
    if (fails == 0 && !passing(fails)) return true;  // the LCD keeps its text until all are read
    return !NoteExchange(link_.LcdText(fails == 0 ? texts::kLcdAllPass : texts::kLcdFail));
}

}  // namespace engine
