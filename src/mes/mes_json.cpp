/*
 * Builds the JSON bodies for check-in and check-out posts and reads the MES's answers to them,
 * with no I/O. Decoding parses the body into an object, then looks for the unit's result in fixed
 * places. Every MES text passes through CleanMessage before it is kept. ResultName and
 * ResultFromName map the Result enum to its names and back, and both decoders report through
 * `error` when a body has none of the expected shapes.
 */
#include "mes/mes_json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace mes {
namespace {

// The MES's text goes on a cell and into a record: no control characters, a sensible length.
constexpr int kMaxMessage = 300;

QString CleanMessage(const QString& text) {
    QString out;
    // The source is cut at 300 characters before trimming, so the result may be shorter still.
    out.reserve(std::min<qsizetype>(text.size(), kMaxMessage));
    for (QChar c : text) {
        if (out.size() >= kMaxMessage) break;
        // Control and format characters become spaces, so they are trimmed at the ends and stay as
        // spaces inside.
        out += (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) ? QChar(u' ') : c;
    }
    return out.trimmed();
}

QString IsoTime(std::int64_t ms) {
    // UTC with milliseconds, for example 0 gives 1970-01-01T00:00:00.000Z.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

std::optional<QJsonObject> ParseObject(const QByteArray& body, QString* error) {
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("malformed JSON at byte %1: %2").arg(parse.offset).arg(parse.errorString());
        return std::nullopt;
    }
    // An array or a bare value parses without error but is refused here.
    if (!doc.isObject()) {
        *error = QStringLiteral("the answer is not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

// One ValidationResult object: {"Result": name, "FailureCode": n, "Message": text}.
std::optional<Answer> AnswerOf(const QJsonObject& o, QString* error) {
    const QString name = o.value(QLatin1String("Result")).toString();
    const std::optional<Result> result = ResultFromName(name);
    if (!result) {
        *error = name.isEmpty() ? QStringLiteral("the answer has no Result")
                                : QStringLiteral("unknown Result \"%1\"").arg(CleanMessage(name).left(40));
        return std::nullopt;
    }
    // A missing or non-numeric FailureCode becomes 0.
    return Answer{*result, CleanMessage(o.value(QLatin1String("Message")).toString()),
                  o.value(QLatin1String("FailureCode")).toInt()};
}

}  // namespace

QString ResultName(Result result) {
    switch (result) {
        case Result::Confirmed: return QStringLiteral("Confirmed");
        case Result::RejectedHold: return QStringLiteral("Rejected_Hold");
        case Result::RejectedPass: return QStringLiteral("Rejected_Pass");
        // Error falls through to the shared return, which also covers a value outside the enum.
        case Result::Error: break;
    }
    return QStringLiteral("Error");
}

std::optional<Result> ResultFromName(const QString& name) {
    // Matching is exact and case-sensitive.
    for (Result r : {Result::Confirmed, Result::RejectedHold, Result::RejectedPass, Result::Error})
        if (name == ResultName(r)) return r;
    return std::nullopt;
}

QByteArray EncodeCheckIn(const CheckIn& c) {
    const QJsonObject unit{{"UnitIdentifier", c.serial},
                           {"PositionNumber", c.position},
                           {"PositionName", c.positionName},
                           {"Attempt", c.attempt}};
    const QJsonObject o{{"MessageName", "ValidateUnitsRequest"},
                        {"Validations", QJsonArray{"UnitRouteValidation"}},
                        {"PrimaryIdentifier", c.serial},
                        {"Station", c.station},
                        {"Operation", c.operation},
                        {"DeviceType", c.deviceType},
                        {"Units", QJsonArray{unit}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Answer> DecodeCheckInAnswer(const QByteArray& body, const QString& serial, QString* error) {
    const std::optional<QJsonObject> o = ParseObject(body, error);
    if (!o) return std::nullopt;
    const QJsonValue results = o->value(QLatin1String("ValidationResults"));
    // A missing list is allowed and falls through to PrimaryResult; a list of another type is an
    // error.
    if (!results.isUndefined() && !results.isArray()) {
        *error = QStringLiteral("ValidationResults is not a list");
        return std::nullopt;
    }
    for (const QJsonValue& v : results.toArray()) {
        const QJsonObject unit = v.toObject();
        // The first entry with this serial decides, even when its Result does not decode.
        if (unit.value(QLatin1String("UnitIdentifier")).toString() == serial) return AnswerOf(unit, error);
    }
    const QJsonValue primary = o->value(QLatin1String("PrimaryResult"));
    if (primary.isObject()) {
        // A primary result for another unit is no answer for this one.
        const QString identifier = o->value(QLatin1String("PrimaryIdentifier")).toString();
        // An empty PrimaryIdentifier is taken to mean this unit.
        if (identifier.isEmpty() || identifier == serial) return AnswerOf(primary.toObject(), error);
    }
    // The request as a whole failed: the MES says why, and that is an Error for the unit.
    const QJsonObject request = o->value(QLatin1String("Result")).toObject();
    // Only a request Result of exactly "Failed" becomes an Error answer; any other value ends in
    // the error below.
    if (request.value(QLatin1String("Result")).toString() == QLatin1String("Failed"))
        return Answer{Result::Error, CleanMessage(request.value(QLatin1String("Message")).toString()),
                      request.value(QLatin1String("ResultCode")).toInt()};
    *error = QStringLiteral("no result for %1 in the answer").arg(serial);
    return std::nullopt;
}

QByteArray EncodeCheckOut(const records::TestRecord& r, const QString& operation, const QString& lateCheckIn) {
    QJsonArray reasons;
    for (const records::FailReason& x : r.reasons)
        reasons.append(QJsonObject{{"Channel", x.channel}, {"Kind", x.kind}, {"Reading", x.reading}, {"Limit", x.limit}});
    QJsonObject o{{"MessageName", "UnitsProcessed"},
                  {"RecordId", r.id},
                  {"Station", r.station},
                  {"Operation", operation},
                  {"DeviceType", r.deviceType},
                  {"Serial", r.serial},
                  {"PositionNumber", r.unit + 1},
                  {"PositionName", QStringLiteral("R%1C%2").arg(r.row).arg(r.col)},
                  {"Attempt", r.attempt},
                  {"Verdict", r.verdict},
                  {"OverallResult", r.verdict == QLatin1String("PASS") ? "Succeeded" : "Failed"},
                  {"Confirmed", r.confirmed},
                  {"StartTime", IsoTime(r.startMs)},
                  {"EndTime", IsoTime(r.endMs)},
                  {"Reasons", reasons},
                  {"CheckIn", r.mes}};
    // LateCheckIn is present only when a late check-in was sent.
    if (!lateCheckIn.isEmpty()) o.insert(QStringLiteral("LateCheckIn"), lateCheckIn);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Receipt> DecodeCheckOutAnswer(const QByteArray& body, QString* error) {
    // An empty or whitespace-only body counts as accepted.
    if (body.trimmed().isEmpty()) return Receipt{};
    const std::optional<QJsonObject> o = ParseObject(body, error);
    if (!o) return std::nullopt;
    const QJsonObject result = o->value(QLatin1String("Result")).toObject();
    const QString name = result.value(QLatin1String("Result")).toString();
    // Only "Success" and "Failed" are receipts; any other name, or a missing one, is an error.
    if (name == QLatin1String("Success")) return Receipt{};
    if (name == QLatin1String("Failed"))
        return Receipt{false, CleanMessage(result.value(QLatin1String("Message")).toString())};
    *error = QStringLiteral("the receipt has no Result of Success or Failed");
    return std::nullopt;
}

}  // namespace mes
