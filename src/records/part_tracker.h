#pragma once
// Decides when a part ends at each unit position and what its record holds, so that every
// record means one physical part. It watches every judging pass of the bar graph (on the UI
// thread, no locks, no database) and keeps each part's history (failures and their reasons,
// per-channel last/lowest/highest).
//
// The part rule:
// - A part ends by an act: the operator's acknowledgement, the automatic latch reset, the
//   handler's end of test (each ends every part read since the last end), a serial scanned for
//   a position whose part already carries a serial and was read (that part ends, the new serial
//   starts the next), and with the presence rule the panel taken out.
// - After a position's part has ended, the readings that follow may be of the same panel. Its
//   next part begins on evidence of a new panel: a serial scanned for it, the next act above, or
//   with the presence rule an empty socket that reads a panel again.
// - "Record now" and closing record only parts that began on such evidence. Closing (and with
//   the presence rule, taking the panel out) keeps a part read since start-up that was never
//   recorded as a record marked not confirmed; a part that may be the panel already recorded
//   is not recorded again.
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "display/frame_data.h"
#include "records/presence_rule.h"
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
    void SetPresenceRule(const PresenceRule& rule) { presence_ = rule; }

    // One judging pass: frame holds the readings and latches as the pass found them and the
    // verdicts it gave; latchesReset says the pass ended with the automatic latch reset, which
    // ends every part read (the records come back; none when nothing was read). With the
    // presence rule a panel taken out ends its part here too.
    std::vector<TestRecord> Observe(const display::FrameData& frame, bool latchesReset,
                                    std::int64_t nowMs);
    // An event that ends parts: Acknowledged, LatchReset and EndOfTest end every part read;
    // RecordNow and Closing as the rule above says. Every position's serial is cleared after.
    std::vector<TestRecord> End(PartEnd why, std::int64_t nowMs);

    // A new set of parts begins (a handler's start of test: panels exchanged). What the open
    // parts read so far is not of the panels to come: a part that may be the panel recorded
    // last starts afresh; one never recorded (read since start-up) comes back as a record
    // marked not confirmed, ended by "removed" (its panel was taken out). Serials scanned for
    // the set stay, and every position's next part begins on this evidence.
    std::vector<TestRecord> BeginSet(std::int64_t nowMs);

    // A serial for a position (already checked and cut by the caller). When the position's part
    // already carries a serial and was read, that part ends and comes back (ended by "scan");
    // the new serial belongs to the next part. False outside the positions held.
    struct ScanResult {
        bool accepted = false;
        std::optional<TestRecord> ended;
    };
    ScanResult Scan(int col, int row, const QString& serial, bool cut, std::int64_t nowMs);

    // Forgets the part at a position without a record (a golden panel's check is no part's
    // test). What is read there next may still be that panel: it begins a part only on
    // evidence of a new one or by the next act, as after any end.
    void Release(int col, int row);

    QString Serial(int col, int row) const;
    // A part is open: readings were judged there since its last end.
    bool Open(int col, int row) const;
    // With the presence rule: the socket reads empty.
    bool Empty(int col, int row) const;

private:
    struct Part {
        bool open = false;
        bool evidence = false;  // began on evidence of a new panel
        bool repeat = false;    // may be the panel whose record was written last
        std::int64_t startMs = 0;
        bool failedAnyTime = false;
        std::map<std::pair<int, int>, FailReason> reasons;  // (channel, kind index)
        std::array<ChannelSpan, engine::kMaxChannels> spans{};
        engine::UnitChannelRecord last;  // as the last judging pass found it
        display::Verdict verdict = display::VERDICT_PASS;
        int unit = 0;
        QString serial;
        bool serialCut = false;
        // With the presence rule: a serial scanned while the socket still holds the panel
        // recorded last; it goes to the panel put in next.
        QString nextSerial;
        bool nextSerialCut = false;
    };
    // What the presence rule knows of a socket.
    struct Socket {
        enum State { Unknown, Present, Empty } state = Unknown;
        int against = 0;  // passes in a row that read the other state
    };
    static constexpr int kPresencePasses = 2;  // passes in a row that change a socket's state

    void Follow(Part& part, const engine::UnitChannelRecord& unit, display::Verdict verdict,
                bool judged, std::int64_t nowMs);
    // False when the pass is held back (a socket read empty, or changing state).
    bool Present(int col, int row, const engine::UnitChannelRecord& unit, std::int64_t nowMs,
                 std::vector<TestRecord>& done);
    TestRecord Close(Part& part, int col, int row, PartEnd why, std::int64_t nowMs,
                     bool fullCoverage, bool confirmed);
    static bool Inside(int col, int row);

    RecordContext context_;
    PresenceRule presence_;
    std::array<std::array<Part, engine::kMaxGridRows>, engine::kMaxGridCols> parts_{};
    std::array<std::array<Socket, engine::kMaxGridRows>, engine::kMaxGridCols> sockets_{};
};

// The reasons a unit fails now: every judged channel outside its limit, and the similarity
// below its threshold (with PEARSONEN). Empty for a unit that passes or has no MODE_BOTH channel.
std::vector<FailReason> FailReasonsOf(const engine::UnitChannelRecord& unit);

QString VerdictName(display::Verdict verdict);

}  // namespace records
