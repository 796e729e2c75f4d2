#pragma once
// Decides when a part ends at each unit position and what its record holds. It watches every
// judging pass of the bar graph (on the UI thread, no locks, no database): a position opens a
// part when fresh readings are judged there and keeps the part's history (failures and their
// reasons, per-channel last/lowest/highest) until an acknowledgement, the automatic latch
// reset, "Record now" or closing ends it.
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "display/frame_data.h"
#include "records/test_record.h"

namespace records {

// What every record of this station says about where and by whom it was made.
struct RecordContext {
    QString station;
    QString operatorName;
    QString programVersion;
    QString firmware;
    QString deviceType;
};

class PartTracker {
public:
    void SetContext(const RecordContext& context) { context_ = context; }
    const RecordContext& Context() const { return context_; }

    // One judging pass: frame holds the readings and latches as the pass found them and the
    // verdicts it gave; latchesReset says the pass ended with the automatic latch reset, which
    // ends every open part (the records come back; none when nothing was open).
    std::vector<TestRecord> Observe(const display::FrameData& frame, bool latchesReset,
                                    std::int64_t nowMs);
    // Ends every open part (acknowledgement, "Record now", closing).
    std::vector<TestRecord> End(PartEnd why, std::int64_t nowMs);

    // The serial number of the part at a position (cut to kMaxSerialLength); it goes into that
    // position's next record. False outside the positions held.
    bool SetSerial(int col, int row, const QString& serial);
    QString Serial(int col, int row) const;
    bool Open(int col, int row) const;

private:
    struct Part {
        bool open = false;
        std::int64_t startMs = 0;
        bool failedAnyTime = false;
        std::map<std::pair<int, int>, FailReason> reasons;  // (channel, kind index)
        std::array<ChannelSpan, engine::kMaxChannels> spans{};
        engine::UnitChannelRecord last;  // as the last judging pass found it
        display::Verdict verdict = display::VERDICT_PASS;
        int unit = 0;
        QString serial;
    };
    void Follow(Part& part, const engine::UnitChannelRecord& unit, display::Verdict verdict,
                bool judged, std::int64_t nowMs);
    TestRecord Close(Part& part, int col, int row, PartEnd why, std::int64_t nowMs,
                     bool fullCoverage);

    RecordContext context_;
    std::array<std::array<Part, engine::kMaxGridRows>, engine::kMaxGridCols> parts_{};
};

// The reasons a unit fails now: every judged channel outside its limit, and the similarity
// below its threshold (with PEARSONEN). Empty for a unit that passes or has no MODE_BOTH channel.
std::vector<FailReason> FailReasonsOf(const engine::UnitChannelRecord& unit);

QString VerdictName(display::Verdict verdict);

}  // namespace records
