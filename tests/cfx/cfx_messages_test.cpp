// The messages built from records: CFX field names and casing, values from the records, ids
// that stay the same when a message is built again, and text JSON must escape.
#include "cfx/cfx_messages.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "records/records_fixture.h"

namespace {

// An invalid document yields an empty object, so a bad build shows up as missing fields, not a
// crash.
QJsonObject Parse(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

std::vector<records::TestRecord> MakeSet(std::int64_t end) {
    // Three records share one end time: positions (0,0), (1,0) and (0,1) with verdicts PASS, FAIL
    // and LOAD, and only the first two get serials.
    std::vector<records::TestRecord> set;
    set.push_back(recordstest::MakeRecord(0, 0, "PASS", end));
    set.push_back(recordstest::MakeRecord(1, 0, "FAIL", end));
    set.push_back(recordstest::MakeRecord(0, 1, "LOAD", end));
    set[0].serial = QStringLiteral("SN-000001");
    set[1].serial = QStringLiteral("SN-000002");
    // The worst readings of a failing part: above, below, and the similarity under its threshold.
    set[1].reasons = {{7, "HIGH", 2600, 1705}, {3, "LOW", 120, 400}, {-1, "SIMILARITY", 91.2, 95}};
    // The reasons list three items in order, so the measurement and symptom arrays below are
    // expected in the same order.
    return set;
}

TEST(CfxMessages, UnitsTestedCarriesEveryPartWithItsVerdictFailingChannelsAndReasons) {
    // The end time in milliseconds becomes the envelope's UTC TimeStamp checked below.
    const auto set = MakeSet(1765620000000);
    const auto messages = cfx::SetMessages(set);
    // A set always yields the start, tested and completed messages in that order.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].name, cfx::kWorkStarted);
    EXPECT_EQ(messages[1].name, cfx::kUnitsTested);
    EXPECT_EQ(messages[2].name, cfx::kWorkCompleted);
    const QJsonObject envelope =
        Parse(cfx::EnvelopeJson(messages[1], "plant.line3.touchtest.st07"));
    EXPECT_EQ(envelope.value("TimeStamp").toString(), "2025-12-13T10:00:00.000+00:00");
    EXPECT_TRUE(envelope.value("Target").isNull());
    const QJsonObject body = envelope.value("MessageBody").toObject();
    EXPECT_EQ(body.value("TestMethod").toString(), "Automated");
    EXPECT_EQ(body.value("Tester").toObject().value("OperatorIdentifier").toString(), "op");
    const QJsonArray units = body.value("TestedUnits").toArray();
    ASSERT_EQ(units.size(), 3);

    struct Expected {
        const char* identifier;  // a part without a serial is named by its record id
        int position;
        const char* result;
        int measurements;
    };
    const Expected expected[] = {
        {"SN-000001", 1, "Passed", 0}, {"SN-000002", 2, "Failed", 3}, {nullptr, 5, "Aborted", 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject unit = units[i].toObject();
        EXPECT_EQ(unit.value("UnitIdentifier").toString(),
                  expected[i].identifier ? QString::fromLatin1(expected[i].identifier)
                                         : set[std::size_t(i)].id);
        EXPECT_EQ(unit.value("UnitPositionNumber").toInt(), expected[i].position);
        EXPECT_EQ(unit.value("OverallResult").toString(), expected[i].result);
        const QJsonObject test = unit.value("Tests").toArray()[0].toObject();
        EXPECT_EQ(test.value("Result").toString(), expected[i].result);
        // A passing or aborted part carries no measurements or symptoms; the failing part has one
        // of each per reason.
        EXPECT_EQ(test.value("Measurements").toArray().size(), expected[i].measurements);
        EXPECT_EQ(test.value("SymptomsFound").toArray().size(), expected[i].measurements);
    }

    // Each reason: its reading, its limit on the side it broke (unit-less), and a symptom.
    struct Limit {
        const char* name;
        double value;
        QJsonValue minimum, maximum;
        const char* symptom;
    };
    // A HIGH reason fills only the maximum and a LOW or similarity reason only the minimum.
    // Channel 7 is named CH7, and channel -1 is named SIMILARITY.
    const Limit limits[] = {{"CH7", 2600, QJsonValue::Null, 1705, "CH7 HIGH 2600>1705"},
                            {"CH3", 120, 400, QJsonValue::Null, "CH3 LOW 120<400"},
                            {"SIMILARITY", 91.2, 95, QJsonValue::Null, "SIMILARITY 91.2<95"}};
    const QJsonObject failing = units[1].toObject().value("Tests").toArray()[0].toObject();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(limits[k].name);
        const QJsonObject m = failing.value("Measurements").toArray()[k].toObject();
        // Each measurement carries this fixed type tag.
        EXPECT_EQ(m.value("$type").toString(), "CFX.Structures.NumericMeasurement, CFX");
        EXPECT_EQ(m.value("MeasurementName").toString(), limits[k].name);
        EXPECT_EQ(m.value("Result").toString(), "Failed");
        const QJsonObject value = m.value("MeasuredValue").toObject();
        EXPECT_DOUBLE_EQ(value.value("Value").toDouble(), limits[k].value);
        EXPECT_EQ(value.value("MinimumAcceptableValue"), limits[k].minimum);
        EXPECT_EQ(value.value("MaximumAcceptableValue"), limits[k].maximum);
        EXPECT_TRUE(value.value("ValueUnits").isNull());
        EXPECT_EQ(
            failing.value("SymptomsFound").toArray()[k].toObject().value("Description").toString(),
            limits[k].symptom);
    }
}

TEST(CfxMessages, BuiltAgainFromTheSameRecordsTheMessagesAreTheSameAndOtherSetsDiffer) {
    const auto set = MakeSet(1765620000000);
    // Building twice must give identical envelope bytes, ids included.
    const auto once = cfx::SetMessages(set), again = cfx::SetMessages(set);
    ASSERT_EQ(once.size(), again.size());
    for (std::size_t i = 0; i < once.size(); ++i)
        EXPECT_EQ(cfx::EnvelopeJson(once[i], "h"), cfx::EnvelopeJson(again[i], "h"));
    const auto other = cfx::SetMessages(MakeSet(1765620000000));
    // A fresh set with the same end time still gets different ids, so ids are not drawn from end
    // time, positions and verdicts alone.
    EXPECT_NE(once[1].uniqueId, other[1].uniqueId);
    EXPECT_NE(once[0].uniqueId, once[1].uniqueId);
    // One transaction ties the three together, under each message's own casing of its name.
    const QString transaction = cfx::TransactionId(set);
    // UnitsTested spells the field TransactionId, while the other two spell it TransactionID.
    EXPECT_EQ(once[0].body.value("TransactionID").toString(), transaction);
    EXPECT_EQ(once[1].body.value("TransactionId").toString(), transaction);
    EXPECT_EQ(once[2].body.value("TransactionID").toString(), transaction);
}

TEST(CfxMessages, TextJsonMustEscapeComesBackExactly) {
    auto set = MakeSet(1765620000000);
    const QString awkward =
        QString::fromUtf8("SN-\"quote\"\\back\\slash\t\n\x01 \u4e2d\u6587 \U0001F600");
    set[0].serial = awkward;
    set[0].operatorName = QStringLiteral("o\"p\\");
    const QByteArray json = cfx::EnvelopeJson(cfx::SetMessages(set)[1], QStringLiteral("h\"andle"));
    QJsonParseError error;
    const QJsonObject envelope = QJsonDocument::fromJson(json, &error).object();
    // On a parse failure the raw JSON is printed for inspection.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(envelope.value("Source").toString(), "h\"andle");
    const QJsonObject body = envelope.value("MessageBody").toObject();
    EXPECT_EQ(body.value("TestedUnits").toArray()[0].toObject().value("UnitIdentifier").toString(),
              awkward);
    EXPECT_EQ(body.value("Tester").toObject().value("LoginName").toString(), "o\"p\\");
}

TEST(CfxMessages, RecordsEndedByOneActAtOneMomentFormOneSet) {
    // a and b share an end time and an end act, so they form one set. c has another end time, and
    // d, ended by a scan, stands alone.
    auto a = recordstest::MakeRecord(0, 0, "PASS", 1000),
         b = recordstest::MakeRecord(1, 0, "PASS", 1000),
         c = recordstest::MakeRecord(0, 0, "PASS", 2000),
         d = recordstest::MakeRecord(1, 1, "PASS", 1000);
    d.endedBy = records::PartEnd::Scan;  // a serial ended it alone
    // This record differs only in its fifth argument, and it still lands in a set of its own.
    const auto other = recordstest::MakeRecord(0, 1, "PASS", 1000, QStringLiteral("ST-2"));
    const auto sets = cfx::GroupSets({a, b, c, d, other});
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].size(), 2u);
    EXPECT_EQ(sets[0][1].id, b.id);
    EXPECT_EQ(sets[1].front().id, c.id);
    EXPECT_EQ(sets[2].front().id, d.id);
    EXPECT_EQ(sets[3].front().id, other.id);
}

TEST(CfxMessages, HeartbeatAndEndpointConnected) {
    const std::vector<cfx::Fault> faults = {{"HEAD_LOST", "ElectricalFailure", "USB Disconnected",
                                             "0b5c5a43-5d5e-4a1a-9d3c-0b7e5f3c2a10"}};
    // A 60-second frequency is written as the time span 00:01:00.
    const QJsonObject hb = cfx::Heartbeat("st07", 60, faults, 0, "id").body;
    EXPECT_EQ(hb.value("CFXHandle").toString(), "st07");
    EXPECT_EQ(hb.value("HeartbeatFrequency").toString(), "00:01:00");
    const QJsonObject fault = hb.value("ActiveFaults").toArray()[0].toObject();
    EXPECT_EQ(fault.value("FaultCode").toString(), "HEAD_LOST");
    EXPECT_EQ(fault.value("Cause").toString(), "ElectricalFailure");
    EXPECT_EQ(fault.value("FaultOccurrenceId").toString(), faults[0].occurrenceId);
    // No fault is positive knowledge of none: an empty list, not null.
    EXPECT_TRUE(cfx::Heartbeat("st07", 60, {}, 0, "id").body.value("ActiveFaults").isArray());
    EXPECT_EQ(cfx::EndpointConnected("st07", 0, "id").body.value("CFXHandle").toString(), "st07");
    // Spans are written as hours, minutes and seconds; for example, 3725 s is 1 h, 2 min and 5 s,
    // giving 01:02:05.
    for (auto [seconds, text] : {std::pair{1, "00:00:01"}, {300, "00:05:00"}, {3725, "01:02:05"}})
        EXPECT_EQ(cfx::TimeSpanText(seconds), text);
}

}  // namespace
