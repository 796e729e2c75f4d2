// The simulated head's report handling: parsing output report streams into commands,
// executing them and queueing the replies.
#include "headsim/sim_head.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/clock.h"
#include "link/head_constants.h"
#include "link/protocol.h"

namespace headsim {

namespace {

// Memory covers the whole 16-bit address range, so any address fits and only the length of an
// access can need clipping.
constexpr std::size_t kMemorySize = 0x10000;
// A fixed seed makes the sampling noise of every new head repeat from run to run until SetSeed
// changes it.
constexpr std::uint32_t kDefaultSeed = 20260314;

// How many output reports each command consists of (0: not a command the head knows).
int CommandLength(std::uint8_t code) {
    switch (code) {
        case headlink::CMD_UNIT_RECEIVE:
        case headlink::CMD_PROBE_STATE:
        case headlink::CMD_READ_BLOCK:
        case headlink::CMD_READ_MEM:
        case headlink::CMD_WRITE_IO:
            return 2;
        case headlink::CMD_UNIT_SEND:
        case headlink::CMD_WRITE_BLOCK:
        case headlink::CMD_WRITE_MEM:
            return 3;
        case headlink::CMD_READ_IO:
        case headlink::CMD_READ_RAW:
        case headlink::CMD_WRITE_OPTIONS:
        case headlink::CMD_SELECT_UNIT:
        case headlink::CMD_LCD_TEXT:
        case headlink::CMD_RESTART:
        case headlink::CMD_READ_FWINFO:
            return 1;
        default:
            return 0;
    }
}

bool IsHeader(const headlink::Report& report) {
    // A command starts with a report whose bytes 1 and 2 hold this marker. Byte 3 then carries the
    // command code.
    return report[1] == 0xAA && report[2] == 0x55;
}

std::uint16_t MemoryAddress(const headlink::Report& report) {
    // The address is big-endian: bytes 0x12, 0x34 give 0x1234.
    return static_cast<std::uint16_t>((report[1] << 8) | report[2]);
}

std::string FieldText(const std::array<std::uint8_t, 16>& field) {
    std::string text;
    // The text stops at the first zero byte, or runs all 16 bytes when the field has none.
    for (std::uint8_t c : field) {
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

}  // namespace

SimHead::SimHead() : memory_(kMemorySize, 0), poll_(DefaultPollInterval()), rng_(kDefaultSeed) {}

std::chrono::microseconds SimHead::DefaultPollInterval() {
    constexpr std::chrono::microseconds kFullSpeed{1000};
    const char* text = std::getenv("STATION_SIM_POLL_US");
    // Unset or empty uses full speed. Otherwise the whole string must be a decimal number from 125
    // to 10000 inclusive, so "500" gives 500 µs, while "2ms" is rejected because strtol stops at
    // 'm'.
    if (!text || !*text) return kFullSpeed;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 125 || value > 10000) {
        std::fprintf(stderr, "STATION_SIM_POLL_US=%s is not 125 to 10000; using 1000\n", text);
        return kFullSpeed;
    }
    return std::chrono::microseconds(value);
}

// --- device side ---

bool SimHead::HandleWrite(const headlink::Report& report) {
    {
        std::lock_guard lock(mutex_);
        // The head's own queue is opened on first use, even by a write. ArriveLocked copies
        // replies only into queues that exist when they arrive, so opening it after the write
        // would lose that write's replies.
        if (!ownReader_) {
            ownReader_ = nextReader_++;
            readers_[*ownReader_];
        }
    }
    // No epoch is passed, so the device side is never refused for a stale plug, only for being off
    // the bus.
    return Write(std::nullopt, report);
}

headlink::ReadStatus SimHead::HandleRead(headlink::Report& report,
                                         std::chrono::milliseconds timeout) {
    int reader;
    {
        std::lock_guard lock(mutex_);
        if (!ownReader_) {
            ownReader_ = nextReader_++;
            readers_[*ownReader_];
        }
        reader = *ownReader_;
    }
    return Read(std::nullopt, reader, report, timeout);
}

std::uint64_t SimHead::Epoch() const {
    std::lock_guard lock(mutex_);
    return epoch_;
}

int SimHead::OpenQueue(std::optional<std::uint64_t> epoch) {
    std::lock_guard lock(mutex_);
    // A handle opened under an earlier plug carries an older epoch and gets -1, as does any open
    // while the head is off the bus.
    if (!onBus_ || (epoch && *epoch != epoch_)) return -1;
    // Reports already due go to the existing queues before the new queue is created, so the new
    // queue only sees reports that arrive after it opened.
    ArriveLocked(std::chrono::steady_clock::now());  // what came before the open is not its
    const int id = nextReader_++;
    readers_[id];
    return id;
}

void SimHead::CloseQueue(int queue) {
    std::lock_guard lock(mutex_);
    readers_.erase(queue);
}

void SimHead::SetPollInterval(std::chrono::microseconds interval) {
    std::lock_guard lock(mutex_);
    // A zero or negative interval turns the poll grid off: reports then move at once. Resetting
    // the origin restarts the grid at the current time.
    poll_ = std::max(interval, std::chrono::microseconds(0));
    frameOrigin_ = std::chrono::steady_clock::now();
}

std::chrono::microseconds SimHead::PollInterval() const {
    std::lock_guard lock(mutex_);
    return poll_;
}

int SimHead::ReportsDropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

// The first poll strictly after t (polls fall on a fixed grid, as the host controller's frames).
std::chrono::steady_clock::time_point SimHead::PollAfterLocked(
    std::chrono::steady_clock::time_point t) const {
    if (poll_.count() == 0) return t;
    if (t < frameOrigin_) return frameOrigin_;
    // Integer division of durations snaps t to the grid: with the origin at 0 and a 1000 µs poll,
    // t = 2500 µs gives 3000 µs, and t = 3000 µs gives 4000 µs, because the result is strictly
    // after t.
    return frameOrigin_ + ((t - frameOrigin_) / poll_ + 1) * poll_;
}

std::chrono::steady_clock::time_point SimHead::NextArrivalLocked() const {
    if (pipe_.empty()) return std::chrono::steady_clock::time_point::max();
    const auto poll = PollAfterLocked(pipe_.front().enterAt);
    if (poll_.count() == 0) return poll;
    // At most one input report arrives per poll. Two replies that both enter at 2500 µs arrive at
    // 3000 µs and 4000 µs.
    return std::max(poll, inLastAt_ + poll_);
}

void SimHead::ArriveLocked(std::chrono::steady_clock::time_point now) {
    while (!pipe_.empty()) {
        // Every due report is copied into every open queue. A full queue misses it and counts a
        // drop per queue. When no queue is open, the report is still removed, and no drop is
        // counted.
        const auto at = NextArrivalLocked();
        if (at > now) break;
        inLastAt_ = at;
        for (auto& [id, queue] : readers_) {
            if (queue.size() >= kHostQueueLimit) {
                ++dropped_;
                continue;
            }
            queue.push_back({pipe_.front().report, pipe_.front().malformed});
        }
        pipe_.pop_front();
    }
}

void SimHead::DropInputLocked() {
    pipe_.clear();
    for (auto& [id, queue] : readers_) queue.clear();
    // Clearing busyUntil_ ends any late-reply backlog, so the next replies are not held behind a
    // reply that is gone.
    busyUntil_ = {};
}

bool SimHead::Write(std::optional<std::uint64_t> epoch, const headlink::Report& report) {
    std::function<void()> restartHandler;
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard lock(mutex_);
        // Writes under a stale epoch, or while the head is off the bus, are refused with false
        // before anything is traced or consumed.
        if (!onBus_ || (epoch && *epoch != epoch_)) return false;
        TraceLocked(TraceEntry::Direction::ToHead, report);
        // An output report goes at the next poll with the output pipe free.
        const auto now = std::chrono::steady_clock::now();
        // Successive writes take successive polls: two writes at the same instant with a 1000 µs
        // poll land one poll apart.
        due = poll_.count() == 0 ? now : std::max(PollAfterLocked(now), outFreeAt_ + poll_);
        outFreeAt_ = due;
        // takenAt_ is the time every reply of this report is scheduled from, both in normal
        // handling and in replay.
        takenAt_ = due;
        const Taken taken = replaying_ ? ReplayReportLocked(report) : TakeReportLocked(report);
        if (taken == Taken::Restarts) ++restartCount_;
        // Drops or Restarts with a handler present take the head off the bus. The epoch bump fails
        // every handle and pending read of this plug, and notify_all wakes readers so they see it.
        // Without a handler, a restart resets volatile state in place.
        if (taken != Taken::Stays) {
            if (restartHandler_) {
                // Off the bus at once; the volatile state is reset when the head comes back.
                restartHandler = restartHandler_;
                onBus_ = false;
                ++epoch_;
                DropInputLocked();
                readers_.clear();
                ownReader_.reset();
                replyReady_.notify_all();
            } else if (taken == Taken::Restarts) {
                ResetVolatileLocked();
            }
        }
    }
    // The handler runs after the lock is released, so it may call back into the head's locking
    // methods.
    if (restartHandler) restartHandler();
    // The writer blocks until its report's poll, which models the transfer time. It still returns
    // true if the report took the head off the bus.
    headlink::SleepUntil(due);
    return true;
}

headlink::ReadStatus SimHead::Read(std::optional<std::uint64_t> epoch, int queue,
                                   headlink::Report& report, std::chrono::milliseconds timeout) {
    using SteadyClock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    // The epoch at entry lets the loop notice an unplug or restart that happens while it waits.
    const std::uint64_t entered = epoch_;
    if (!onBus_ || (epoch && *epoch != epoch_)) return headlink::ReadStatus::Failed;
    // Leaving the bus while waiting ends the wait: a reply queued after a replug belongs
    // to a later conversation.
    const auto deadline = SteadyClock::now() + std::max(timeout, std::chrono::milliseconds(0));
    while (true) {
        // A change of epoch fails the read even if a reply is queued, because a reply queued after
        // a replug belongs to a later conversation.
        if (epoch_ != entered) return headlink::ReadStatus::Failed;
        const auto now = SteadyClock::now();
        ArriveLocked(now);
        const auto reader = readers_.find(queue);
        // A queue closed by CloseQueue, or cleared by leaving the bus, fails the read.
        if (reader == readers_.end()) return headlink::ReadStatus::Failed;
        if (!reader->second.empty()) {
            const Arrived arrived = reader->second.front();
            reader->second.pop_front();
            report = arrived.report;
            TraceLocked(TraceEntry::Direction::FromHead, report);
            return arrived.malformed ? headlink::ReadStatus::Malformed : headlink::ReadStatus::Ok;
        }
        if (now >= deadline) return headlink::ReadStatus::Timeout;
        // The wait ends at the deadline, at the next scheduled arrival, or when QueueLocked or a
        // bus change notifies.
        replyReady_.wait_until(lock, std::min(deadline, NextArrivalLocked()));
    }
}

SimHead::Taken SimHead::TakeReportLocked(const headlink::Report& report) {
    // Reports are gathered into commands. Outside a command only a header with a known code is
    // taken, and everything else is ignored. The fault for the whole command is drawn once, at the
    // header.
    if (commandLength_ == 0) {
        if (!IsHeader(report)) return Taken::Stays;  // not the start of a command: ignored
        const int length = CommandLength(report[3]);
        if (length == 0) return Taken::Stays;  // unknown command: ignored
        commandFault_ = faults_.Next(report[3], CommandHasReplies(report[3]));
        // An Unplug fault abandons the command at its header. With a handler present, Write then
        // takes the head off the bus without counting a restart. Without one, the header is
        // ignored and no command is started.
        if (commandFault_ && commandFault_->kind == FaultKind::Unplug) {
            commandFault_.reset();
            // Pulled in the middle of the command: what it sent so far is lost with the head.
            if (restartHandler_) return Taken::Drops;
            return Taken::Stays;
        }
        command_.clear();
        commandLength_ = length;
    }
    command_.push_back(report);
    // A three-report command such as CMD_WRITE_MEM runs only when its third report arrives. Until
    // then each report is just stored.
    if (static_cast<int>(command_.size()) < commandLength_) return Taken::Stays;
    commandLength_ = 0;
    // Replies made by ExecuteLocked collect in outgoing_ through ReplyLocked, and DeliverLocked
    // then schedules them.
    outgoing_.clear();
    const bool restart = ExecuteLocked(command_);
    DeliverLocked(command_[0][3]);
    command_.clear();
    return restart ? Taken::Restarts : Taken::Stays;
}

void SimHead::ReplyLocked(const std::uint8_t* payload, std::size_t length) {
    headlink::Report reply{};
    // Byte 0 of a reply stays zero and the payload starts at byte 1. It is cut to kPayloadLength,
    // and any unused bytes stay zero.
    std::copy_n(payload, std::min(length, headlink::kPayloadLength), reply.begin() + 1);
    outgoing_.push_back(reply);
}

void SimHead::QueueLocked(const headlink::Report& report,
                          std::chrono::steady_clock::time_point enterAt, bool malformed) {
    // In order of entering the pipe; equal times keep the order they were queued in.
    const auto at = std::upper_bound(pipe_.begin(), pipe_.end(), enterAt,
                                     [](auto t, const Pending& p) { return t < p.enterAt; });
    pipe_.insert(at, Pending{report, enterAt, malformed});
    replyReady_.notify_all();
}

namespace {
// A report no command answers with: what an unsolicited report looks like to the host.
headlink::Report StrayReport() {
    headlink::Report stray{};
    stray.fill(0xEE);
    stray[0] = 0;
    return stray;
}
}  // namespace

void SimHead::DeliverLocked(std::uint8_t code) {
    const std::optional<ReplyFault> fault = commandFault_;
    commandFault_.reset();
    // A silent head, or a command without replies, queues nothing. The command's fault is then
    // discarded unused, and lastReplyOf_ is left as it was.
    if (silent_ || outgoing_.empty()) return;
    // A head still busy with a late reply answers only after it.
    const auto now = std::max(takenAt_, busyUntil_);
    const headlink::Report first = outgoing_.front();
    // The spoiled reply index is fault->reply clamped to the replies available: 5 with two replies
    // gives 1, and a negative value gives 0.
    const std::size_t spoiled =
        fault ? std::min<std::size_t>(static_cast<std::size_t>(std::max(fault->reply, 0)),
                                      outgoing_.size() - 1)
              : 0;
    auto queueAll = [&](std::chrono::steady_clock::time_point at) {
        for (const auto& r : outgoing_) QueueLocked(r, at, false);
    };
    // Unplug never reaches here, because TakeReportLocked clears it at the header, so its case
    // serves as the normal delivery when there is no fault.
    switch (fault ? fault->kind : FaultKind::Unplug) {
        case FaultKind::Lost:
            break;
        case FaultKind::Late: {
            // A late reply counts from takenAt_, not from the busy time. A positive lateness in
            // the fault overrides the head's default delay.
            const auto at = takenAt_ + (fault->lateness.count() > 0 ? fault->lateness : lateDelay_);
            // A busy late reply holds back the replies of later commands until it has been sent.
            if (fault->busy) busyUntil_ = std::max(busyUntil_, at);
            queueAll(at);
            break;
        }
        case FaultKind::Duplicated:
            for (std::size_t i = 0; i < outgoing_.size(); ++i) {
                QueueLocked(outgoing_[i], now, false);
                // Duplicated sends the spoiled reply twice in a row.
                if (i == spoiled) QueueLocked(outgoing_[i], now, false);
            }
            break;
        case FaultKind::Garbled:
            for (std::size_t i = 0; i < outgoing_.size(); ++i) QueueLocked(outgoing_[i], now, i == spoiled);
            break;
        case FaultKind::Split:
            for (std::size_t i = 0; i < outgoing_.size(); ++i) {
                QueueLocked(outgoing_[i], now, i == spoiled);
                // Split sends the spoiled reply as two malformed copies.
                if (i == spoiled) QueueLocked(outgoing_[i], now, true);
            }
            break;
        case FaultKind::WrongCommand: {
            // The last reply some other command got, or a report no command answers with.
            headlink::Report stray = StrayReport();
            // Among other commands' last replies, the one the loop visits last is sent ahead of
            // the real replies. Before any other command has replied, the 0xEE stray is sent
            // instead.
            for (const auto& [other, reply] : lastReplyOf_)
                if (other != code) stray = reply;
            QueueLocked(stray, now, false);
            queueAll(now);
            break;
        }
        case FaultKind::Stray:
            // The stray is scheduled fault->delay after the replies, so the pipe orders it among
            // them by time.
            QueueLocked(StrayReport(), now + fault->delay, false);
            queueAll(now);
            break;
        case FaultKind::Unplug:  // no fault
            queueAll(now);
            break;
    }
    // The first reply is recorded even for Lost and Late, so a later WrongCommand fault can mimic
    // it.
    lastReplyOf_[code] = first;
}

bool SimHead::ExecuteLocked(const std::vector<headlink::Report>& r) {
    // The result is true only for CMD_RESTART, and Write acts on it.
    const std::uint8_t code = r[0][3];
    switch (code) {
        case headlink::CMD_UNIT_RECEIVE: {
            std::array<std::uint8_t, 2> data{};
            if (UnitState* unit = SelectedUnitLocked()) {
                // The prepared bytes are handed out once: a second receive without a new send gets
                // zeros.
                data = unit->prepared;
                unit->prepared = {};
            }
            ReplyLocked(data.data(), data.size());
            const std::uint8_t result = 0;
            ReplyLocked(&result, 1);
            return false;
        }
        case headlink::CMD_UNIT_SEND: {
            if (UnitState* unit = SelectedUnitLocked()) {
                const std::uint16_t version = unit->unit.firmwareVersion;
                // Only a send whose third report carries 0x01, 0xFE at bytes 1 and 2 prepares the
                // firmware version, high byte first: version 0x0203 prepares {0x02, 0x03}. Any
                // other send clears what was prepared.
                if (r[2][1] == 0x01 && r[2][2] == 0xFE)
                    unit->prepared = {static_cast<std::uint8_t>(version >> 8),
                                      static_cast<std::uint8_t>(version & 0xFF)};
                else
                    unit->prepared = {};
            }
            const std::uint8_t result = 0;
            ReplyLocked(&result, 1);
            return false;
        }
        case headlink::CMD_PROBE_STATE: {
            const std::uint8_t state = 0;
            ReplyLocked(&state, 1);
            return false;
        }
        case headlink::CMD_WRITE_BLOCK:
            // The block number is byte 1 of the second report, and the 64 data bytes come from the
            // third report. No reply is sent.
            std::copy_n(r[2].begin() + 1, 64, blocks_[r[1][1]].begin());
            return false;
        case headlink::CMD_READ_BLOCK:
            ReplyLocked(blocks_[r[1][1]].data(), 64);
            return false;
        case headlink::CMD_WRITE_MEM: {
            // Only the first L bytes are data; an access past the top of memory is clipped.
            const std::size_t address = MemoryAddress(r[1]);
            // Address 0xFFF0 with L = 32 copies 16 bytes, the most that fit under the top of
            // memory.
            const std::size_t length =
                std::min({std::size_t(r[1][3]), headlink::kPayloadLength, kMemorySize - address});
            std::copy_n(r[2].begin() + 1, length, memory_.begin() + address);
            return false;
        }
        case headlink::CMD_READ_MEM: {
            const std::size_t address = MemoryAddress(r[1]);
            // A read near the top returns fewer bytes, and ReplyLocked zero-fills the rest of the
            // reply.
            ReplyLocked(memory_.data() + address,
                        std::min(headlink::kPayloadLength, kMemorySize - address));
            return false;
        }
        case headlink::CMD_READ_IO:
            ReplyLocked(io_.bytes.data(), io_.bytes.size());
            return false;
        case headlink::CMD_WRITE_IO: {
            int changed = 0;
            // Each byte that differs from the current IO state counts. Writes changing more than
            // one byte at once are tallied before the new state is copied in and echoed back.
            for (std::size_t i = 0; i < io_.bytes.size(); ++i) changed += io_.bytes[i] != r[1][1 + i];
            if (changed > 1) ++ioWritesChangingSeveral_;
            std::copy_n(r[1].begin() + 1, 64, io_.bytes.begin());
            ReplyLocked(io_.bytes.data(), io_.bytes.size());
            return false;
        }
        case headlink::CMD_READ_RAW:
            ReadRawLocked(r[0]);
            return false;
        case headlink::CMD_WRITE_OPTIONS: {
            const std::uint8_t block = r[0][4], offset = r[0][5], value = r[0][6], mask = r[0][7];
            // With an access code set, bytes 8 onward must equal the code padded with zeros to
            // kOptionAccessCodeLength. A mismatch is ignored without a reply.
            if (!optionAccessCode_.empty()) {
                std::array<std::uint8_t, headlink::kOptionAccessCodeLength> wanted{};
                std::copy_n(optionAccessCode_.begin(),
                            std::min(optionAccessCode_.size(), wanted.size()), wanted.begin());
                if (std::memcmp(&r[0][8], wanted.data(), wanted.size()) != 0) return false;
            }
            if (offset >= 64) return false;  // no such byte in a block
            std::uint8_t& byte = blocks_[block][offset];
            // Only the bits set in mask change: byte 0xF0 with value 0x0F and mask 0x0C becomes
            // 0xFC.
            byte = static_cast<std::uint8_t>((byte & ~mask) | (value & mask));
            return false;
        }
        case headlink::CMD_SELECT_UNIT:
            // Byte 4 picks a board and byte 5 sets its output mask. SelectedUnitLocked reads these
            // masks.
            outputMasks_[r[0][4]] = r[0][5];
            return false;
        case headlink::CMD_LCD_TEXT:
            std::copy_n(r[0].begin() + 9, 16, lcd1_.begin());
            std::copy_n(r[0].begin() + 26, 16, lcd2_.begin());
            return false;
        case headlink::CMD_RESTART:
            return true;
        case headlink::CMD_READ_FWINFO: {
            const auto info = firmware_.Encode();
            ReplyLocked(info.data(), info.size());
            return false;
        }
        default:
            return false;
    }
}

void SimHead::ReadRawLocked(const headlink::Report& report) {
    // The reply count comes from byte 5 through RawReplyCount. Each reply holds 32 little-endian
    // 16-bit samples. With 40 channels and two replies, the second reply carries channels 32 to 39
    // and then zeros. With no unit selected, all-zero replies are still sent.
    const int count = report[5];
    const std::uint8_t s8 = report[8], s9 = report[9];
    const int replies = headlink::RawReplyCount(count);
    UnitState* selected = SelectedUnitLocked();
    int channels = 0;
    if (selected) {
        selected->unit.lastS8 = s8;
        selected->unit.lastS9 = s9;
        ++selected->unit.rawReads;
        channels = std::clamp(selected->unit.channels, 0, 64);
    }
    for (int k = 0; k < replies; ++k) {
        std::array<std::uint8_t, 64> payload{};
        for (int i = 0; i < 32; ++i) {
            const int channel = 32 * k + i;
            if (channel >= channels) break;
            const std::uint16_t value =
                SampleLocked(selected->unit, static_cast<int>(selected - units_.data()), channel);
            payload[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
            payload[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        ReplyLocked(payload.data(), payload.size());
    }
    // Drift advances once per raw read of a selected unit, so the wear seen depends on how many
    // reads came before.
    if (selected) AdvanceDrift(selected->unit.wear);
}

SimHead::UnitState* SimHead::SelectedUnitLocked() {
    for (UnitState& state : units_) {
        const SimUnit& unit = state.unit;
        // The first unit in units_ order whose output bit is set in its board's mask wins. With
        // mask 0x05, outputs 0 and 2 both qualify. An output of 8 or more is never selected.
        if (unit.output < 8 && (outputMasks_[unit.boardAddress] >> unit.output) & 1) return &state;
    }
    return nullptr;
}

std::uint16_t SimHead::SampleLocked(const SimUnit& unit, int unitIndex, int channel) {
    // allZero overrides both stuck channels and marking. A stuck channel always reads its fixed
    // value.
    if (unit.allZero) return 0;
    std::uint16_t sample;
    if (auto it = unit.stuckChannels.find(channel); it != unit.stuckChannels.end()) {
        sample = it->second;
    } else {
        // Noise draws from the head's shared generator, so samples depend on the seed and on the
        // order of every read.
        sample = WornSample(unit.baseline[static_cast<std::size_t>(channel)], unit.noise, unit.wear, channel, rng_);
    }
    if (!markedReadings_) return sample;
    // The low 6 bits are replaced by the unit index: sample 0x1234 from unit 3 becomes 0x1203.
    return static_cast<std::uint16_t>((sample & ~63) | (unitIndex & 63));
}

void SimHead::ResetVolatileLocked() {
    // A restart or replug clears selections, pending input, a half-received command, the listed IO
    // outputs, the LCD and prepared unit bytes. Memory, blocks and the other IO bytes survive.
    outputMasks_.fill(0);
    DropInputLocked();
    command_.clear();
    commandLength_ = 0;
    commandFault_.reset();
    for (int i : {headlink::IoRecord::kOutputEnable, headlink::IoRecord::kOutput5,
                  headlink::IoRecord::kFailLamp, headlink::IoRecord::kPassLamp,
                  headlink::IoRecord::kBuzzer, headlink::IoRecord::kOutput9})
        io_.bytes[static_cast<std::size_t>(i)] = 0;
    lcd1_.fill(0);
    lcd2_.fill(0);
    for (UnitState& state : units_) state.prepared = {};
}

// --- bus presence ---

bool SimHead::OnBus() const {
    std::lock_guard lock(mutex_);
    return onBus_;
}

void SimHead::SetOnBus(bool onBus) {
    std::lock_guard lock(mutex_);
    // Setting the current state again does nothing and keeps the epoch, so open handles stay
    // valid.
    if (onBus == onBus_) return;
    onBus_ = onBus;
    ++epoch_;
    // Leaving the bus is a power cycle: whatever was in flight is lost.
    command_.clear();
    commandLength_ = 0;
    commandFault_.reset();
    // Handles of the earlier plug are dead, and so are their queues.
    readers_.clear();
    ownReader_.reset();
    // Volatile state is reset on coming back, not on leaving, so it can still be inspected while
    // the head is off the bus.
    if (onBus) ResetVolatileLocked();
    replyReady_.notify_all();
}

void SimHead::SetRestartHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    restartHandler_ = std::move(handler);
}

int SimHead::RestartCount() const {
    std::lock_guard lock(mutex_);
    return restartCount_;
}

// --- faults ---

void SimHead::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void SimHead::SetSeed(std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    rng_.seed(seed);
}

// --- trace ---

std::vector<TraceEntry> SimHead::Trace() const {
    std::lock_guard lock(mutex_);
    return trace_;
}

void SimHead::TraceLocked(TraceEntry::Direction direction, const headlink::Report& report) {
    if (!tracing_) return;
    // A head that runs for hours keeps only its latest reports.
    if (trace_.size() >= kTraceLimit) trace_.erase(trace_.begin(), trace_.begin() + kTraceLimit / 2);
    // The calling thread is recorded so a trace shows which side wrote or read each report.
    trace_.push_back({direction, report, std::chrono::steady_clock::now(), std::this_thread::get_id()});
}

void SimHead::SetTracing(bool on) {
    std::lock_guard lock(mutex_);
    tracing_ = on;
}

void SimHead::ClearTrace() {
    std::lock_guard lock(mutex_);
    trace_.clear();
}

// --- LCD ---

std::string SimHead::LcdLine1() const {
    std::lock_guard lock(mutex_);
    // The line ends at its first zero byte.
    return FieldText(lcd1_);
}

std::string SimHead::LcdLine2() const {
    std::lock_guard lock(mutex_);
    return FieldText(lcd2_);
}

}  // namespace headsim
