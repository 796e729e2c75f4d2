// The route check over real HTTP against the fake MES: each serial's script decides what the
// position shows, whether its verdict is held, and what its record says, under both policies.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "fake_mes.h"
#include "mes/check_in_gate.h"
#include "mes/mes_client.h"

namespace {

using engine::PositionHold;
using mes::CellState;

// Time-outs: generous for answers that come (a loaded or sanitized host is slow), short only
// where the fake MES answers far later than it (SLOW).
mes::MesSettings SettingsFor(const mestest::FakeMes& fake, mes::WhenAway policy, int timeoutMs = 10000) {
    mes::MesSettings s;
    s.url = QUrl(fake.Url());
    s.timeoutMs = timeoutMs;
    s.whenAway = policy;
    s.operation = "touch-test";
    return s;
}

struct Outcome {
    CellState state;
    PositionHold hold;
    QString message;
    records::TestRecord record;  // a PASS record of the part, as the gate marks it
};

// Binds `serial` at R0C0, asks once over HTTP and takes what came back.
Outcome AskOnce(mes::CheckInGate& gate, mes::MesClient& client, const QString& serial) {
    const mes::CheckInGate::Question q = gate.Bind(0, 0, serial, 0);
    mes::CheckIn c{"LINE-7", "touch-test", "TP64", serial, 1, "R0C0", 1};
    const mes::MesClient::Reply reply = client.PostAndWait("checkin", mes::EncodeCheckIn(c));
    gate.Take(q.ticket, serial, reply.failure, reply.body, 1000);
    records::TestRecord r;
    r.serial = serial;
    r.verdict = "PASS";
    gate.Stamp(r);
    return {gate.At(0, 0).state, gate.Hold(0, 0), gate.At(0, 0).message, r};
}

TEST(CheckIn, EachScriptDecidesTheCellTheHoldAndTheRecord) {
    mestest::FakeMes fake;
    ASSERT_TRUE(fake.Start());
    struct Case {
        const char* serial;
        CellState blockState;  // with whenAway=block (mark differs only where the MES is away)
        const char* record;    // the record's mark (block, and mark where answered)
        const char* verdict;
        const char* message;   // on the cell
    };
    const std::vector<Case> cases = {
        {"OK-1", CellState::Confirmed, "checked in", "PASS", ""},
        {"HOLD-1", CellState::Rejected, "refused by MES: Rejected_Hold: on hold: ECO 4711 待复检", "FAIL", "on hold: ECO 4711 待复检"},
        {"PASS-1", CellState::Rejected, "refused by MES: Rejected_Pass: already passed at ST-3", "FAIL", "already passed"},
        {"ERR-1", CellState::AwayBlocked, "not checked in", "PASS", "the MES answered Error: route table locked"},
        {"SLOW-1", CellState::AwayBlocked, "not checked in", "PASS", "no answer within 300 ms"},
        {"DROP-1", CellState::AwayBlocked, "not checked in", "PASS", "closed"},
        {"E500-1", CellState::AwayBlocked, "not checked in", "PASS", "HTTP 500"},
        {"BAD-1", CellState::AwayBlocked, "not checked in", "PASS", "malformed answer: malformed JSON"},
        {"HUGE-1", CellState::AwayBlocked, "not checked in", "PASS", "answer larger than 1048576 bytes"},
        {"NOPE-1", CellState::AwayBlocked, "not checked in", "PASS", "HTTP 404"},
    };
    for (mes::WhenAway policy : {mes::WhenAway::Block, mes::WhenAway::Mark}) {
        mes::MesClient client(SettingsFor(fake, policy));
        mes::MesClient impatient(SettingsFor(fake, policy, 300));
        for (const Case& c : cases) {
            mes::CheckInGate gate({policy});
            QElapsedTimer t;
            t.start();
            const Outcome o = AskOnce(gate, QString(c.serial).startsWith("SLOW") ? impatient : client, c.serial);
            const bool away = c.blockState == CellState::AwayBlocked;
            const CellState expected = away && policy == mes::WhenAway::Mark ? CellState::AwayMarked : c.blockState;
            EXPECT_EQ(o.state, expected) << c.serial;
            const PositionHold hold = expected == CellState::Rejected      ? PositionHold::Fail
                                      : expected == CellState::AwayBlocked ? PositionHold::Wait
                                                                           : PositionHold::None;
            EXPECT_EQ(o.hold, hold) << c.serial;
            EXPECT_EQ(o.record.mes, c.record) << c.serial;
            EXPECT_EQ(o.record.verdict, c.verdict) << c.serial;
            EXPECT_TRUE(o.message.contains(QString::fromUtf8(c.message))) << c.serial << ": " << o.message.toStdString();
            EXPECT_LT(t.elapsed(), 10000 + 2000) << c.serial << ": every question ends within its time-out";
            EXPECT_EQ(gate.AwayReason().isEmpty(), !away) << c.serial;
        }
    }
    EXPECT_TRUE(fake.LastAuthorization().isEmpty());
}

TEST(CheckIn, BlockAsksAgainWithBackOffUntilTheMesAnswersAndStaleAnswersChangeNothing) {
    mestest::FakeMes fake;
    ASSERT_TRUE(fake.Start());
    mes::MesSettings settings = SettingsFor(fake, mes::WhenAway::Block);
    settings.token = "s3cret";
    mes::MesClient client(settings);
    mes::CheckInGate gate({mes::WhenAway::Block, std::chrono::milliseconds(100), std::chrono::milliseconds(400)});
    fake.SetScript("SN-7", "E500");
    const mes::CheckInGate::Question first = gate.Bind(1, 0, "SN-7", 0);
    mes::MesClient::Reply reply = client.PostAndWait("checkin", mes::EncodeCheckIn({"L", "op", "T", "SN-7", 2, "R0C1", 1}));
    ASSERT_TRUE(gate.Take(first.ticket, "SN-7", reply.failure, reply.body, 0));
    EXPECT_EQ(fake.LastAuthorization(), "Bearer s3cret");
    // Back-off: 100, 200, 400, 400 ms after each failure.
    std::vector<std::int64_t> dues;
    std::int64_t now = 0;
    for (int i = 0; i < 4; ++i) {
        dues.push_back(gate.NextDueMs() - now);
        EXPECT_TRUE(gate.Due(gate.NextDueMs() - 1).empty());
        now = gate.NextDueMs();
        const std::vector<mes::CheckInGate::Question> again = gate.Due(now);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(gate.Hold(1, 0), PositionHold::Wait);
        if (i == 3) {
            fake.SetScript("SN-7", "HOLD");
            // The answer to the old question comes late: it changes nothing.
            EXPECT_FALSE(gate.Answered(first.ticket, {mes::Result::Confirmed, "", 0}, now));
        }
        reply = client.PostAndWait("checkin", mes::EncodeCheckIn({"L", "op", "T", "SN-7", 2, "R0C1", 1}));
        ASSERT_TRUE(gate.Take(again[0].ticket, "SN-7", reply.failure, reply.body, now));
    }
    EXPECT_EQ(dues, (std::vector<std::int64_t>{100, 200, 400, 400}));
    EXPECT_EQ(gate.At(1, 0).state, CellState::Rejected);
    EXPECT_EQ(gate.Hold(1, 0), PositionHold::Fail);
    EXPECT_EQ(gate.NextDueMs(), 0);
    // A serial replaced at the position frees it; its answer is then void.
    const mes::CheckInGate::Question next = gate.Bind(1, 0, "SN-8", now);
    gate.Reconcile([](int, int) { return QString(); });
    EXPECT_EQ(gate.Hold(1, 0), PositionHold::None);
    EXPECT_FALSE(gate.Answered(next.ticket, {mes::Result::RejectedHold, "", 0}, now));
}

}  // namespace
