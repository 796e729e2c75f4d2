#pragma once
// The route check of each position, as plain logic (no I/O, no clock of its own): a serial bound
// to a position asks the MES (a ticket per question); the answer or its absence decides what the
// position shows, what holds its verdict back and what its record says.
//
// - Checking: the answer is pending; the position waits (its readings are no verdict yet).
// - Confirmed: the part proceeds as without the MES.
// - Rejected (Rejected_Hold, Rejected_Pass): the position is held at FAIL; its record is FAIL
//   and says "refused by MES: <result>: <message>".
// - Error from the MES or no answer: the mes/whenAway policy. Block: the position waits ("MES
//   away") and asks again with back-off until the MES answers. Mark: the part proceeds and its
//   record says "not checked in" (the check-in is sent later, with its check-out).
// An answer to a question no longer open (the serial was recorded, replaced or cleared) changes
// nothing.
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/position_hold.h"
#include "engine/station_limits.h"
#include "mes/mes_json.h"
#include "mes/mes_settings.h"
#include "records/test_record.h"

namespace mes {

enum class CellState { None, Checking, Confirmed, Rejected, AwayBlocked, AwayMarked };

// The record marks.
inline const QString kCheckedIn = QStringLiteral("checked in");
inline const QString kNotCheckedIn = QStringLiteral("not checked in");
inline const QString kRefusedPrefix = QStringLiteral("refused by MES");

class CheckInGate {
public:
    struct Options {
        WhenAway whenAway = WhenAway::Block;
        std::chrono::milliseconds firstRetry{1000};  // doubles up to maxRetry
        std::chrono::milliseconds maxRetry{30000};
    };
    struct Question {
        std::uint64_t ticket = 0;
        int col = 0, row = 0;
        QString serial;
    };
    struct Cell {
        CellState state = CellState::None;
        QString serial;
        QString message;  // the MES's message (Rejected), or why it is away
        Result result = Result::Error;
    };

    explicit CheckInGate(Options options) : options_(options) {}

    // A serial bound to a position: the question to ask. Positions outside the grid's limits are
    // not asked about (ticket 0).
    Question Bind(int col, int row, const QString& serial, std::int64_t nowMs);
    // The MES answered the question `ticket`. False when the question is no longer open.
    bool Answered(std::uint64_t ticket, const Answer& answer, std::int64_t nowMs);
    // No answer came (time-out, dropped connection, HTTP error, malformed body): `why`.
    bool NoAnswer(std::uint64_t ticket, const QString& why, std::int64_t nowMs);
    // What came back for `ticket` (a question about `serial`): `failure` says why no answer came
    // (empty when a 2xx answer came whole), else `body` is decoded; a body that is no answer
    // for the serial counts as none. False when the question is no longer open.
    bool Take(std::uint64_t ticket, const QString& serial, const QString& failure, const QByteArray& body,
              std::int64_t nowMs);
    // Blocked positions whose next try is due: a new ticket each (the old one is void).
    std::vector<Question> Due(std::int64_t nowMs);
    // When the next try of a blocked position is due; 0 when none waits.
    std::int64_t NextDueMs() const;

    // The position's part was recorded or its serial went: it is free again.
    void Release(int col, int row);
    // Frees every position whose serial is no longer serialAt(col, row).
    void Reconcile(const std::function<QString(int col, int row)>& serialAt);

    const Cell& At(int col, int row) const { return cells_[col][row].cell; }
    engine::PositionHold Hold(int col, int row) const;
    // Marks a record with what the MES said of its position's part (nothing for a record
    // without a serial or of another serial); a rejected part's record is FAIL.
    void Stamp(records::TestRecord& record) const;

    // Why the MES seems away (the last question's failure); empty after an answer.
    const QString& AwayReason() const { return away_; }
    bool Answering() const { return answered_; }  // an answer came since the last failure

private:
    struct Slot {
        Cell cell;
        std::uint64_t ticket = 0;   // the open question, 0: none
        std::int64_t nextTryMs = 0;  // Block: when to ask again
        std::chrono::milliseconds delay{0};
    };
    Slot* Find(std::uint64_t ticket);
    static bool Inside(int col, int row);

    Options options_;
    std::array<std::array<Slot, engine::kMaxGridRows>, engine::kMaxGridCols> cells_{};
    std::uint64_t nextTicket_ = 1;
    QString away_;
    bool answered_ = false;
};

}  // namespace mes
