// Soak: parts recorded while the broker is killed and started again three times. Every part
// arrives in exactly one UnitsTested unit (a resend carries the same UniqueID), and while the
// broker is up no heartbeat gap exceeds the setting plus 1 s. STATION_CFX_SOAK_PARTS sets the
// size (1000 for the full soak); a few dozen by default.
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <cstdio>
#include <cstdlib>

#include "cfx/cfx_messages.h"
#include "delivery_fixture.h"

namespace cfxtest {
namespace {

int SoakParts() {
    if (const char* v = std::getenv("STATION_CFX_SOAK_PARTS"); v && std::atoi(v) > 0)
        return std::atoi(v);
#ifdef STATION_SANITIZED
    return 24;
#else
    return 40;
#endif
}

double WallSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

TEST_F(DeliveryTest, PartsRecordedWhileTheBrokerIsKilledThreeTimesArriveExactlyOnce) {
    const int parts = SoakParts(), perSet = 4, sets = (parts + perSet - 1) / perSet;
    // Accepting a little after taking a message, as a broker writing to its disk does: a kill
    // then falls between the two for some messages, which the station must send again.
    PeerProcess::Options po;
    po.acceptDelayMs = 40;
    PeerProcess peer(dir_.path(), po);
    QString error;
    ASSERT_TRUE(peer.Start(&error)) << error.toStdString();
    std::vector<std::pair<double, double>> up{{WallSeconds(), 0}};  // when the broker was up
    const double started = WallSeconds();
    StartPublisher(Options(peer.Url()));

    QMap<QString, QString> verdictOf;
    int written = 0, downFor = 0, kills = 0;
    for (int s = 0; s < sets; ++s) {
        if (kills < 3 && s == (kills + 1) * sets / 4) {
            peer.Kill();
            up.back().second = WallSeconds();
            ++kills;
            downFor = std::max(1, sets / 20);  // sets recorded while it is away
        }
        std::vector<QString> serials;
        std::vector<const char*> verdicts;
        for (int i = 0; i < perSet && written < parts; ++i, ++written) {
            serials.push_back(QStringLiteral("SN-%1").arg(written, 6, 10, QLatin1Char('0')));
            verdicts.push_back(written % 7 == 3 ? "FAIL" : "PASS");
            verdictOf[serials.back()] =
                written % 7 == 3 ? QStringLiteral("Failed") : QStringLiteral("Passed");
        }
        WriteSet(serials, verdicts);
        // Spread over a few seconds at least, so heartbeats fall between the kills.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(4000 / sets, 5, 150)));
        if (downFor > 0 && --downFor == 0) {
            ASSERT_TRUE(peer.Start(&error)) << error.toStdString();
            up.push_back({WallSeconds(), 0});
        }
    }
    ASSERT_EQ(kills, 3);

    // Everything accepted: every set converted and nothing waiting.
    auto unitsReceived = [&] {
        QSet<QString> serials;
        for (const Received& r : Named(peer.Messages(), cfx::kUnitsTested))
            for (const QJsonValue& u : r.envelope["MessageBody"]["TestedUnits"].toArray())
                serials.insert(u["UnitIdentifier"].toString());
        return serials.size();
    };
    ASSERT_TRUE(WaitFor([&] { return unitsReceived() == parts && Status().waiting == 0; }, 600))
        << unitsReceived() << " of " << parts << " units; " << Status().reason.toStdString();
    up.back().second = WallSeconds();
    const double elapsed = WallSeconds() - started;

    // Exactly the parts recorded, each with its verdict; a unit seen twice came in one message
    // sent twice (same UniqueID), never in two messages.
    QMap<QString, QSet<QString>> idsOf;
    int messages = 0, duplicates = 0;
    QSet<QString> seen;
    for (const Received& r : Named(peer.Messages(), cfx::kUnitsTested)) {
        ++messages;
        const QString id = r.envelope["UniqueID"].toString();
        if (seen.contains(id)) ++duplicates;
        seen.insert(id);
        for (const QJsonValue& u : r.envelope["MessageBody"]["TestedUnits"].toArray()) {
            const QString serial = u["UnitIdentifier"].toString();
            idsOf[serial].insert(id);
            EXPECT_EQ(u["OverallResult"].toString(), verdictOf.value(serial))
                << serial.toStdString();
        }
    }
    EXPECT_EQ(idsOf.size(), parts);
    for (auto it = idsOf.begin(); it != idsOf.end(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << " came in different messages";
    EXPECT_TRUE(QSet<QString>(verdictOf.keyBegin(), verdictOf.keyEnd()) ==
                QSet<QString>(idsOf.keyBegin(), idsOf.keyEnd()));

    // Heartbeats while the broker was up: consecutive ones of one broker run.
    const int every = Options(peer.Url()).config.heartbeatSeconds;
#ifdef STATION_SANITIZED
    const double slack = 3;  // instrumented code runs several times slower
#else
    const double slack = 1;
#endif
    std::vector<double> beats;
    for (const Received& r : Named(peer.Messages(), cfx::kHeartbeat)) beats.push_back(r.received);
    double worst = 0;
    for (const auto& [from, to] : up) {
        double previous = -1;
        for (double t : beats) {
            if (t < from || t > to) continue;
            if (previous >= 0) worst = std::max(worst, t - previous);
            previous = t;
        }
    }
    EXPECT_LE(worst, every + slack);
    std::printf(
        "[ soak ] %d parts in %d sets, broker killed %d times: %d UnitsTested received (%d resent "
        "with the "
        "same UniqueID), %zu heartbeats, longest gap %.2f s (setting %d s), %.1f s in all\n",
        parts, sets, kills, messages, duplicates, beats.size(), worst, every, elapsed);
}

}  // namespace
}  // namespace cfxtest
