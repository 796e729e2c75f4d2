/*
 * Builds IPC-CFX message bodies from test records and wraps any message in a compact JSON
 * envelope. GroupSets splits stored records into sets by station, end moment and how they ended.
 * SetMessages turns one set into its three messages, all sharing the transaction id of the set's
 * first record. Every id inside those messages is a version-5 UUID hashed from a record id plus a
 * role suffix, so rebuilding from the same records repeats the same ids. EndpointConnected and
 * Heartbeat instead take their id and time from the caller.
 */
#include "cfx/cfx_messages.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>
#include <map>
#include <tuple>

namespace cfx {
namespace {

// Name-based ids (UUID version 5) in a namespace of the station's own.
const QUuid kNamespace(QStringLiteral("{6f1c2d7e-93a4-4b0e-8d65-2c7f1a9e4b30}"));

// Deterministic: the same name always yields the same id, which is what lets a rebuilt message
// keep its UniqueID; callers keep names apart by appending a role such as ":test" or ":symptom:2"
// to a record id.
QString DerivedId(const QString& name) {
    return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}

// Empty text is written as JSON null rather than "", e.g. an empty operator name or an empty
// target.
QJsonValue TextOrNull(const QString& s) {
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

// The unit's identifier: its serial, or the record's id for a part without one.
QString UnitIdentifier(const records::TestRecord& r) {
    return r.serial.isEmpty() ? r.id : r.serial;
}
// Unit 0 becomes position 1, unit 3 becomes position 4.
int PositionNumber(const records::TestRecord& r) {
    return r.unit + 1;
}  // CFX counts from 1
// Row 2, column 5 gives "R2C5"; numbers are written as stored, without padding.
QString PositionName(const records::TestRecord& r) {
    return QStringLiteral("R%1C%2").arg(r.row).arg(r.col);
}

// Only the exact upper-case "PASS" and "FAIL" map to a result; any other verdict, an empty one
// included, is reported as Aborted.
QString TestResult(const QString& verdict) {
    if (verdict == QLatin1String("PASS")) return QStringLiteral("Passed");
    if (verdict == QLatin1String("FAIL")) return QStringLiteral("Failed");
    return QStringLiteral("Aborted");  // LOAD: the unit could not be tested
}

// A negative channel marks the similarity check rather than a channel; channel 4 gives "CH4".
QString ReasonName(const records::FailReason& x) {
    return x.channel < 0 ? QStringLiteral("SIMILARITY") : QStringLiteral("CH%1").arg(x.channel);
}

// The similarity reason always reads as below its limit, e.g. "SIMILARITY 0.82<0.9"; a channel
// reason writes its kind and the side it broke, e.g. HIGH on channel 3 with reading 120 and limit
// 100 gives "CH3 HIGH 120>100", and any kind other than HIGH uses "<".
QString ReasonText(const records::FailReason& x) {
    const QString op = x.kind == QLatin1String("HIGH") ? QStringLiteral(">") : QStringLiteral("<");
    return x.channel < 0 ? QStringLiteral("SIMILARITY %1<%2").arg(x.reading).arg(x.limit)
                         : QStringLiteral("CH%1 %2 %3%4%5")
                               .arg(x.channel)
                               .arg(x.kind)
                               .arg(x.reading)
                               .arg(op)
                               .arg(x.limit);
}

// A failing channel (or the similarity) with its unit-less limit on the side it broke.
QJsonObject Measurement(const records::TestRecord& r, const records::FailReason& x, int sequence) {
    // Any kind other than HIGH counts as a low breach: HIGH puts the limit in
    // MaximumAcceptableValue, otherwise it goes in MinimumAcceptableValue, and the other bound
    // stays null.
    const bool high = x.kind == QLatin1String("HIGH");
    QJsonObject value{{QStringLiteral("Value"), x.reading},
                      {QStringLiteral("ValueUnits"), QJsonValue::Null},
                      {QStringLiteral("ExpectedValue"), QJsonValue::Null},
                      {QStringLiteral("ExpectedValueUnits"), QJsonValue::Null},
                      {QStringLiteral("MinimumAcceptableValue"),
                       high ? QJsonValue(QJsonValue::Null) : QJsonValue(x.limit)},
                      {QStringLiteral("MaximumAcceptableValue"),
                       high ? QJsonValue(x.limit) : QJsonValue(QJsonValue::Null)}};
    // The id comes from the record id and the reason's index, so the same reason of the same
    // record keeps its id on every rebuild; TimeRecorded is the record's end moment.
    return {{QStringLiteral("$type"), QStringLiteral("CFX.Structures.NumericMeasurement, CFX")},
            {QStringLiteral("MeasuredValue"), value},
            {QStringLiteral("UniqueIdentifier"),
             DerivedId(r.id + QStringLiteral(":measurement:%1").arg(sequence))},
            {QStringLiteral("MeasurementName"), ReasonName(x)},
            {QStringLiteral("TimeRecorded"), TimeText(r.endMs)},
            {QStringLiteral("Sequence"), sequence},
            {QStringLiteral("Result"), QStringLiteral("Failed")},
            {QStringLiteral("CRDs"), QJsonValue::Null}};
}

// Uses the same sequence as the measurement built from the same reason, but the ":symptom:" suffix
// keeps the two ids apart.
QJsonObject Symptom(const records::TestRecord& r, const records::FailReason& x, int sequence) {
    return {{QStringLiteral("UniqueIdentifier"),
             DerivedId(r.id + QStringLiteral(":symptom:%1").arg(sequence))},
            {QStringLiteral("SymptomCode"), x.kind},
            {QStringLiteral("SymptomCategory"), QStringLiteral("Touch sensor")},
            {QStringLiteral("Description"), ReasonText(x)},
            {QStringLiteral("Comments"), QJsonValue::Null},
            {QStringLiteral("ComponentsOfInterest"), QJsonArray()},
            {QStringLiteral("RegionOfInterest"), QJsonValue::Null},
            {QStringLiteral("Priority"), 1},
            {QStringLiteral("RelatedMeasurements"), QJsonArray()}};
}

QJsonObject TestedUnit(const records::TestRecord& r) {
    QJsonArray measurements, symptoms;
    // Measurements and symptoms are built side by side, one of each per fail reason, numbered from
    // 0 in reason order; a record with no reasons gets two empty arrays.
    for (std::size_t i = 0; i < r.reasons.size(); ++i) {
        measurements.append(Measurement(r, r.reasons[i], int(i)));
        symptoms.append(Symptom(r, r.reasons[i], int(i)));
    }
    // One result serves as both the test's Result and the unit's OverallResult, since each unit
    // carries exactly one test.
    const QString result = TestResult(r.verdict);
    QJsonObject test{
        {QStringLiteral("UniqueIdentifier"), DerivedId(r.id + QStringLiteral(":test"))},
        {QStringLiteral("TestName"), QStringLiteral("TouchSensorChannels")},
        {QStringLiteral("TestStartTime"), TimeText(r.startMs)},
        {QStringLiteral("TestEndTime"), TimeText(r.endMs)},
        {QStringLiteral("TestConditions"), QJsonArray()},
        {QStringLiteral("TestProcedure"), QJsonValue::Null},
        {QStringLiteral("Comments"), QJsonValue::Null},
        {QStringLiteral("Result"), result},
        {QStringLiteral("Error"), QJsonValue::Null},
        {QStringLiteral("SymptomsFound"), symptoms},
        {QStringLiteral("DefectsFound"), QJsonArray()},
        {QStringLiteral("Measurements"), measurements}};
    return {{QStringLiteral("UnitIdentifier"), UnitIdentifier(r)},
            {QStringLiteral("UnitPositionNumber"), PositionNumber(r)},
            {QStringLiteral("OverallResult"), result},
            {QStringLiteral("Tests"), QJsonArray{test}}};
}

}  // namespace

QString TimeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

// Negative input is clamped to zero, and hours do not wrap at 24 and may run past two digits: 3725
// gives "01:02:05" and 360000 gives "100:00:00".
QString TimeSpanText(int seconds) {
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// RequestID is always null, Source and Target become null when empty, and the body is embedded as
// given.
QByteArray EnvelopeJson(const Message& m, const QString& source, const QString& target) {
    const QJsonObject envelope{{QStringLiteral("MessageName"), m.name},
                               {QStringLiteral("Version"), QLatin1String(kCfxVersion)},
                               {QStringLiteral("TimeStamp"), TimeText(m.timeMs)},
                               {QStringLiteral("UniqueID"), m.uniqueId},
                               {QStringLiteral("Source"), TextOrNull(source)},
                               {QStringLiteral("Target"), TextOrNull(target)},
                               {QStringLiteral("RequestID"), QJsonValue::Null},
                               {QStringLiteral("MessageBody"), m.body}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

// The key is the station, the end moment and the ended-by value as an int, and the map holds each
// key's slot in `sets`. Records of one set need not be adjacent: keys A, B, A give the sets
// {first, third} and {second}.
std::vector<std::vector<records::TestRecord>> GroupSets(
    const std::vector<records::TestRecord>& records) {
    std::vector<std::vector<records::TestRecord>> sets;
    std::map<std::tuple<QString, std::int64_t, int>, std::size_t> index;
    for (const records::TestRecord& r : records) {
        const auto key = std::make_tuple(r.station, r.endMs, int(r.endedBy));
        // emplace inserts only for a new key and otherwise returns the existing slot; a new slot
        // is sets.size() taken before the empty set is appended.
        const auto [it, added] = index.emplace(key, sets.size());
        if (added) sets.emplace_back();
        sets[it->second].push_back(r);
    }
    return sets;
}

// An empty set gives an empty id; otherwise the id depends only on the first record's id, so it
// stays fixed while that record stays first.
QString TransactionId(const std::vector<records::TestRecord>& set) {
    return set.empty() ? QString() : DerivedId(QStringLiteral("set:") + set.front().id);
}

std::vector<Message> SetMessages(const std::vector<records::TestRecord>& set) {
    if (set.empty()) return {};
    const QString transaction = TransactionId(set);
    // The set's span is the earliest start and the latest end over all of its records, not just
    // the first record's.
    std::int64_t started = set.front().startMs, ended = set.front().endMs;
    QJsonArray units, tested;
    for (const records::TestRecord& r : set) {
        started = std::min(started, r.startMs);
        ended = std::max(ended, r.endMs);
        units.append(QJsonObject{{QStringLiteral("UnitIdentifier"), UnitIdentifier(r)},
                                 {QStringLiteral("PositionNumber"), PositionNumber(r)},
                                 {QStringLiteral("PositionName"), PositionName(r)}});
        tested.append(TestedUnit(r));
    }
    // The operator is taken from the first record only.
    const QString op = set.front().operatorName;
    // Each message id hashes the transaction plus the message name, so the three ids differ from
    // one another yet stay fixed for a given set.
    auto id = [&](const char* name) {
        return DerivedId(transaction + QLatin1Char(':') + QLatin1String(name));
    };
    // WorkStarted is stamped with the set's earliest start; the other two messages use its latest
    // end.
    Message started_{QLatin1String(kWorkStarted),
                     id(kWorkStarted),
                     started,
                     {{QStringLiteral("TransactionID"), transaction},
                      {QStringLiteral("Lane"), QJsonValue::Null},
                      {QStringLiteral("UnitCount"), int(set.size())},
                      {QStringLiteral("Units"), units}}};
    Message testedMessage{
        QLatin1String(kUnitsTested),
        id(kUnitsTested),
        ended,
        {{QStringLiteral("TransactionId"), transaction},  // this message's own casing
         {QStringLiteral("TestMethod"), QStringLiteral("Automated")},
         {QStringLiteral("Tester"),
          QJsonObject{{QStringLiteral("OperatorIdentifier"), TextOrNull(op)},
                      {QStringLiteral("ActorType"), QStringLiteral("Human")},
                      {QStringLiteral("LastName"), QJsonValue::Null},
                      {QStringLiteral("FirstName"), QJsonValue::Null},
                      {QStringLiteral("LoginName"), TextOrNull(op)}}},
         {QStringLiteral("SamplingInformation"),
          QJsonObject{{QStringLiteral("SamplingMethod"), QStringLiteral("NoSampling")},
                      {QStringLiteral("LotSize"), QJsonValue::Null},
                      {QStringLiteral("SampleSize"), QJsonValue::Null}}},
         {QStringLiteral("TestedUnits"), tested}}};
    Message completed{QLatin1String(kWorkCompleted),
                      id(kWorkCompleted),
                      ended,
                      {{QStringLiteral("TransactionID"), transaction},
                       {QStringLiteral("Result"), QStringLiteral("Completed")}}};
    return {started_, testedMessage, completed};
}

// Nothing here is derived: the id and time come from the caller, so each call with a new id is a
// new message.
Message EndpointConnected(const QString& handle, std::int64_t nowMs, const QString& uniqueId) {
    return {QLatin1String(kEndpointConnected),
            uniqueId,
            nowMs,
            {{QStringLiteral("CFXHandle"), handle},
             {QStringLiteral("RequestNetworkUri"), QJsonValue::Null},
             {QStringLiteral("RequestTargetAddress"), QJsonValue::Null}}};
}

// Every fault goes out with Severity Error and no fault gives an empty ActiveFaults array; the
// frequency is written as a span, so 60 seconds gives "00:01:00".
Message Heartbeat(const QString& handle, int everySeconds, const std::vector<Fault>& faults,
                  std::int64_t nowMs, const QString& uniqueId) {
    QJsonArray active;
    for (const Fault& f : faults)
        active.append(QJsonObject{{QStringLiteral("Cause"), f.cause},
                                  {QStringLiteral("Severity"), QStringLiteral("Error")},
                                  {QStringLiteral("FaultCode"), f.code},
                                  {QStringLiteral("FaultOccurrenceId"), f.occurrenceId},
                                  {QStringLiteral("Lane"), QJsonValue::Null},
                                  {QStringLiteral("Stage"), QJsonValue::Null},
                                  {QStringLiteral("Description"), f.description}});
    return {QLatin1String(kHeartbeat),
            uniqueId,
            nowMs,
            {{QStringLiteral("CFXHandle"), handle},
             {QStringLiteral("HeartbeatFrequency"), TimeSpanText(everySeconds)},
             {QStringLiteral("ActiveFaults"), active},
             {QStringLiteral("ActiveRecipes"), QJsonValue::Null}}};
}

}  // namespace cfx
