#pragma once
// The simulated test head: the device side of the head protocol over 65-byte reports.
// Thread-safe: the link writes and reads from its threads while tests inspect and inject faults.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "headsim/contact_wear.h"
#include "headsim/reply_faults.h"
#include "link/exchange_log.h"
#include "link/records.h"
#include "link/report.h"
#include "link/transport.h"

namespace headsim {

struct TraceEntry {
    enum class Direction { ToHead, FromHead };
    Direction direction;
    headlink::Report bytes;
    std::chrono::steady_clock::time_point time;
    std::thread::id thread;
};

// A test unit wired to one output of one expand board, with its sensor.
struct SimUnit {
    std::uint8_t boardAddress = 0x70;  // bus address of its expand board (the select address)
    std::uint8_t output = 0;           // 0..7
    int channels = 40;
    std::array<std::uint16_t, 64> baseline{};  // noiseless reading of each channel
    double noise = 0.01;                       // relative noise amplitude (uniform, +-)
    std::uint16_t firmwareVersion = 0x0110;
    std::map<int, std::uint16_t> stuckChannels;  // channel -> value it always reads
    bool allZero = false;                         // the unit reads zero on every channel
    std::uint8_t lastS8 = 0, lastS9 = 0;           // settings bytes of its last raw read
    int rawReads = 0;
    SensorWear wear;  // drift and worn contacts; none unless asked for
};

class SimHead {
public:
    // An empty head: zeroed blocks and memory, no units.
    SimHead();
    // A ready station of rows x cols units with `channels` channels each (see MakeFactory).
    static std::shared_ptr<SimHead> MakeStation(int rows, int cols, int channels = 40);
    // The factory content: 2 x 2 units of 40 channels.
    static std::shared_ptr<SimHead> MakeFactory() { return MakeStation(2, 2, 40); }

    // --- device side, as a host without the bus would see it (one reader of its own) ---
    // Takes one output report; false when the head is not on the bus.
    bool HandleWrite(const headlink::Report& report);
    // Delivers the next reply within the time-out.
    headlink::ReadStatus HandleRead(headlink::Report& report, std::chrono::milliseconds timeout);

    // --- bus timing ---
    // Like a USB interrupt endpoint polled every `interval`: each output report takes one poll
    // interval, and input reports arrive one per interval, the first one interval after the
    // command that asks for it. Each open handle gets its own copy of every input report
    // that arrives while it is open, queued up to kHostQueueLimit (later ones are dropped).
    // 0 is the instant mode: every reply is there as soon as its command is taken.
    void SetPollInterval(std::chrono::microseconds interval);
    std::chrono::microseconds PollInterval() const;
    // STATION_SIM_POLL_US (125 to 10 000) or 1000: what a new head starts with.
    static std::chrono::microseconds DefaultPollInterval();
    static constexpr std::size_t kHostQueueLimit = 64;  // as the hidraw driver keeps per reader
    // Input reports a full host queue had to drop.
    int ReportsDropped() const;

    // --- head content ---
    std::array<std::uint8_t, 64> Block(std::uint8_t block) const;
    void SetBlock(std::uint8_t block, const std::array<std::uint8_t, 64>& bytes);
    std::vector<std::uint8_t> Memory(std::uint16_t address, std::size_t length) const;
    void SetMemory(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    headlink::ConfigRecord Config() const;  // bytes 0..55 of BLOCK_CONFIG
    void SetConfig(const headlink::ConfigRecord& config);
    headlink::IoRecord Io() const;
    std::string LcdLine1() const;  // up to the first NUL
    std::string LcdLine2() const;
    headlink::FirmwareInfoRecord FirmwareInfo() const;
    void SetFirmwareInfo(const headlink::FirmwareInfoRecord& info);
    void SetDeviceType(const std::string& type);
    void SetLogoKeyword(const std::string& keyword);

    // --- units (index = the unit number the station was made with) ---
    int UnitCount() const;
    SimUnit Unit(int index) const;
    void SetUnit(int index, const SimUnit& unit);
    int AddUnit(const SimUnit& unit);

    // --- identity ---
    // The HID manufacturer string the head reports (UTF-16, as the HID layer hands it out).
    void SetManufacturer(std::u16string manufacturer);
    std::u16string Manufacturer() const;
    // The access code option writes must carry; empty (the default) accepts any.
    void SetOptionAccessCode(std::string code);

    // --- recognisable readings ---
    // On: the low six bits of every reading are the number of the unit that took it, so a
    // test can tell which unit any reading filed anywhere came from (see ReadingUnit).
    void SetMarkedReadings(bool on);
    static int ReadingUnit(std::uint16_t reading) { return reading & 63; }

    // --- reply faults ---
    void AddReplyFault(const ReplyFault& fault);
    void SetRandomFaults(const RandomFaults& random);
    void ClearReplyFaults();
    // How long a late reply comes after its command (longer than the reader waits).
    void SetLateDelay(std::chrono::milliseconds delay);
    int FaultsInjected(FaultKind kind) const;
    int FaultsInjected() const;
    // IO record writes that changed more than one byte: every change the program makes is
    // one byte of a record it just read, so anything more wrote back bytes it never read.
    int IoWritesChangingSeveralBytes() const;

    // --- replay ---
    // From now on the head executes nothing: the n-th report the host writes is answered with
    // the replies the log shows after its n-th written report, each as long after the write
    // as it was then (so time-outs, late and stray replies come back too). Past the log's end
    // the head is silent.
    void Replay(const std::vector<headlink::LogEntry>& log);
    // Written reports that differed from the log's report at the same place.
    int ReplayMismatches() const;

    // --- faults ---
    void SetSilent(bool silent);              // takes reports, answers nothing
    void SetStuckChannel(int unit, int channel, std::uint16_t value);
    void ClearStuckChannels(int unit);        // the unit reads as its sensor does again
    void SetUnitAllZero(int unit, bool allZero);
    void SetSeed(std::uint32_t seed);
    // Drift: the channel's reading moves by countsPerRead with every raw read of the unit
    // (negative: down), building up from what it drifted so far.
    void SetDrift(int unit, int channel, double countsPerRead);
    // Worn contacts: past `onset` contact cycles each further cycle adds dropoutPerContact to the
    // chance that a channel drops out in a read. Cycles come from AddContacts and from every
    // sensor put back into its socket (SensorSockets::Insert).
    void SetContactWear(int unit, long long onset, double dropoutPerContact);
    void AddContacts(int unit, long long cycles);

    // --- bus presence (driven by SimBus) ---
    bool OnBus() const;
    void SetOnBus(bool onBus);
    // Called when the head receives CMD_RESTART (SimBus installs it to unplug and replug).
    void SetRestartHandler(std::function<void()> handler);
    int RestartCount() const;

    // --- trace of every report in and out ---
    std::vector<TraceEntry> Trace() const;
    void ClearTrace();
    // Tracing is on unless switched off (the demo runs for hours without it).
    void SetTracing(bool on);

private:
    friend class HeadPort;  // the bus's handles reach the head through head_port.h

    struct UnitState {
        SimUnit unit;
        std::array<std::uint8_t, 2> prepared{};  // what the next CMD_UNIT_RECEIVE returns
    };

    // Every entry point fails unless the head is on the bus and, when an epoch is given, has
    // not left or rejoined the bus since that epoch (a handle of an earlier plug is stale).
    std::uint64_t Epoch() const;
    bool Write(std::optional<std::uint64_t> epoch, const headlink::Report& report);
    headlink::ReadStatus Read(std::optional<std::uint64_t> epoch, int queue,
                              headlink::Report& report, std::chrono::milliseconds timeout);
    // A reader's queue of input reports, from now on (-1 when the head is not on the bus in
    // that epoch); closed when the reader closes.
    int OpenQueue(std::optional<std::uint64_t> epoch);
    void CloseQueue(int queue);

    // What taking a report did to the head's presence on the bus.
    enum class Taken { Stays, Restarts, Drops };
    // An input report on its way: it enters the head's input pipe at `enterAt` and goes
    // to the host at the next poll after that, one report per poll.
    struct Pending {
        headlink::Report report;
        std::chrono::steady_clock::time_point enterAt;
        bool malformed = false;
    };
    struct Arrived {
        headlink::Report report;
        bool malformed = false;
    };
    struct ReplayReply {
        headlink::Report report;
        std::chrono::microseconds delay;
        bool malformed;
    };
    struct ReplayStep {
        headlink::Report written;
        std::vector<ReplayReply> replies;
    };

    // Called with mutex_ held.
    Taken TakeReportLocked(const headlink::Report& report);
    Taken ReplayReportLocked(const headlink::Report& report);
    bool ExecuteLocked(const std::vector<headlink::Report>& reports);
    // Collects one reply of the command being executed.
    void ReplyLocked(const std::uint8_t* payload, std::size_t length);
    // Queues the collected replies of a command, spoiled by its fault if it has one.
    void DeliverLocked(std::uint8_t code);
    void QueueLocked(const headlink::Report& report, std::chrono::steady_clock::time_point enterAt,
                     bool malformed);
    // Moves every input report whose poll has come into the open readers' queues.
    void ArriveLocked(std::chrono::steady_clock::time_point now);
    // When the next input report reaches the host (time_point::max() when none is on its way).
    std::chrono::steady_clock::time_point NextArrivalLocked() const;
    std::chrono::steady_clock::time_point PollAfterLocked(std::chrono::steady_clock::time_point t) const;
    void DropInputLocked();  // everything on its way and queued is lost (power cycle)
    void ReadRawLocked(const headlink::Report& report);
    UnitState* SelectedUnitLocked();
    std::uint16_t SampleLocked(const SimUnit& unit, int unitIndex, int channel);
    void ResetVolatileLocked();
    UnitState& UnitAtLocked(int index);
    const UnitState& UnitAtLocked(int index) const;

    mutable std::mutex mutex_;
    std::condition_variable replyReady_;
    std::array<std::array<std::uint8_t, 64>, 256> blocks_{};
    std::vector<std::uint8_t> memory_;  // 65536 bytes
    headlink::IoRecord io_{};
    std::array<std::uint8_t, 16> lcd1_{}, lcd2_{};
    headlink::FirmwareInfoRecord firmware_{};
    std::vector<UnitState> units_;
    std::array<std::uint8_t, 256> outputMasks_{};  // per board address
    std::deque<Pending> pipe_;                    // ordered by enterAt
    std::map<int, std::deque<Arrived>> readers_;  // per open handle
    int nextReader_ = 0;
    std::optional<int> ownReader_;  // HandleRead's
    int dropped_ = 0;
    std::vector<headlink::Report> outgoing_;  // replies of the command being executed
    FaultPlan faults_;
    std::optional<ReplyFault> commandFault_;  // the fault of the command being received
    std::chrono::milliseconds lateDelay_{1500};
    std::map<std::uint8_t, headlink::Report> lastReplyOf_;  // per command code
    bool markedReadings_ = false;
    int ioWritesChangingSeveral_ = 0;
    std::u16string manufacturer_ = u"Simulated Test Head";
    std::string optionAccessCode_;
    bool replaying_ = false;
    std::vector<ReplayStep> replay_;
    std::size_t replayNext_ = 0;
    int replayMismatches_ = 0;
    std::vector<headlink::Report> command_;  // reports of the command being received
    int commandLength_ = 0;                  // reports that command consists of
    bool silent_ = false;
    std::chrono::microseconds poll_;
    std::chrono::steady_clock::time_point frameOrigin_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point outFreeAt_{};  // the last output report's poll
    std::chrono::steady_clock::time_point inLastAt_{};   // the last input report's poll
    std::chrono::steady_clock::time_point busyUntil_{};  // a late reply holds the head till then
    std::chrono::steady_clock::time_point takenAt_{};    // when the report being taken arrived
    std::mt19937 rng_;
    bool onBus_ = true;
    std::uint64_t epoch_ = 0;  // bumped whenever the head leaves or rejoins the bus
    std::function<void()> restartHandler_;
    int restartCount_ = 0;
    std::vector<TraceEntry> trace_;
    bool tracing_ = true;
    static constexpr std::size_t kTraceLimit = 200000;  // the trace keeps at most this many reports
    void TraceLocked(TraceEntry::Direction direction, const headlink::Report& report);
};

}  // namespace headsim
