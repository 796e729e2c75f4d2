/*
 * Turns one JSON request line into a Request, and encodes answers, errors and events as compact
 * one-line objects. ParseRequest checks in a fixed order: valid JSON, an object, a usable id, a
 * known request name, then the fields that request needs. It returns on the first failure with an
 * errors:: code and a message from control_texts, and the id goes into the failure once it is
 * known to be usable. The kOps table is the single list of request names, both for lookup and for
 * the lists shown in error messages.
 */
#include "control/protocol.h"

#include "control/control_texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <array>
#include <cmath>

namespace control {
namespace {

struct Known {
    const char* name;
    Op op;
};
// Each name appears once, so a lookup finds at most one Op; OpName and ParseRequest both walk this
// table.
constexpr std::array<Known, 8> kOps{{{"hello", Op::Hello},
                                     {"status", Op::Status},
                                     {"verdicts", Op::Verdicts},
                                     {"serial", Op::Serial},
                                     {"start", Op::Start},
                                     {"end", Op::End},
                                     {"subscribe", Op::Subscribe},
                                     {"ack", Op::Ack}}};

// Gives "hello, status, verdicts, serial, start, end, subscribe, ack".
QString KnownNames() {
    QStringList names;
    for (const Known& k : kOps) names << QString::fromLatin1(k.name);
    return names.join(QStringLiteral(", "));
}

// A whole number in [low, high] (JSON numbers are doubles: 2.5 and 1e300 are not positions).
std::optional<int> WholeNumber(const QJsonValue& v, int low, int high) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // isfinite drops NaN and infinities, and the range check keeps d inside int before the cast:
    // 3.0 gives 3, while 2.5, -1 or 1e300 give nothing.
    if (!std::isfinite(d) || d != std::floor(d) || d < low || d > high) return std::nullopt;
    return static_cast<int>(d);
}

ParseResult Fail(const QJsonValue& id, const char* code, const QString& message) {
    ParseResult r;
    r.id = id;
    r.error = QString::fromLatin1(code);
    r.message = message;
    return r;
}

}  // namespace

QString OpName(Op op) {
    for (const Known& k : kOps)
        if (k.op == op) return QString::fromLatin1(k.name);
    return QString();
}

QString JsonProblem(QJsonParseError::ParseError e, bool english) {
    switch (e) {
        case QJsonParseError::UnterminatedObject:
        case QJsonParseError::UnterminatedArray:
        case QJsonParseError::UnterminatedString:
        // MissingObject counts as unclosed too; any other code, such as a bad number or a missing
        // comma, gets the bad-value text.
        case QJsonParseError::MissingObject: return texts::kJsonUnclosed(english);
        case QJsonParseError::IllegalUTF8String: return texts::kJsonBadText(english);
        case QJsonParseError::GarbageAtEnd: return texts::kJsonTrailing(english);
        default: return texts::kJsonBadValue(english);
    }
}

ParseResult ParseRequest(const QByteArray& line, bool english) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    // No id is read yet, so the error carries none; error.offset is the byte at which parsing
    // stopped.
    if (error.error != QJsonParseError::NoError)
        return Fail(QJsonValue::Undefined, errors::kMalformed,
                    texts::kNotJson(english).arg(JsonProblem(error.error, english)).arg(error.offset));
    if (!doc.isObject()) return Fail(QJsonValue::Undefined, errors::kMalformed, texts::kOneObject(english));
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QStringLiteral("id"));
    // A null id is accepted and echoed, while an object or array id is refused with no id in the
    // error.
    if (!id.isUndefined() && !id.isDouble() && !id.isString() && !id.isNull())
        return Fail(QJsonValue::Undefined, errors::kBadArgument, texts::kBadId(english));
    const QJsonValue name = o.value(QStringLiteral("request"));
    if (!name.isString())
        return Fail(id, errors::kBadArgument, texts::kNoRequest(english).arg(KnownNames()));
    Request r;
    r.id = id;
    bool found = false;
    for (const Known& k : kOps)
        if (name.toString() == QLatin1String(k.name)) {
            r.op = k.op;
            found = true;
        }
    if (!found)
        return Fail(id, errors::kUnknownRequest,
                    texts::kUnknownRequest(english).arg(name.toString().left(64), KnownNames()));
    switch (r.op) {
        case Op::Hello: {
            const QJsonValue token = o.value(QStringLiteral("token"));
            if (!token.isUndefined() && !token.isString())
                return Fail(id, errors::kBadArgument, texts::kBadToken(english));
            // A missing token becomes an empty string, which is what toString gives for Undefined.
            r.token = token.toString();
            break;
        }
        case Op::Serial: {
            // The grid's own size is not known here; 1 << 20 only bounds the number.
            const auto row = WholeNumber(o.value(QStringLiteral("row")), 0, 1 << 20);
            const auto col = WholeNumber(o.value(QStringLiteral("col")), 0, 1 << 20);
            if (!row || !col)
                return Fail(id, errors::kBadArgument, texts::kNeedsPosition(english));
            const QJsonValue serial = o.value(QStringLiteral("serial"));
            if (!serial.isString() || serial.toString().isEmpty())
                return Fail(id, errors::kBadArgument, texts::kNeedsSerial(english));
            if (serial.toString().size() > kMaxSerialChars)
                return Fail(id, errors::kBadArgument,
                            texts::kSerialTooLong(english).arg(kMaxSerialChars));
            r.row = *row;
            r.col = *col;
            r.serial = serial.toString();
            break;
        }
        case Op::End: {
            const QJsonValue timeout = o.value(QStringLiteral("timeoutMs"));
            // Without timeoutMs, the Request keeps kDefaultEndTimeoutMs.
            if (timeout.isUndefined()) break;
            const auto ms = WholeNumber(timeout, 0, kMaxEndTimeoutMs);
            if (!ms)
                return Fail(id, errors::kBadArgument,
                            texts::kBadTimeout(english).arg(kMaxEndTimeoutMs));
            r.timeoutMs = *ms;
            break;
        }
        case Op::Subscribe: {
            const QJsonValue events = o.value(QStringLiteral("events"));
            if (events.isUndefined()) {
                // Leaving out events subscribes to all five kinds; an empty array leaves events
                // empty.
                r.events = EventKinds();
                break;
            }
            if (!events.isArray()) return Fail(id, errors::kBadArgument, texts::kEventsList(english));
            for (const QJsonValue& e : events.toArray()) {
                if (!e.isString() || !EventKinds().contains(e.toString()))
                    return Fail(id, errors::kBadArgument,
                                texts::kUnknownEvent(english).arg(EventKinds().join(QStringLiteral(", "))));
                // Duplicates are dropped, so ["head","head"] gives one entry, and a single unknown
                // kind fails the whole request.
                if (!r.events.contains(e.toString())) r.events << e.toString();
            }
            break;
        }
        case Op::Status:
        case Op::Verdicts:
        case Op::Start:
        // These take no fields, and any other keys in the object are ignored.
        case Op::Ack: break;
    }
    return ParseResult{r, id, QString(), QString()};
}

namespace {
// Compact output holds no raw newline, so each object is exactly one line.
QByteArray Line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }
}  // namespace

QByteArray EncodeAnswer(const QJsonValue& id, Op op, QJsonObject body) {
    // insert replaces a key of the same name, so an id, ok or answer key in body is overwritten.
    if (!id.isUndefined()) body.insert(QStringLiteral("id"), id);
    body.insert(QStringLiteral("ok"), true);
    body.insert(QStringLiteral("answer"), OpName(op));
    return Line(body);
}

QByteArray EncodeError(const QJsonValue& id, const QString& code, const QString& message) {
    QJsonObject o;
    if (!id.isUndefined()) o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("ok"), false);
    o.insert(QStringLiteral("error"), code);
    o.insert(QStringLiteral("message"), message);
    return Line(o);
}

QByteArray EncodeEvent(const QString& name, QJsonObject body) {
    body.insert(QStringLiteral("event"), name);
    return Line(body);
}

}  // namespace control
