// The JSON port on a station window over the simulated head: bad input from a client, the
// token, the client limit, a client that stops reading, and one handler's cycle end to end.
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <set>
#include <QSqlQuery>

#include "app/control_texts.h"
#include "control_fixture.h"
#include "records/local_database.h"
#include "records/record_sql.h"

namespace controltest {
namespace {

using ControlPort = ControlFixture;

// Each bad line must get ok false, the exact error code and a message containing the given
// fragment. A status request after every case then proves the connection survived; only the
// over-long line at the end closes it.
TEST_F(ControlPort, BadInputGetsAnErrorNamingItAndTheConnectionStays) {
    ASSERT_TRUE(OpenMeasuring());
    LineClient client;
    ASSERT_TRUE(client.Connect(port));
    // line is sent as is with a newline added; error is the exact code expected; messageHas is
    // only a fragment, so the check holds whatever localized wording surrounds it.
    struct Case {
        QByteArray line;
        const char* error;
        const char* messageHas;
    };
    // Messages come in the station's language (Chinese here); each names what was wrong.
    const Case cases[] = {
        {"{\"request\":\"status\"", "malformed", "JSON"},
        {"hello there", "malformed", "JSON"},
        {"{\"request\":\"teleport\",\"id\":5}", "unknown-request", "teleport"},
        {"{\"request\":\"serial\",\"row\":2,\"col\":0,\"serial\":\"SN-1\"}", "outside-grid", "2 x 2"},
        {"{\"request\":\"serial\",\"row\":0,\"col\":9,\"serial\":\"SN-1\"}", "outside-grid", "R0C9"},
        {"{\"request\":\"serial\",\"row\":0,\"col\":0,\"serial\":\"SN\\u00071\"}", "refused", "控制字符"},
        {"{\"request\":\"end\",\"timeoutMs\":\"soon\"}", "bad-argument", "timeoutMs"},
    };
    // SCOPED_TRACE tags any failure below with the raw line that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        client.SendRaw(c.line + "\n");
        // Answer pumps the event loop and gives nullopt if no non-event line arrives within its
        // default 15 s, so the ASSERT stops this case rather than dereferencing an empty optional.
        const auto answer = client.Answer();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->value("ok").toBool());
        EXPECT_EQ(answer->value("error").toString().toStdString(), c.error);
        EXPECT_TRUE(answer->value("message").toString().contains(c.messageHas))
            << answer->value("message").toString().toStdString();
        // The connection stays and answers.
        EXPECT_TRUE(client.Ask(Req("status", {{"id", 1}})).value("ok").toBool());
    }
    // A line over 64 KB: refused, then the connection is closed.
    client.SendRaw(QByteArray(64 * 1024 + 10, 'x'));
    // ClosedByPeer keeps calling Take while it waits, so the refusal written just before the close
    // still lands in answers and can be checked afterwards.
    ASSERT_TRUE(client.ClosedByPeer());
    ASSERT_FALSE(client.answers.empty());
    EXPECT_EQ(client.answers.back().value("error").toString(), "line-too-long");
    // The hub's count drops only once the station has handled the close, so it is awaited rather
    // than read at once.
    EXPECT_TRUE(Pump([&] { return window->Control().Hub()->Clients() == 0; }));
}

TEST_F(ControlPort, ANinthClientIsRefusedWithItsReasonAndTheStatusBarCountsClients) {
    Open();
    std::vector<std::unique_ptr<LineClient>> clients;
    // Eight connections fill the limit; each Connect pumps until the TCP connect completes.
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        ASSERT_TRUE(clients.back()->Connect(port));
    }
    // A completed connect does not mean the hub has counted the client yet, so the count of 8 is
    // awaited separately.
    ASSERT_TRUE(Pump([&] { return window->Control().Hub()->Clients() == 8; }));
    // The expected label comes from the same text table in the window's configured language, so
    // the comparison holds in either language.
    const bool english = window->Link().Config().English();
    EXPECT_EQ(window->Control().Label()->text(), app::control_texts::kClients(english).arg(8));
    LineClient ninth;
    // Connect reports true even when the station closes at once, so the ninth connects and is then
    // closed after exactly one answer, the refusal.
    ASSERT_TRUE(ninth.Connect(port));
    ASSERT_TRUE(ninth.ClosedByPeer());
    ASSERT_EQ(ninth.answers.size(), 1u);
    EXPECT_EQ(ninth.answers[0].value("error").toString(), "too-many-clients");
    EXPECT_TRUE(ninth.answers[0].value("message").toString().contains("8"));
    // The eight still work; one leaving makes room.
    EXPECT_TRUE(clients[7]->Ask(Req("status")).value("ok").toBool());
    // Dropping one of the eight must lower the count to 7, update the label and leave room for a
    // new client.
    clients[0]->socket.disconnectFromHost();
    ASSERT_TRUE(Pump([&] { return window->Control().Hub()->Clients() == 7; }));
    EXPECT_EQ(window->Control().Label()->text(), app::control_texts::kClients(english).arg(7));
    LineClient again;
    ASSERT_TRUE(again.Connect(port));
    EXPECT_TRUE(again.Ask(Req("status")).value("ok").toBool());
}

TEST_F(ControlPort, APortOpenToOtherComputersWantsItsTokenInAHelloFirst) {
    Setting("control/listen", QStringLiteral("0.0.0.0:%1").arg(port));
    qputenv("STATION_CONTROL_TOKEN", "line-3-secret");
    Open();
    // The variable is removed right after Open, so this test passes only if the token is taken
    // while the window opens.
    qunsetenv("STATION_CONTROL_TOKEN");
    LineClient client;
    ASSERT_TRUE(client.Connect(port));
    // Before a hello any request is refused with hello-first, but the connection stays: the hello
    // on the same socket is still answered.
    EXPECT_EQ(client.Ask(Req("status")).value("error").toString(), "hello-first");
    EXPECT_EQ(client.Ask(Req("hello", {{"token", "line-3-secret"}})).value("ok").toBool(), true);
    EXPECT_TRUE(client.Ask(Req("status")).value("ok").toBool());

    LineClient intruder;
    ASSERT_TRUE(intruder.Connect(port));
    // A wrong token gives bad-token, the message must not echo the configured token, and the
    // station then closes the connection.
    const QJsonObject refused = intruder.Ask(Req("hello", {{"token", "guess"}}));
    EXPECT_EQ(refused.value("error").toString(), "bad-token");
    EXPECT_FALSE(refused.value("message").toString().contains("line-3-secret"));
    EXPECT_TRUE(intruder.ClosedByPeer());
}

TEST_F(ControlPort, AClientThatStopsReadingIsDroppedWhileTheStationAndOthersGoOn) {
    ASSERT_TRUE(OpenMeasuring());
    LineClient reader;
    ASSERT_TRUE(reader.Connect(port));
    QTcpSocket sleeper;  // sends, never reads
    // A one-byte read buffer makes Qt stop pulling answers off this socket, so the station's
    // replies back up in the kernel buffers and then in its own send queue.
    sleeper.setReadBufferSize(1);
    sleeper.connectToHost(QHostAddress::LocalHost, port);
    // This socket is not a LineClient, so its connected state is polled directly.
    ASSERT_TRUE(Pump([&] { return sleeper.state() == QAbstractSocket::ConnectedState; }));
    ASSERT_TRUE(Pump([&] { return window->Control().Hub()->Clients() == 2; }));
    const QByteArray ask = "{\"request\":\"verdicts\"}\n";
    int sent = 0;
    // Each answer is some hundred bytes: enough to fill the socket buffers and the queue bound.
    const bool dropped = Pump([&] {
        // Each pump pass writes up to 500 more requests while still connected, letting the station
        // read and answer between batches until it drops the client; sent only feeds the failure
        // message.
        for (int i = 0; i < 500 && sleeper.state() == QAbstractSocket::ConnectedState; ++i, ++sent) sleeper.write(ask);
        return window->Control().Hub()->Clients() == 1;
    }, 60000);
    ASSERT_TRUE(dropped) << sent << " requests sent";
    // The station kept judging and the other client is answered.
    EXPECT_TRUE(window->Engine().Measuring());
    const QJsonObject v = reader.Ask(Req("verdicts"));
    EXPECT_TRUE(v.value("ok").toBool());
    EXPECT_EQ(v.value("positions").toArray().size(), 4);
}

TEST_F(ControlPort, AHandlersCycleRecordsTheSetAndAnswersAsTheWindowJudged) {
    // Position index 2 is R1C0 on the 2 x 2 grid, as index = row * 2 + col.
    head->SetStuckChannel(2, 3, 3000);  // the panel at R1C0 fails CH3 HIGH
    ASSERT_TRUE(OpenMeasuring());
    LineClient handler;
    ASSERT_TRUE(handler.Connect(port));
    // On a localhost port a hello needs no token; the id given is echoed back.
    const QJsonObject hello = handler.Ask(Req("hello", {{"id", 1}}));
    EXPECT_EQ(hello.value("id").toInt(), 1);
    EXPECT_EQ(hello.value("bins").toObject().value("REJECTED").toInt(), 5);
    const QJsonObject status = handler.Ask(Req("status"));
    EXPECT_EQ(status.value("head").toString(), "connected");
    EXPECT_EQ(status.value("layout").toObject().value("rows").toInt(), 2);
    // No mes/url is set by this fixture, so the MES state reads off.
    EXPECT_EQ(status.value("mes").toString(), "off");
    // Subscribed events arrive as lines with an event key; Take files them in events, never in
    // answers.
    EXPECT_TRUE(handler.Ask(Req("subscribe", {{"events", QJsonArray{"recorded", "verdict"}}})).value("ok").toBool());

    // Right after start every position waits, in the port as in the window (both lines in one
    // write: no readings can be filed between them).
    handler.SendRaw("{\"request\":\"start\"}\n{\"request\":\"verdicts\"}\n");
    // value_or keeps a missing answer a failed expectation rather than a bad_optional_access
    // throw.
    EXPECT_TRUE(handler.Answer().value_or(QJsonObject{}).value("ok").toBool());
    const QJsonArray waiting = handler.Answer().value_or(QJsonObject{}).value("positions").toArray();
    ASSERT_EQ(waiting.size(), 4);
    for (const QJsonValue p : waiting) {
        EXPECT_FALSE(p.toObject().value("fresh").toBool());
        EXPECT_EQ(p.toObject().value("verdict").toString(), "WAIT");
    }
    const QJsonObject bound = handler.Ask(Req("serial", {{"row", 1}, {"col", 0}, {"serial", "SN-000042"}}));
    ASSERT_TRUE(bound.value("ok").toBool()) << QJsonDocument(bound).toJson().toStdString();
    // The serial already bound to R1C0 is refused for R0C0.
    EXPECT_EQ(handler.Ask(Req("serial", {{"row", 0}, {"col", 0}, {"serial", "SN-000042"}})).value("error").toString(),
              "refused") << "the same serial for a second position";

    // The client waits 30 s and the station at most 20 s, so the station's answer, complete or
    // not, arrives before the client gives up.
    const QJsonObject end = handler.Ask(Req("end", {{"id", "e1"}, {"timeoutMs", 20000}}), 30000);
    ASSERT_TRUE(end.value("ok").toBool()) << QJsonDocument(end).toJson().toStdString();
    EXPECT_EQ(end.value("id").toString(), "e1");
    EXPECT_TRUE(end.value("complete").toBool());
    const QJsonArray positions = end.value("positions").toArray();
    ASSERT_EQ(positions.size(), 4);
    std::map<QString, QJsonObject> byId;
    for (const QJsonValue v : positions) {
        const QJsonObject p = v.toObject();
        const bool failing = p.value("row").toInt() == 1 && p.value("col").toInt() == 0;
        EXPECT_EQ(p.value("verdict").toString(), failing ? "FAIL" : "PASS");
        EXPECT_EQ(p.value("bin").toInt(), failing ? 2 : 1);
        EXPECT_EQ(p.value("serial").toString(), failing ? "SN-000042" : "");
        if (failing) {
            // Only the prefix of the reason is checked: channel, direction and reading, then the
            // limit after the sign.
            EXPECT_TRUE(p.value("reason").toString().startsWith("CH3 HIGH 3000>"));
        }
        // Keyed by recordId, four entries mean four distinct records, one per position.
        byId[p.value("recordId").toString()] = p;
    }
    ASSERT_EQ(byId.size(), 4u) << "one record per position";
    // The events: every position waited after the start, then got its verdict; the recorded
    // event names the same records as the answer.
    ASSERT_TRUE(Pump([&] {
        handler.Take();
        return std::any_of(handler.events.begin(), handler.events.end(),
                           [](const QJsonObject& e) { return e.value("event") == "recorded"; });
    }));
    std::set<QString> waited, judged, recorded;
    for (const QJsonObject& e : handler.events) {
        const QString at = QStringLiteral("R%1C%2").arg(e.value("row").toInt()).arg(e.value("col").toInt());
        // Verdict events are split by fresh: the non-fresh ones after the start must all be WAIT,
        // the fresh ones the judged verdicts; position and verdict form one string so the sets
        // compare both.
        if (e.value("event") == "verdict") (e.value("fresh").toBool() ? judged : waited).insert(at + e.value("verdict").toString());
        if (e.value("event") == "recorded")
            for (const QJsonValue p : e.value("parts").toArray())  // the start kept the panels read before it
                if (p.toObject().value("endedBy") == "end of test") recorded.insert(p.toObject().value("recordId").toString());
    }
    EXPECT_EQ(waited, (std::set<QString>{"R0C0WAIT", "R0C1WAIT", "R1C0WAIT", "R1C1WAIT"}));
    EXPECT_EQ(judged, (std::set<QString>{"R0C0PASS", "R0C1PASS", "R1C0FAIL", "R1C1PASS"}));
    EXPECT_EQ(recorded.size(), 4u);
    // Every record the event names must be one the end answer named.
    for (const QString& id : recorded) EXPECT_TRUE(byId.count(id));

    // Ending again without a start would record the same panels twice.
    EXPECT_EQ(handler.Ask(Req("end")).value("error").toString(), "not-started");

    window->close();
    // The window is closed and awaited before the database file the fixture configured is opened
    // for reading.
    ASSERT_TRUE(Pump([&] { return window->Closed(); }, 10000));
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(dir.filePath("records.sqlite"), false).ok);
    int endOfTest = 0;
    for (const auto& r : records::RecordsBetween(db.Db(), 0, INT64_MAX, nullptr)) {
        // Records ended otherwise are the panels kept by the start, not part of this cycle.
        if (r.endedBy != records::PartEnd::EndOfTest) continue;
        ++endOfTest;
        ASSERT_TRUE(byId.count(r.id)) << r.id.toStdString();
        EXPECT_EQ(r.verdict, byId[r.id].value("verdict").toString());
        EXPECT_EQ(r.row, byId[r.id].value("row").toInt());
        EXPECT_EQ(r.col, byId[r.id].value("col").toInt());
        EXPECT_EQ(r.serial, byId[r.id].value("serial").toString());
    }
    EXPECT_EQ(endOfTest, 4);
}

TEST_F(ControlPort, AnEndTheReadingsDoNotCompleteInTimeAnswersWaitForThoseLeftAndAckWorksAsEnter) {
    ASSERT_TRUE(OpenMeasuring());
    LineClient handler;
    ASSERT_TRUE(handler.Connect(port));
    // Nothing is filed while the expand-board dialog is open: no readings after the start.
    window->SetExpandDialogOpen(true);
    ASSERT_TRUE(handler.Ask(Req("start")).value("ok").toBool());
    // A 300 ms timeout cannot be met with nothing filed, so the end answers incomplete.
    const QJsonObject end = handler.Ask(Req("end", {{"timeoutMs", 300}}));
    // ack is sent while the dialog is still open, so its recorded count is taken before any new
    // reading could be filed.
    const int recorded = handler.Ask(Req("ack")).value("recorded").toInt();
    window->SetExpandDialogOpen(false);
    EXPECT_EQ(recorded, 0) << "nothing was read since the start";
    ASSERT_TRUE(end.value("ok").toBool());
    EXPECT_FALSE(end.value("complete").toBool());
    for (const QJsonValue v : end.value("positions").toArray()) {
        EXPECT_EQ(v.toObject().value("verdict").toString(), "WAIT");
        // A waiting position is answered in bin 4 and with a null recordId, as no record was made
        // for it.
        EXPECT_EQ(v.toObject().value("bin").toInt(), 4);
        EXPECT_TRUE(v.toObject().value("recordId").isNull());
    }
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

// The example client in examples/ runs its handler's loop against the station as documented.
TEST_F(ControlPort, TheExamplePythonClientSortsEveryPanelOfItsCycles) {
#ifdef STATION_SANITIZED
    GTEST_SKIP() << "a child process of a sanitized test is no test of the example";  // TSan and fork
#endif
    // The test is skipped when no python3 is found on the search path.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) GTEST_SKIP() << "no python3";
    // Position index 1 is R0C1, failing on channel 7.
    head->SetStuckChannel(1, 7, 3000);  // R0C1 fails, as on the demo station
    ASSERT_TRUE(OpenMeasuring());
    QProcess client;
    // EXAMPLE_CLIENT is a path the build defines; the last argument 2 matches the counts below, 8
    // binned lines being 2 cycles of 4 positions.
    client.start(python, {QStringLiteral(EXAMPLE_CLIENT), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("2")});
    ASSERT_TRUE(Pump([&] { return client.state() == QProcess::NotRunning; }, 60000));
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    // Of the 8 lines, R0C1 fails in both cycles (2) and the other three positions pass twice each
    // (6).
    EXPECT_EQ(out.count(QStringLiteral("-> bin")), 8) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("R0C1 FAIL -> bin 2  CH7 HIGH 3000>")), 2) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("PASS -> bin 1")), 6) << out.toStdString();
}

}  // namespace
}  // namespace controltest
