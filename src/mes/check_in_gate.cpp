/*
 * Keeps one slot per grid position, holding that position's check-in state and its open question
 * ticket. Bind opens a question; Take, Answered and NoAnswer settle it by ticket; Due issues new
 * tickets to blocked positions whose back-off has passed. Tickets come from a counter that starts
 * at 1, and a slot's ticket returns to 0 when its question closes, so Find cannot match a stale
 * ticket and a late answer changes nothing. Hold and Stamp read each state to hold back the
 * position's verdict and to mark its record. Release and Reconcile clear slots.
 */
#include "mes/check_in_gate.h"

namespace mes {

bool CheckInGate::Inside(int col, int row) {
    return col >= 0 && row >= 0 && col < engine::kMaxGridCols && row < engine::kMaxGridRows;
}

// Searches every slot in turn; because 0 means "no open question", ticket 0 never matches a slot.
CheckInGate::Slot* CheckInGate::Find(std::uint64_t ticket) {
    if (ticket == 0) return nullptr;
    for (auto& column : cells_)
        for (Slot& s : column)
            if (s.ticket == ticket) return &s;
    return nullptr;
}

// Replaces the whole slot, including its back-off delay, and issues a fresh ticket, so any earlier
// question for this position is void.
CheckInGate::Question CheckInGate::Bind(int col, int row, const QString& serial, std::int64_t) {
    if (!Inside(col, row) || serial.isEmpty()) return {};
    Slot& s = cells_[col][row];
    s = Slot{};
    s.cell.state = CellState::Checking;
    s.cell.serial = serial;
    s.ticket = nextTicket_++;
    return {s.ticket, col, row, serial};
}

bool CheckInGate::Answered(std::uint64_t ticket, const Answer& answer, std::int64_t nowMs) {
    Slot* s = Find(ticket);
    if (!s) return false;
    // An Error result is treated as no answer, so it follows the whenAway policy like a time-out
    // does.
    if (answer.result == Result::Error)
        return NoAnswer(ticket, answer.message.isEmpty() ? QStringLiteral("the MES answered Error")
                                                         : QStringLiteral("the MES answered Error: %1").arg(answer.message),
                        nowMs);
    away_.clear();
    answered_ = true;
    // Closing the ticket makes a second answer to the same question return false from Find.
    s->ticket = 0;
    s->cell.result = answer.result;
    s->cell.message = answer.message;
    s->cell.state = answer.result == Result::Confirmed ? CellState::Confirmed : CellState::Rejected;
    return true;
}

bool CheckInGate::NoAnswer(std::uint64_t ticket, const QString& why, std::int64_t nowMs) {
    Slot* s = Find(ticket);
    if (!s) return false;
    away_ = why;
    answered_ = false;
    s->cell.message = why;
    s->cell.result = Result::Error;
    // Mark closes the question and lets the part proceed; Block leaves the ticket open so a late
    // answer can still settle the position.
    if (options_.whenAway == WhenAway::Mark) {
        s->ticket = 0;
        s->cell.state = CellState::AwayMarked;
        return true;
    }
    // Block: the question stays open until the next try replaces it.
    s->cell.state = CellState::AwayBlocked;
    // The delay doubles from firstRetry and is capped at maxRetry; with the defaults it goes 1000,
    // 2000, 4000, 8000, 16000, 30000, 30000 ms. Only a fresh Bind or a Release resets it.
    s->delay = s->delay.count() == 0 ? options_.firstRetry : std::min(s->delay * 2, options_.maxRetry);
    s->nextTryMs = nowMs + s->delay.count();
    return true;
}

bool CheckInGate::Take(std::uint64_t ticket, const QString& serial, const QString& failure, const QByteArray& body,
                       std::int64_t nowMs) {
    if (!failure.isEmpty()) return NoAnswer(ticket, failure, nowMs);
    QString why;
    const std::optional<Answer> answer = DecodeCheckInAnswer(body, serial, &why);
    return answer ? Answered(ticket, *answer, nowMs) : NoAnswer(ticket, QStringLiteral("malformed answer: ") + why, nowMs);
}

std::vector<CheckInGate::Question> CheckInGate::Due(std::int64_t nowMs) {
    std::vector<Question> out;
    for (int col = 0; col < engine::kMaxGridCols; ++col)
        for (int row = 0; row < engine::kMaxGridRows; ++row) {
            Slot& s = cells_[col][row];
            if (s.cell.state != CellState::AwayBlocked || s.nextTryMs > nowMs) continue;
            s.ticket = nextTicket_++;
            // Pushing the next try out by maxRetry keeps Due from reissuing the question while
            // this try is still in flight.
            s.nextTryMs = nowMs + options_.maxRetry.count();  // until it is answered or fails again
            out.push_back({s.ticket, col, row, s.cell.serial});
        }
    return out;
}

std::int64_t CheckInGate::NextDueMs() const {
    // Returns the earliest nextTryMs among blocked slots, using 0 to mean none.
    std::int64_t next = 0;
    for (const auto& column : cells_)
        for (const Slot& s : column)
            if (s.cell.state == CellState::AwayBlocked && (next == 0 || s.nextTryMs < next)) next = s.nextTryMs;
    return next;
}

void CheckInGate::Release(int col, int row) {
    if (Inside(col, row)) cells_[col][row] = Slot{};
}

void CheckInGate::Reconcile(const std::function<QString(int col, int row)>& serialAt) {
    for (int col = 0; col < engine::kMaxGridCols; ++col)
        for (int row = 0; row < engine::kMaxGridRows; ++row) {
            const Slot& s = cells_[col][row];
            // Empty slots are skipped, so serialAt is compared only where a serial was bound.
            if (s.cell.state != CellState::None && serialAt(col, row) != s.cell.serial) Release(col, row);
        }
}

engine::PositionHold CheckInGate::Hold(int col, int row) const {
    if (!Inside(col, row)) return engine::PositionHold::None;
    switch (cells_[col][row].cell.state) {
        case CellState::Checking:
        case CellState::AwayBlocked: return engine::PositionHold::Wait;
        case CellState::Rejected: return engine::PositionHold::Fail;
        default: return engine::PositionHold::None;
    }
}

void CheckInGate::Stamp(records::TestRecord& r) const {
    if (!Inside(r.col, r.row) || r.serial.isEmpty()) return;
    const Cell& c = cells_[r.col][r.row].cell;
    // The record's serial is cut to kMaxSerialLength before the comparison, so it must equal the
    // stored serial in that truncated form.
    if (c.state == CellState::None || c.serial != r.serial.left(records::kMaxSerialLength)) return;
    switch (c.state) {
        case CellState::Confirmed: r.mes = kCheckedIn; break;
        case CellState::Rejected:
            r.mes = QStringLiteral("%1: %2").arg(kRefusedPrefix, ResultName(c.result));
            if (!c.message.isEmpty()) r.mes += QStringLiteral(": ") + c.message;
            // Whatever it read, a part the MES refused never counts as passed.
            r.verdict = QStringLiteral("FAIL");
            r.failedAnyTime = true;
            break;
        // Checking, AwayBlocked and AwayMarked all end here.
        default: r.mes = kNotCheckedIn; break;  // pending, or away: its check-in goes later
    }
}

}  // namespace mes
