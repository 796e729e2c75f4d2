#pragma once
// The control port's JSON lines: one object a line each way. Parsing a request checks its
// form only (names, types, ranges that need no station); answers, errors and events are
// encoded here so every one carries the same fields. No I/O, no station.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace control {

enum class Op { Hello, Status, Verdicts, Serial, Start, End, Subscribe, Ack };

QString OpName(Op op);

inline constexpr int kDefaultEndTimeoutMs = 10000;
inline constexpr int kMaxEndTimeoutMs = 600000;
inline constexpr int kMaxSerialChars = 256;  // the records cut at 64; more is not a serial

struct Request {
    QJsonValue id;  // echoed in the answer; Undefined when not given
    Op op = Op::Status;
    QString token;                   // hello
    int row = -1, col = -1;          // serial
    QString serial;                  // serial
    int timeoutMs = kDefaultEndTimeoutMs;  // end
    QStringList events;              // subscribe: the kinds wanted (empty: none, i.e. stop)
};

// The events a client may subscribe to.
inline const QStringList& EventKinds() {
    static const QStringList kinds{QStringLiteral("verdict"), QStringLiteral("recorded"), QStringLiteral("head"),
                                   QStringLiteral("records"), QStringLiteral("mes")};
    return kinds;
}

// Error codes of the answers ("error" field).
namespace errors {
inline constexpr char kMalformed[] = "malformed";            // not a JSON object
inline constexpr char kUnknownRequest[] = "unknown-request";
inline constexpr char kBadArgument[] = "bad-argument";       // a field missing or of the wrong kind
inline constexpr char kOutsideGrid[] = "outside-grid";
inline constexpr char kHelloFirst[] = "hello-first";         // a token is required
inline constexpr char kBadToken[] = "bad-token";
inline constexpr char kRefused[] = "refused";                // the station refused (a serial)
inline constexpr char kBusy[] = "busy";                      // an end is already waiting
inline constexpr char kNotStarted[] = "not-started";         // end again without a start
inline constexpr char kNoStation[] = "no-station";           // no head, no layout
inline constexpr char kLineTooLong[] = "line-too-long";
inline constexpr char kTooManyClients[] = "too-many-clients";
}  // namespace errors

struct ParseResult {
    std::optional<Request> request;
    QJsonValue id;       // the id, when one could be read (for the error answer)
    QString error;       // an errors:: code when request is empty
    QString message;     // what was wrong, for a person
};

// One request line (without its newline); the message in the station's language.
ParseResult ParseRequest(const QByteArray& line, bool english = true);

// {"id":..,"ok":true,"answer":"<op>", ...body} and a newline; no id field when id is Undefined.
QByteArray EncodeAnswer(const QJsonValue& id, Op op, QJsonObject body = {});
// {"id":..,"ok":false,"error":code,"message":message} and a newline.
QByteArray EncodeError(const QJsonValue& id, const QString& code, const QString& message);
// {"event":name, ...body} and a newline.
QByteArray EncodeEvent(const QString& name, QJsonObject body = {});

}  // namespace control
