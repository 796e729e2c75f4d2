// Delivery to a real AMQP 1.0 peer: what arrives is checked against the records and against
// the CFX field names; a broker away, a refused login, a missing target and a rejected message
// are each met with a clear status and nothing lost.
#include <QJsonArray>
#include <QSet>

#include "cfx/cfx_messages.h"
#include "delivery_fixture.h"

namespace cfxtest {
namespace {

QStringList Keys(const QJsonObject& o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

TEST_F(DeliveryTest,
       EverySetArrivesAsWorkStartedUnitsTestedWorkCompletedWithItsSerialsAndVerdicts) {
    PeerProcess peer(dir_.path(), {});
    QString error;
    ASSERT_TRUE(peer.Start(&error)) << error.toStdString();
    publisher_ = std::make_unique<cfx::Publisher>(Options(peer.Url()));
    publisher_->SetFaults({{"HEAD_LOST", "ElectricalFailure", "test head disconnected", "f-1"}});
    publisher_->Start();
    std::vector<std::vector<records::TestRecord>> sets;
    sets.push_back(WriteSet({"SN-000001", "SN-000002", "SN-000003", "SN-000004"},
                            {"PASS", "FAIL", "PASS", "LOAD"}));
    sets.push_back(WriteSet({"SN-000005", "SN-000006"}, {"FAIL"}));
    ASSERT_TRUE(WaitFor([&] { return Status().sent == 6 && Status().waiting == 0; }))
        << Status().reason.toStdString();
    ASSERT_TRUE(WaitFor([&] { return !Named(peer.Messages(), cfx::kHeartbeat).empty(); }));

    const std::vector<Received> all = peer.Messages();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().envelope.value("MessageName").toString(),
              QLatin1String(cfx::kEndpointConnected));
    for (const Received& r : all) {
        EXPECT_EQ(Keys(r.envelope),
                  (QStringList{"MessageBody", "MessageName", "RequestID", "Source", "Target",
                               "TimeStamp", "UniqueID", "Version"}));
        EXPECT_EQ(r.envelope.value("Source").toString(), QLatin1String(kHandle));
        EXPECT_EQ(r.envelope.value("Version").toString(), QLatin1String(cfx::kCfxVersion));
        EXPECT_EQ(r.id, r.envelope.value("UniqueID").toString());  // the broker's message id too
        EXPECT_TRUE(r.contentType.startsWith("application/json"));
    }
    const auto heartbeat =
        Named(all, cfx::kHeartbeat).front().envelope.value("MessageBody").toObject();
    EXPECT_EQ(heartbeat.value("CFXHandle").toString(), QLatin1String(kHandle));
    EXPECT_EQ(heartbeat.value("HeartbeatFrequency").toString(), "00:00:01");
    // The station's faults as they were handed over, repeated while they last.
    const QJsonObject fault = heartbeat.value("ActiveFaults").toArray()[0].toObject();
    EXPECT_EQ(fault.value("FaultCode").toString(), "HEAD_LOST");
    EXPECT_EQ(fault.value("FaultOccurrenceId").toString(), "f-1");

    const auto started = Named(all, cfx::kWorkStarted), tested = Named(all, cfx::kUnitsTested),
               completed = Named(all, cfx::kWorkCompleted);
    ASSERT_EQ(started.size(), 2u);
    ASSERT_EQ(tested.size(), 2u);  // one per recorded set
    ASSERT_EQ(completed.size(), 2u);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const QJsonObject begin = started[s].envelope.value("MessageBody").toObject();
        const QJsonObject body = tested[s].envelope.value("MessageBody").toObject();
        const QJsonObject end = completed[s].envelope.value("MessageBody").toObject();
        const QString transaction = begin.value("TransactionID").toString();
        EXPECT_EQ(body.value("TransactionId").toString(), transaction);
        EXPECT_EQ(end.value("TransactionID").toString(), transaction);
        EXPECT_EQ(end.value("Result").toString(), "Completed");
        EXPECT_EQ(begin.value("UnitCount").toInt(), int(sets[s].size()));
        const QJsonArray units = body.value("TestedUnits").toArray();
        ASSERT_EQ(units.size(), qsizetype(sets[s].size()));
        for (std::size_t i = 0; i < sets[s].size(); ++i) {
            const records::TestRecord& r = sets[s][i];
            const QJsonObject unit = units[qsizetype(i)].toObject();
            SCOPED_TRACE(r.serial.toStdString());
            EXPECT_EQ(Keys(unit), (QStringList{"OverallResult", "Tests", "UnitIdentifier",
                                               "UnitPositionNumber"}));
            EXPECT_EQ(unit.value("UnitIdentifier").toString(), r.serial);
            EXPECT_EQ(unit.value("UnitPositionNumber").toInt(), r.unit + 1);
            const QString verdict = r.verdict == "PASS"   ? "Passed"
                                    : r.verdict == "FAIL" ? "Failed"
                                                          : "Aborted";
            EXPECT_EQ(unit.value("OverallResult").toString(), verdict);
            const QJsonArray measurements =
                unit.value("Tests").toArray()[0].toObject().value("Measurements").toArray();
            EXPECT_EQ(measurements.size(), qsizetype(r.reasons.size()));
        }
    }
    // Accepted means marked so in the file: nothing waits, nothing is sent twice on a restart.
    publisher_.reset();
    const std::size_t before = Named(peer.Messages(), cfx::kUnitsTested).size();
    StartPublisher(Options(peer.Url()));
    ASSERT_TRUE(WaitFor([&] { return Status().state == cfx::Publisher::State::Ok; }));
    EXPECT_EQ(Named(peer.Messages(), cfx::kUnitsTested).size(), before);
}

// A broker away, a login refused, a target missing: the status says why, the messages wait in
// the file and go out, unchanged, once the cause is gone.
TEST_F(DeliveryTest, AnUnusableBrokerLeavesTheMessagesWaitingWithTheReason) {
    struct Case {
        const char* what;
        bool peerUp;
        bool refuseLogin;
        const char* address;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"unreachable broker", false, false, "cfx", "127.0.0.1"},
        {"refused login", true, true, "cfx", "auth"},
        {"missing target", true, false, "no-such-node", "not-found"},
    };
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        PeerProcess::Options po;
        po.refuseLogin = c.refuseLogin;
        PeerProcess peer(folder.path(), po);
        QString error;
        if (c.peerUp) {
            ASSERT_TRUE(peer.Start(&error)) << error.toStdString();
        }
        cfx::Publisher::Options o = Options(peer.Url(), QLatin1String(c.address));
        if (c.refuseLogin) {  // the password given both ways, and never shown
            o.config.user = QStringLiteral("station");
            o.config.password = QStringLiteral("secret");
            o.config.broker = QStringLiteral("amqp://station:secret@127.0.0.1:%1").arg(peer.Port());
        }
        StartPublisher(o);
        WriteSet({QStringLiteral("SN-B%1").arg(++written)}, {"PASS"});
        ASSERT_TRUE(WaitFor([&] {
            const auto s = Status();
            return s.state == cfx::Publisher::State::Away && s.waiting == 3;
        })) << Status().reason.toStdString();
        const QString reason = Status().reason;
        EXPECT_TRUE(reason.contains(QLatin1String(c.reasonHas), Qt::CaseInsensitive))
            << reason.toStdString();
        EXPECT_FALSE(reason.contains(QLatin1String("secret")));
        EXPECT_TRUE(Named(peer.Messages(), cfx::kUnitsTested).empty());
        publisher_.reset();
        // The cause gone: what waited arrives.
        PeerProcess good(folder.path(), {});
        ASSERT_TRUE(good.Start(&error)) << error.toStdString();
        StartPublisher(Options(good.Url()));
        ASSERT_TRUE(WaitFor([&] { return Status().state == cfx::Publisher::State::Ok; }))
            << Status().reason.toStdString();
        EXPECT_EQ(Named(good.Messages(), cfx::kUnitsTested).size(),
                  1u);  // earlier cases' sets went before
        publisher_.reset();
    }
}

// A message the broker rejects is set aside with the broker's reason and holds nothing back;
// characters JSON must escape arrive exactly.
TEST_F(DeliveryTest, ARejectedMessageIsSetAsideAndTheRestGoOn) {
    PeerProcess::Options po;
    po.rejectText = QStringLiteral("REFUSE-ME");
    PeerProcess peer(dir_.path(), po);
    QString error;
    ASSERT_TRUE(peer.Start(&error)) << error.toStdString();
    StartPublisher(Options(peer.Url()));
    const QString awkward = QString::fromUtf8("SN-\"q\"\\b/\t\u4e2d\u6587\u00e9");
    WriteSet({QStringLiteral("SN-REFUSE-ME")}, {"FAIL"});
    WriteSet({awkward, QStringLiteral("SN-7")}, {"PASS"});
    ASSERT_TRUE(WaitFor([&] {
        return Status().waiting == 0 && Status().setAside == 2 && Status().sent == 4;
    })) << Status().reason.toStdString()
        << " waiting " << Status().waiting << " aside " << Status().setAside;

    const auto tested = Named(peer.Messages(), cfx::kUnitsTested);
    ASSERT_EQ(tested.size(), 1u);
    const QJsonArray units =
        tested.front().envelope.value("MessageBody").toObject().value("TestedUnits").toArray();
    EXPECT_EQ(units[0].toObject().value("UnitIdentifier").toString(), awkward);
    // WorkCompleted of the refused set names no serial and went through.
    EXPECT_EQ(Named(peer.Messages(), cfx::kWorkCompleted).size(), 2u);

    cfx::Outbox outbox(path_, QLatin1String(kHandle));
    const QStringList aside = outbox.SetAsideList(&error);
    ASSERT_EQ(aside.size(), 2);
    for (const QString& line : aside)
        EXPECT_TRUE(line.contains("message refused: it holds REFUSE-ME")) << line.toStdString();
    EXPECT_EQ(Status().state, cfx::Publisher::State::Ok);
}

// Sent from the file: a station stopped while the broker was away sends on its next start, with
// the UniqueIDs the records give (the ones a receiver deduplicates by).
TEST_F(DeliveryTest, WhatWaitedWhenTheStationStoppedGoesOutOnTheNextStartWithTheSameIds) {
    PeerProcess peer(dir_.path(), {});
    StartPublisher(Options(peer.Url()));
    const auto set = WriteSet({QStringLiteral("SN-K1"), QStringLiteral("SN-K2")}, {"PASS", "FAIL"});
    ASSERT_TRUE(WaitFor([&] { return Status().waiting == 3; }));
    publisher_.reset();  // the station goes

    QString error;
    ASSERT_TRUE(peer.Start(&error)) << error.toStdString();
    StartPublisher(Options(peer.Url()));
    ASSERT_TRUE(
        WaitFor([&] { return Status().state == cfx::Publisher::State::Ok && Status().sent == 3; }));
    QSet<QString> ids;
    for (const cfx::Message& m : cfx::SetMessages(set)) ids.insert(m.uniqueId);
    QSet<QString> received;
    for (const Received& r : peer.Messages())
        if (!r.envelope.value("MessageName").toString().startsWith("CFX.Heartbeat") &&
            r.envelope.value("MessageName").toString() != QLatin1String(cfx::kEndpointConnected))
            received.insert(r.envelope.value("UniqueID").toString());
    EXPECT_EQ(received, ids);
}

}  // namespace
}  // namespace cfxtest
