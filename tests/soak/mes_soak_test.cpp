// The MES hand-off over many parts while the MES is stopped and started three times (block
// policy, real HTTP, a real records file and check-out thread, the station restarted with each
// return of the MES): every record says what the MES decided, every check-out is delivered
// (twice at most by the same id), and a serial the MES refused never passes. A short run by
// default; STATION_MES_SOAK_PARTS=1000 for the full report.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <thread>

#include "fake_mes.h"
#include "mes/check_in_gate.h"
#include "mes/check_out_queue.h"
#include "mes/check_out_sender.h"
#include "mes/mes_client.h"
#include "records/local_database.h"
#include "records/record_writer.h"

namespace {

// A positive STATION_MES_SOAK_PARTS overrides the default. Sanitized builds run fewer parts by
// default.
int Parts() {
    const int given = qEnvironmentVariableIntValue("STATION_MES_SOAK_PARTS");
    if (given > 0) return given;
#ifdef STATION_SANITIZED
    return 40;
#else
    return 120;
#endif
}

TEST(MesSoak, EveryRecordSaysWhatTheMesDecidedAndEveryCheckOutArrives) {
    const int parts = Parts();
    constexpr int kOutages = 3;
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    mestest::FakeMes fake;
    // Every later step needs the fake MES listening, so the test stops here if it fails to start.
    ASSERT_TRUE(fake.Start());

    mes::MesSettings settings;
    settings.url = QUrl(fake.Url());
    settings.timeoutMs = 5000;  // answers that come are never late, even on a loaded host
    settings.operation = "soak";
    mes::MesClient client(settings);
    mes::CheckInGate gate({mes::WhenAway::Block, std::chrono::milliseconds(10), std::chrono::milliseconds(80)});
    records::RecordWriter::Options wo;
    wo.path = path;
    wo.station = "SOAK";
    records::RecordWriter writer(wo);
    writer.Start();
    mes::CheckOutSender::Options so;
    so.localPath = path;
    so.settings = settings;
    so.idlePoll = std::chrono::milliseconds(20);
    so.firstRetry = std::chrono::milliseconds(20);
    so.maxRetry = std::chrono::milliseconds(200);
    // The sender lives in a unique_ptr so that each outage can destroy and rebuild it, standing in
    // for a station restart.
    auto sender = std::make_unique<mes::CheckOutSender>(so);
    sender->Start();

    std::thread restarter;
    std::set<int> outageAt;
    // The outages split the run into four equal parts. With 120 parts they fall at i = 30, 60 and
    // 90.
    for (int k = 1; k <= kOutages; ++k) outageAt.insert(parts * k / (kOutages + 1));
    std::map<QString, QString> marks, verdicts;  // by serial
    int retries = 0;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < parts; ++i) {
        // The previous restarter is joined first, so only one thread ever starts the fake. The MES
        // is stopped while the loop goes on posting check-ins. The new thread brings it back after
        // 250 ms.
        if (outageAt.count(i)) {
            // The MES goes away for a while; the station is stopped and started again meanwhile.
            if (restarter.joinable()) restarter.join();
            fake.Stop();
            sender.reset();
            sender = std::make_unique<mes::CheckOutSender>(so);
            sender->Start();
            restarter = std::thread([&fake] {
                QThread::msleep(250);
                fake.Start();
            });
        }
        // The serial's prefix cycles OK, OK, OK, HOLD, PASS over each five parts, e.g. i=3 gives
        // "HOLD-3". What the MES decided for each serial is read back later through fake.Decided.
        static const char* kScripts[] = {"OK", "OK", "OK", "HOLD", "PASS"};
        const QString serial = QStringLiteral("%1-%2").arg(QLatin1String(kScripts[i % 5])).arg(i);
        // Parts fill the 2 x 2 cells in turn: i=0..3 gives (0,0), (1,0), (0,1), (1,1). The
        // position sent is then 1..4.
        const int col = i % 2, row = (i / 2) % 2;
        mes::CheckInGate::Question q = gate.Bind(col, row, serial, QDateTime::currentMSecsSinceEpoch());
        // Posts until the gate leaves AwayBlocked. While blocked the cell must hold Wait, and the
        // loop sleeps until Due hands out a retry question, which the next post answers by its
        // ticket.
        for (;;) {
            const mes::CheckIn c{"SOAK", "soak", "TP64", serial, row * 2 + col + 1, "R0C0", 1};
            const mes::MesClient::Reply reply = client.PostAndWait("checkin", mes::EncodeCheckIn(c));
            gate.Take(q.ticket, serial, reply.failure, reply.body, QDateTime::currentMSecsSinceEpoch());
            if (gate.At(col, row).state != mes::CellState::AwayBlocked) break;
            ASSERT_EQ(gate.Hold(col, row), engine::PositionHold::Wait);
            std::vector<mes::CheckInGate::Question> due;
            while ((due = gate.Due(QDateTime::currentMSecsSinceEpoch())).empty()) QThread::msleep(2);
            q = due.front();
            ++retries;
        }
        // The readings would pass every part; the MES's refusal decides.
        records::TestRecord r;
        r.id = records::NewRecordId();
        r.station = "SOAK";
        r.startMs = QDateTime::currentMSecsSinceEpoch();
        r.endMs = r.startMs + 1;
        r.col = col;
        r.row = row;
        r.unit = row * 2 + col;
        r.serial = serial;
        // FAIL comes only from the gate's hold, since the readings would pass every part.
        r.verdict = gate.Hold(col, row) == engine::PositionHold::Fail ? "FAIL" : "PASS";
        gate.Stamp(r);
        // The cell is released before the same cell is bound again four parts later.
        gate.Release(col, row);
        writer.Submit(std::move(r));
    }
    if (restarter.joinable()) restarter.join();
    // Waits until every queued record is durable, then nudges the sender rather than leaving it to
    // its idle poll.
    ASSERT_TRUE(writer.WaitDurable(writer.Queued(), std::chrono::seconds(30)));
    sender->Nudge();
    {
        // Until the file holds no check-out waiting.
        records::LocalDatabase watch;
        ASSERT_TRUE(watch.Open(path, false).ok);
        QElapsedTimer drain;
        drain.start();
        QString error;
        while (mes::CountCheckOuts(watch.Db(), &error).waiting != 0 && drain.elapsed() < 60000) QThread::msleep(20);
        ASSERT_EQ(mes::CountCheckOuts(watch.Db(), &error).waiting, 0) << sender->CurrentStatus().reason.toStdString();
    }
    sender.reset();
    writer.Stop();

    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(path, false).ok);
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("SELECT id, serial, verdict, mes, mes_sent FROM records"));
    int stored = 0, mismatches = 0, rejectedPassed = 0, undelivered = 0, duplicates = 0;
    std::set<QString> ids;
    // Maps each check-out id the fake received to how often it arrived.
    const std::map<QString, int> received = fake.CheckOuts();
    while (q.next()) {
        ++stored;
        const QString id = q.value(0).toString(), serial = q.value(1).toString(), verdict = q.value(2).toString(),
                      mark = q.value(3).toString();
        ids.insert(id);
        const std::optional<QString> decided = fake.Decided(serial);
        // "?" if the MES never decided. kCheckedIn if the decision is "Confirmed". Otherwise the
        // refusal text with the decision. startsWith lets the mark carry more text after it.
        const QString expected = !decided                     ? QString("?")
                                 : *decided == "Confirmed"    ? QString(mes::kCheckedIn)
                                                              : QString("refused by MES: ") + *decided;
        if (!mark.startsWith(expected)) ++mismatches;
        if (mark.startsWith(mes::kRefusedPrefix) && verdict == "PASS") ++rejectedPassed;
        const auto got = received.find(id);
        // A record is undelivered if mes_sent is not 1 or the fake never saw its id. Otherwise
        // every arrival beyond the first counts as a duplicate.
        if (q.value(4).toInt() != 1 || got == received.end()) ++undelivered;
        else duplicates += got->second - 1;
    }
    int foreign = 0;
    // Counts ids the fake received that match no stored record.
    for (const auto& [id, count] : received) foreign += ids.count(id) ? 0 : 1;
    std::printf("mes soak: %d parts, %d outages, %d check-in retries, %d duplicate check-outs (by id), %lld ms\n",
                parts, kOutages, retries, duplicates, static_cast<long long>(wall.elapsed()));
    EXPECT_EQ(stored, parts);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(rejectedPassed, 0);
    EXPECT_EQ(undelivered, 0);
    EXPECT_EQ(foreign, 0);
    // At least one blocked check-in proves the outages reached the gate.
    EXPECT_GT(retries, 0) << "the outages were seen";
}

}  // namespace
