#pragma once
// The station's IPC-CFX messages as JSON, built from stored records only (no I/O, no clock):
// the envelope, EndpointConnected, Heartbeat, and per recorded set WorkStarted, UnitsTested and
// WorkCompleted. Every identifier of a set's messages is derived from its records' ids, so a
// message built again is the same message with the same UniqueID.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "records/test_record.h"

namespace cfx {

// The CFX version whose message shapes are used.
inline constexpr const char* kCfxVersion = "1.7";

inline constexpr const char* kWorkStarted = "CFX.Production.WorkStarted";
inline constexpr const char* kUnitsTested = "CFX.Production.TestAndInspection.UnitsTested";
inline constexpr const char* kWorkCompleted = "CFX.Production.WorkCompleted";
inline constexpr const char* kEndpointConnected = "CFX.EndpointConnected";
inline constexpr const char* kHeartbeat = "CFX.Heartbeat";

// One message: its name, id, the moment of its event and its body.
struct Message {
    QString name;
    QString uniqueId;
    std::int64_t timeMs = 0;
    QJsonObject body;
};

// The envelope as compact UTF-8 JSON. Source is the station's CFX handle; an empty target is
// written as null (a published message has no target).
QByteArray EnvelopeJson(const Message& message, const QString& source,
                        const QString& target = QString());

// Records of one set: ended by the same act at the same moment at one station. `records` are
// in storage order; sets come back in the order of their first record.
std::vector<std::vector<records::TestRecord>> GroupSets(
    const std::vector<records::TestRecord>& records);

// WorkStarted, UnitsTested and WorkCompleted of one set (not empty), in that order.
std::vector<Message> SetMessages(const std::vector<records::TestRecord>& set);
// The transaction id of a set: derived from its first record's id.
QString TransactionId(const std::vector<records::TestRecord>& set);

// A fault active on the station, repeated in every heartbeat while it lasts.
struct Fault {
    QString code;          // "HEAD_LOST", "RECORDS_NOT_STORED"
    QString cause;         // a CFX FaultCause: "ElectricalFailure", "SoftwareFailure"
    QString description;   // the station's own words
    QString occurrenceId;  // one id per occurrence, kept while it lasts
    bool operator==(const Fault&) const = default;
};

Message EndpointConnected(const QString& handle, std::int64_t nowMs, const QString& uniqueId);
Message Heartbeat(const QString& handle, int everySeconds, const std::vector<Fault>& faults,
                  std::int64_t nowMs, const QString& uniqueId);

// "hh:mm:ss" as CFX writes a time span.
QString TimeSpanText(int seconds);
// ISO 8601 in UTC with milliseconds and the offset written out ("...T10:00:00.000+00:00").
QString TimeText(std::int64_t ms);

}  // namespace cfx
