#pragma once
// A link on a simulated head for the configuration-file tests: pauses scaled away, and, when
// asked, a log of the head's commands merged with every pause and progress report.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/station_state.h"
#include "headsim/sim_bus.h"
#include "headsim/sim_head.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "link/usb_channel.h"
#include "settings/config/config_file.h"

namespace configtest {

namespace fs = std::filesystem;

// Pauses and progress reports, each noted at the number of reports the head had taken by then.
class EventLog {
public:
    // With `probeLocks`, every note says whether the sequence lock was held (only meaningful
    // while no other thread takes it).
    EventLog(headsim::SimHead& head, std::recursive_mutex& sequenceLock, bool probeLocks)
        : head_(head), sequenceLock_(sequenceLock), probeLocks_(probeLocks) {}

    // A pause must run under the sequence lock, a progress report outside it; a note says when not.
    void Pause(std::chrono::milliseconds ms) {
        Note("P" + std::to_string(ms.count()) +
             (probeLocks_ && !SequenceLockHeld() ? " (unlocked)" : ""));
    }
    void Progress(int done, int total) {
        Note("PROGRESS " + std::to_string(done) + "/" + std::to_string(total) +
             (probeLocks_ && SequenceLockHeld() ? " (locked)" : ""));
    }

    // The host's commands as readable tokens ("READ_MEM 0300/26", "WRITE_BLOCK 249" ...), with
    // the noted events in their place.
    std::vector<std::string> Tokens() const;

private:
    bool SequenceLockHeld() const {
        // Asked from another thread: the recursive lock would let its own holder in.
        return !std::async(std::launch::async, [this] {
                    if (!sequenceLock_.try_lock()) return false;
                    sequenceLock_.unlock();
                    return true;
                }).get();
    }
    void Note(std::string text);

    headsim::SimHead& head_;
    std::recursive_mutex& sequenceLock_;
    bool probeLocks_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::size_t, std::string>> events_;
};

// Pauses a fraction of the nominal time (none by default); notes each pause in the log once
// one is attached.
class LoggingClock : public headlink::Clock {
public:
    void Pause(std::chrono::milliseconds nominal) override {
        if (EventLog* log = log_.load()) log->Pause(nominal);
        if (const double f = factor_.load(); f > 0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(nominal.count() * f));
    }
    void Attach(EventLog* log) { log_ = log; }
    void SetFactor(double factor) { factor_ = factor; }

private:
    std::atomic<EventLog*> log_{nullptr};
    std::atomic<double> factor_{0.0};
};

class RecordingUi : public settings::ConfigUi {
public:
    void Progress(int done, int total) override {
        if (EventLog* log = log_.load()) log->Progress(done, total);
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({done, total});
        }
        if (onProgress) onProgress(done, total);
    }
    void Attach(EventLog* log) { log_ = log; }
    std::vector<std::pair<int, int>> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::function<void(int, int)> onProgress;  // set before the run starts

private:
    std::atomic<EventLog*> log_{nullptr};
    mutable std::mutex mutex_;
    std::vector<std::pair<int, int>> calls_;
};

// Everything of one unit that the file carries.
struct UnitContent {
    headlink::UnitTableEntry entry;
    std::array<std::uint16_t, 64> reference{}, high{}, low{};
    std::array<std::uint8_t, 64> mask{}, order{};
    headlink::UnitParameterRecord params;
};
UnitContent ReadUnit(const headsim::SimHead& head, int unit);
void WriteUnit(headsim::SimHead& head, int unit, const UnitContent& content);
std::array<std::uint8_t, 64> IdentityOrder();

// A head on a simulated bus with a connected link and a station state.
struct Rig {
    explicit Rig(std::shared_ptr<headsim::SimHead> simHead);

    // What the bring-up leaves: the mirrors read from the head, the grid of its layout.
    void BringUp();
    // From here on the log notes pauses, progress and the head's commands (trace cleared).
    EventLog& Record(bool probeLocks = true);
    settings::ConfigResult Save(const fs::path& path) {
        return settings::SaveConfigFile(link, state, path, ui);
    }
    settings::ConfigResult Load(const fs::path& path) {
        return settings::LoadConfigFile(link, state, path, ui);
    }
    std::pair<int, int> Grid() const {
        return state.Locked([](const engine::StationData& d) { return std::pair{d.GUIROW, d.GUICOL}; });
    }

    std::shared_ptr<headsim::SimBus> bus;
    std::shared_ptr<headsim::SimHead> head;
    int headId;
    std::shared_ptr<LoggingClock> clock;
    headlink::CUSBChannel link;
    engine::StationState state;
    RecordingUi ui;
    std::unique_ptr<EventLog> log;
};

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string ReadText(const fs::path& path);
void WriteText(const fs::path& path, const std::string& text);
// "a\nb\n" with every "\n" as "\r\n", the line end of a file the station creates.
std::string Crlf(const std::string& text);

}  // namespace configtest
