#include "records/part_tracker.h"

#include <algorithm>

#include "records/setup_fingerprint.h"

namespace records {
namespace {

using engine::kMaxChannels;

constexpr bool IsJudgedMode(std::uint8_t mode) {
    return mode == engine::MODE_BOTH || mode == engine::MODE_LOW_ONLY ||
           mode == engine::MODE_HIGH_ONLY;
}

bool AnyJudged(const display::FrameData& frame) {
    for (int col = 0; col < frame.cols; ++col)
        for (int row = 0; row < frame.rows; ++row) {
            const engine::UnitChannelRecord& u = frame.records[col][row];
            for (int k = 0; k < std::min<int>(u.channelCount, kMaxChannels); ++k)
                if (IsJudgedMode(u.MASK[k])) return true;
        }
    return false;
}

int KindIndex(const QString& kind) {
    return kind == QLatin1String("HIGH") ? 0 : kind == QLatin1String("LOW") ? 1 : 2;
}

}  // namespace

QString VerdictName(display::Verdict verdict) {
    switch (verdict) {
        case display::VERDICT_PASS: return QStringLiteral("PASS");
        case display::VERDICT_FAIL: return QStringLiteral("FAIL");
        case display::VERDICT_LOAD: return QStringLiteral("LOAD");
        case display::VERDICT_WAIT: break;  // a part is followed only on fresh readings
    }
    return QStringLiteral("LOAD");
}

std::vector<FailReason> FailReasonsOf(const engine::UnitChannelRecord& unit) {
    std::vector<FailReason> out;
    if (display::JudgeUnit(unit) != display::VERDICT_FAIL) return out;
    for (int k = 0; k < kMaxChannels; ++k) {
        const std::uint8_t mode = unit.MASK[k];
        const std::uint16_t r = unit.readings[k];
        const bool both = mode == engine::MODE_BOTH;
        if (r > unit.THRESHOLD_HIGH[k] && (both || mode == engine::MODE_HIGH_ONLY))
            out.push_back({k, QStringLiteral("HIGH"), double(r), double(unit.THRESHOLD_HIGH[k])});
        else if (r < unit.THRESHOLD_LOW[k] && (both || mode == engine::MODE_LOW_ONLY))
            out.push_back({k, QStringLiteral("LOW"), double(r), double(unit.THRESHOLD_LOW[k])});
    }
    if (unit.PEARSONEN != 0 && unit.PEARSONTHRES > unit.similarity)
        out.push_back({-1, QStringLiteral("SIMILARITY"), unit.similarity, unit.PEARSONTHRES});
    return out;
}

std::vector<TestRecord> PartTracker::Observe(const display::FrameData& frame, bool latchesReset,
                                             std::int64_t nowMs) {
    std::vector<TestRecord> done;
    for (int col = 0; col < frame.cols; ++col)
        for (int row = 0; row < frame.rows; ++row) {
            const engine::UnitChannelRecord& unit = frame.records[col][row];
            if (!unit.freshReadings) continue;  // nothing read here since the unit was loaded
            // Held back (its route check is pending): what it reads is no part's verdict yet.
            if (frame.judged && frame.verdicts[col][row] == display::VERDICT_WAIT) continue;
            if (presence_.on && !Present(col, row, unit, nowMs, done)) continue;
            Part& part = parts_[col][row];
            part.unit = frame.cols * row + col;
            Follow(part, unit, frame.verdicts[col][row], frame.judged, nowMs);
        }
    // A station with nothing judged "resets" in every pass: no touch was made, no part ended.
    if (!latchesReset || !AnyJudged(frame)) return done;
    for (TestRecord& r : End(PartEnd::LatchReset, nowMs)) done.push_back(std::move(r));
    return done;
}

bool PartTracker::Present(int col, int row, const engine::UnitChannelRecord& unit,
                          std::int64_t nowMs, std::vector<TestRecord>& done) {
    Socket& socket = sockets_[col][row];
    const bool empty = LooksEmpty(presence_, unit);
    const Socket::State seen = empty ? Socket::Empty : Socket::Present;
    if (socket.state == Socket::Unknown || socket.state == seen) {
        socket.state = seen;
        socket.against = 0;
        return !empty;
    }
    // One odd pass (a hand near the socket) changes nothing; its readings are held back.
    if (++socket.against < kPresencePasses) return false;
    socket.against = 0;
    socket.state = seen;
    Part& part = parts_[col][row];
    if (empty) {
        // Taken out: its part ends, unless it may be the panel recorded last. A serial scanned
        // for the panel to come stays.
        const QString next = part.nextSerial;
        const bool nextCut = part.nextSerialCut;
        // One there since start-up may have been recorded before it: kept, not confirmed.
        if (part.open && (part.evidence || !part.repeat))
            done.push_back(Close(part, col, row, PartEnd::Removed, nowMs, false, part.evidence));
        part = Part{};
        part.nextSerial = next;
        part.nextSerialCut = nextCut;
        return false;
    }
    // A panel put in: a new part, with the serial scanned for it before or while it was empty.
    if (!part.nextSerial.isEmpty()) {
        part.serial = part.nextSerial;
        part.serialCut = part.nextSerialCut;
        part.nextSerial.clear();
        part.nextSerialCut = false;
    }
    part.evidence = true;
    part.repeat = false;
    return true;
}

void PartTracker::Follow(Part& part, const engine::UnitChannelRecord& unit,
                         display::Verdict verdict, bool judged, std::int64_t nowMs) {
    const int count = std::min<int>(unit.channelCount, kMaxChannels);
    if (!part.open) {
        part.open = true;
        part.startMs = nowMs;
        part.failedAnyTime = false;
        part.reasons.clear();
        for (int k = 0; k < kMaxChannels; ++k)
            part.spans[k] = {unit.readings[k], unit.readings[k], unit.readings[k]};
    }
    for (int k = 0; k < count; ++k) {
        ChannelSpan& s = part.spans[k];
        s.last = unit.readings[k];
        s.lowest = std::min(s.lowest, s.last);
        s.highest = std::max(s.highest, s.last);
    }
    part.last = unit;
    if (!judged) verdict = display::JudgeUnit(unit);
    part.verdict = verdict;
    if (verdict != display::VERDICT_FAIL) return;
    part.failedAnyTime = true;
    for (FailReason& reason : FailReasonsOf(unit)) {
        const auto key = std::make_pair(reason.channel, KindIndex(reason.kind));
        auto it = part.reasons.find(key);
        if (it == part.reasons.end()) {
            part.reasons.emplace(key, std::move(reason));
            continue;
        }
        // Keep the worst: furthest above an upper limit, below a lower one or the threshold.
        const bool worse = key.second == 0 ? reason.reading > it->second.reading
                                           : reason.reading < it->second.reading;
        if (worse) it->second = std::move(reason);
    }
}

std::vector<TestRecord> PartTracker::End(PartEnd why, std::int64_t nowMs) {
    const bool act = why == PartEnd::Acknowledged || why == PartEnd::LatchReset ||
                     why == PartEnd::EndOfTest;
    std::vector<TestRecord> done;
    for (int col = 0; col < engine::kMaxGridCols; ++col)
        for (int row = 0; row < engine::kMaxGridRows; ++row) {
            Part& part = parts_[col][row];
            if (!part.open) continue;
            // An act ends whatever was read; otherwise only a part begun on evidence, and on
            // closing one never recorded (not confirmed: no act said it was tested).
            const bool confirmed = act || part.evidence;
            if (!confirmed && (why != PartEnd::Closing || part.repeat)) continue;
            done.push_back(Close(part, col, row, why, nowMs, why == PartEnd::LatchReset, confirmed));
            part.repeat = true;
        }
    // A set ended: the serials scanned for it are used up, read or not.
    if (act || !done.empty())
        for (auto& column : parts_)
            for (Part& part : column) {
                part.nextSerial.clear();
                part.nextSerialCut = false;
                if (part.open) continue;
                part.serial.clear();
                part.serialCut = false;
                part.evidence = false;
            }
    return done;
}

std::vector<TestRecord> PartTracker::BeginSet(std::int64_t nowMs) {
    std::vector<TestRecord> done;
    for (int col = 0; col < engine::kMaxGridCols; ++col)
        for (int row = 0; row < engine::kMaxGridRows; ++row) {
            Part& part = parts_[col][row];
            if (part.open && !part.evidence && !part.repeat)
                done.push_back(Close(part, col, row, PartEnd::Removed, nowMs, false, false));
            Part next;
            next.serial = part.serial;
            next.serialCut = part.serialCut;
            next.nextSerial = part.nextSerial;
            next.nextSerialCut = part.nextSerialCut;
            next.evidence = true;
            part = next;
        }
    return done;
}

TestRecord PartTracker::Close(Part& part, int col, int row, PartEnd why, std::int64_t nowMs,
                              bool fullCoverage, bool confirmed) {
    TestRecord r;
    r.id = NewRecordId();
    r.station = context_.station;
    r.operatorName = context_.operatorName;
    r.programVersion = context_.programVersion;
    r.firmware = context_.firmware;
    r.deviceType = context_.deviceType;
    const UnitSetup setup = DescribeSetup(part.last);
    r.setupFingerprint = setup.fingerprint;
    r.setupText = setup.text;
    r.startMs = part.startMs;
    r.endMs = nowMs;
    r.row = row;
    r.col = col;
    r.unit = part.unit;
    r.serial = part.serial;
    r.serialCut = part.serialCut;
    r.verdict = VerdictName(part.verdict);
    r.failedAnyTime = part.failedAnyTime;
    for (auto& [key, reason] : part.reasons) r.reasons.push_back(reason);
    const int count = std::min<int>(part.last.channelCount, kMaxChannels);
    for (int k = 0; k < count; ++k) {
        if (IsJudgedMode(part.last.MASK[k])) ++r.judged;
        if (part.last.excessLatches[k] != 0) ++r.latched;
    }
    if (fullCoverage) r.latched = r.judged;
    r.channels.assign(part.spans.begin(), part.spans.begin() + count);
    r.endedBy = why;
    r.confirmed = confirmed;
    part = Part{};
    return r;
}

bool PartTracker::Inside(int col, int row) {
    return col >= 0 && row >= 0 && col < engine::kMaxGridCols && row < engine::kMaxGridRows;
}

PartTracker::ScanResult PartTracker::Scan(int col, int row, const QString& serial, bool cut,
                                          std::int64_t nowMs) {
    ScanResult result;
    if (!Inside(col, row)) return result;
    result.accepted = true;
    Part& part = parts_[col][row];
    const Socket& socket = sockets_[col][row];
    if (presence_.on && socket.state != Socket::Unknown && !part.evidence) {
        // With the presence rule parts begin when a panel is put in: the socket is empty, or
        // holds a panel not put in since the last end (the one recorded then, or one there
        // since start-up). The serial is for the panel put in next.
        part.nextSerial = serial.left(kMaxSerialLength);
        part.nextSerialCut = cut || serial.size() > kMaxSerialLength;
        return result;
    }
    if (part.open && !part.serial.isEmpty()) {
        // A second serial for a part already read: the first part is done.
        result.ended = Close(part, col, row, PartEnd::Scan, nowMs, false, true);
    } else if (part.open && !part.evidence && part.repeat) {
        // What was read since the last end may be the panel recorded then: start afresh.
        part = Part{};
    }
    part.serial = serial.left(kMaxSerialLength);
    part.serialCut = cut || serial.size() > kMaxSerialLength;
    part.evidence = true;
    part.repeat = false;
    return result;
}

void PartTracker::Release(int col, int row) {
    if (!Inside(col, row)) return;
    Part& part = parts_[col][row];
    part = Part{};
    part.repeat = true;
}

QString PartTracker::Serial(int col, int row) const {
    if (!Inside(col, row)) return QString();
    const Part& part = parts_[col][row];
    return part.serial.isEmpty() ? part.nextSerial : part.serial;
}

bool PartTracker::Open(int col, int row) const {
    return Inside(col, row) && parts_[col][row].open;
}

bool PartTracker::Empty(int col, int row) const {
    return Inside(col, row) && sockets_[col][row].state == Socket::Empty;
}

}  // namespace records
