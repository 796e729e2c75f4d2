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
    for (int col = 0; col < frame.cols; ++col)
        for (int row = 0; row < frame.rows; ++row) {
            const engine::UnitChannelRecord& unit = frame.records[col][row];
            if (!unit.freshReadings) continue;  // nothing read here since the unit was loaded
            Part& part = parts_[col][row];
            part.unit = frame.cols * row + col;
            Follow(part, unit, frame.verdicts[col][row], frame.judged, nowMs);
        }
    std::vector<TestRecord> done;
    // A station with nothing judged "resets" in every pass: no touch was made, no part ended.
    if (!latchesReset || !AnyJudged(frame)) return done;
    // Every judged channel was touched and no unit fails: a pass with full coverage.
    for (int col = 0; col < engine::kMaxGridCols; ++col)
        for (int row = 0; row < engine::kMaxGridRows; ++row)
            if (parts_[col][row].open)
                done.push_back(Close(parts_[col][row], col, row, PartEnd::LatchReset, nowMs, true));
    return done;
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
    std::vector<TestRecord> done;
    for (int col = 0; col < engine::kMaxGridCols; ++col)
        for (int row = 0; row < engine::kMaxGridRows; ++row)
            if (parts_[col][row].open)
                done.push_back(Close(parts_[col][row], col, row, why, nowMs, false));
    return done;
}

TestRecord PartTracker::Close(Part& part, int col, int row, PartEnd why, std::int64_t nowMs,
                              bool fullCoverage) {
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
    part = Part{};
    return r;
}

bool PartTracker::SetSerial(int col, int row, const QString& serial) {
    if (col < 0 || row < 0 || col >= engine::kMaxGridCols || row >= engine::kMaxGridRows)
        return false;
    parts_[col][row].serial = serial.left(kMaxSerialLength);
    return true;
}

QString PartTracker::Serial(int col, int row) const {
    if (col < 0 || row < 0 || col >= engine::kMaxGridCols || row >= engine::kMaxGridRows)
        return QString();
    return parts_[col][row].serial;
}

bool PartTracker::Open(int col, int row) const {
    if (col < 0 || row < 0 || col >= engine::kMaxGridCols || row >= engine::kMaxGridRows)
        return false;
    return parts_[col][row].open;
}

}  // namespace records
