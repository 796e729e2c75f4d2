#pragma once
// The JSON the station and the MES exchange, shaped after the IPC-CFX unit validation messages
// (ValidateUnitsRequest / ValidateUnitsResponse) so a line's adapter maps them one to one:
// encoding and decoding only, no I/O. See the README's "Line hand-off (MES)" for the shapes.
#include <QByteArray>
#include <QString>
#include <optional>

#include "records/test_record.h"

namespace mes {

// The MES's answer for one unit, as CFX names it.
enum class Result { Confirmed, RejectedHold, RejectedPass, Error };
// "Confirmed", "Rejected_Hold", "Rejected_Pass", "Error".
QString ResultName(Result result);
std::optional<Result> ResultFromName(const QString& name);

// Answers larger than this are not read: an MES never needs more for one unit.
inline constexpr qint64 kMaxAnswerBytes = 1 << 20;

// The route check: may this serial be tested here now?
struct CheckIn {
    QString station;
    QString operation;
    QString deviceType;
    QString serial;
    int position = 1;     // the unit's number in the grid, from 1 (CFX PositionNumber)
    QString positionName;  // "R0C1"
    int attempt = 1;      // which test of this serial it will be (1: the first)
};
QByteArray EncodeCheckIn(const CheckIn& checkIn);

struct Answer {
    Result result = Result::Error;
    QString message;
    int failureCode = 0;
    bool operator==(const Answer&) const = default;
};
// The answer for `serial` in a ValidateUnitsResponse-shaped body: its entry of
// ValidationResults, else PrimaryResult. Nothing, with `error` saying why, when the body is not
// such an answer (not JSON, no result for the serial, an unknown result name).
std::optional<Answer> DecodeCheckInAnswer(const QByteArray& body, const QString& serial, QString* error);

// The check-out of one durable record. `lateCheckIn` is the answer to a check-in sent after
// the part was tested (the record says "not checked in"); empty otherwise.
QByteArray EncodeCheckOut(const records::TestRecord& record, const QString& operation,
                          const QString& lateCheckIn = QString());

// The MES's receipt of a check-out: accepted, or refused with its message. An empty body is a
// receipt (the HTTP status says it all); nothing, with `error`, for a body that is no receipt.
struct Receipt {
    bool accepted = true;
    QString message;
};
std::optional<Receipt> DecodeCheckOutAnswer(const QByteArray& body, QString* error);

}  // namespace mes
