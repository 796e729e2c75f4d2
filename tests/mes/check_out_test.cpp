// Check-outs go from the records file to the MES: through an outage and a stop, by record id
// (the MES may see one twice, never a different one), refused ones set aside and listed, a part
// tested while the MES was away checked in late; the command line lists and resends them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "cli/cli.h"
#include "fake_mes.h"
#include "mes/check_in_gate.h"
#include "mes/check_out_queue.h"
#include "mes/check_out_sender.h"
#include "prefs/station_settings.h"
#include "records/local_database.h"
#include "records_fixture.h"

namespace {

// The condition is tested before the clock, so it is checked at least once. The loop polls every
// 10 ms and returns false once timeoutMs has passed, which lets an ASSERT fail in place of the
// test hanging.
template <typename F>
bool WaitFor(F condition, int timeoutMs = 8000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(10);
    }
    return true;
}

// Each test gets its own temporary directory, records file and fake MES, and SetUp fails the test
// if the fake cannot listen.
class CheckOut : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.Start()); }
    // A record of `serial` with the MES's mark, written durably to the file.
    QString Write(const QString& serial, const QString& mark, const char* verdict = "PASS") {
        // Each call opens its own writer and waits until the record is durable before stopping it,
        // so a sender started later finds the record in the file.
        records::RecordWriter writer(recordstest::WriterOptions(path));
        writer.Start();
        // Bumping `made` spaces the records' times 1000 ms apart, so records written in one test
        // never share a time.
        records::TestRecord r = recordstest::MakeRecord(0, 0, verdict, 1'700'000'000'000 + ++made * 1000);
        r.serial = serial;
        r.mes = mark;
        const QString id = r.id;
        EXPECT_TRUE(writer.WaitDurable(writer.Submit(std::move(r)), std::chrono::seconds(5)));
        writer.Stop();
        return id;
    }
    // Short idle polls and retries (20 ms, at most 100 ms) let a sender notice the MES coming back
    // well within WaitFor's 8 s.
    mes::CheckOutSender::Options Options() {
        mes::CheckOutSender::Options o;
        o.localPath = path;
        o.settings.url = QUrl(fake.Url());
        o.settings.timeoutMs = 1000;
        o.settings.operation = "touch-test";
        o.idlePoll = std::chrono::milliseconds(20);
        o.firstRetry = std::chrono::milliseconds(20);
        o.maxRetry = std::chrono::milliseconds(100);
        return o;
    }
    QTemporaryDir dir;
    // `dir` is declared before `path`, so the temporary directory exists when its file path is
    // taken.
    QString path = dir.filePath("records.sqlite");
    mestest::FakeMes fake;
    int made = 0;
};

TEST_F(CheckOut, SentFromTheFileThroughAnOutageAndAStopIdempotentByRecordId) {
    // The three records are written while nothing listens, so the sender starts against an absent
    // MES.
    fake.Stop();  // the MES is away from the start
    const QString ok = Write("OK-1", mes::kCheckedIn);
    const QString rejected = Write("HOLD-1", "refused by MES: Rejected_Hold: on hold", "FAIL");
    const QString refused = Write("REFUSE-1", mes::kCheckedIn);
    // A record with no serial and no mark is not counted as waiting (3, not 4) and is never sent.
    const QString none = Write("", "");  // the MES had no part in it
    {
        mes::CheckOutSender sender(Options());
        sender.Start();
        ASSERT_TRUE(WaitFor([&] { return sender.CurrentStatus().state == mes::CheckOutSender::State::Away; }));
        EXPECT_EQ(sender.CurrentStatus().waiting, 3);
        EXPECT_TRUE(mes::DescribeCheckOuts(sender.CurrentStatus()).startsWith("MES away (check-out of"));
        // Start listens again on the same port, so the sender's URL stays valid through the
        // outage.
        ASSERT_TRUE(fake.Start());
        ASSERT_TRUE(WaitFor([&] { return sender.CurrentStatus().state == mes::CheckOutSender::State::Delivered; }));
        // REFUSE-1 takes the script REFUSE from its prefix, so the fake refuses its check-out; it
        // still counts as sent once.
        EXPECT_EQ(sender.CurrentStatus().refused, 1);
        // A station stopped (or killed) and started again sends what the file still holds.
        sender.Stop();
    }
    // This record is written while no sender runs, so only the file carries it to the second
    // sender.
    const QString later = Write("OK-2", mes::kCheckedIn);
    {
        mes::CheckOutSender sender(Options());
        sender.Start();
        ASSERT_TRUE(WaitFor([&] { return fake.CheckOutsOf(later) == 1; }));
    }
    // Across both senders each record went out once; the second sender did not resend what the
    // first one delivered.
    EXPECT_EQ(fake.CheckOutsOf(ok), 1);
    EXPECT_EQ(fake.CheckOutsOf(rejected), 1);
    EXPECT_EQ(fake.CheckOutsOf(refused), 1);
    EXPECT_EQ(fake.CheckOutsOf(none), 0);
    // The check-out carries the record's mark as CheckIn, and a FAIL verdict goes out as
    // OverallResult "Failed".
    EXPECT_EQ(fake.LastCheckOut(rejected)->value("CheckIn").toString(), "refused by MES: Rejected_Hold: on hold");
    EXPECT_EQ(fake.LastCheckOut(rejected)->value("OverallResult").toString(), "Failed");

    // Delivered, then killed before the mark: the same check-out again, by the same id.
    {
        records::LocalDatabase db;
        ASSERT_TRUE(db.Open(path, false).ok);
        QSqlQuery q(db.Db());
        // Clearing mes_sent mimics a station that delivered the check-out but stopped before
        // marking it.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE records SET mes_sent = 0 WHERE id = '%1'").arg(ok)));
    }
    const mes::CheckOutSender::Status again = mes::CheckOutSender::SendNow(Options(), false);
    EXPECT_TRUE(again.reason.isEmpty()) << again.reason.toStdString();
    EXPECT_EQ(fake.CheckOutsOf(ok), 2);
    // The fake counts check-outs in a map keyed by record id. Resending `ok` raises its count to 2
    // but adds no fifth key beside ok, rejected, refused and later.
    EXPECT_EQ(fake.CheckOuts().size(), 4u) << "only the same ids, never another";

    // The refused one is set aside with the MES's reason until it is sent again.
    records::LocalDatabase db;
    ASSERT_TRUE(db.Open(path, false).ok);
    QString error;
    const auto aside = mes::ListCheckOuts(db.Db(), true, 10, &error);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].id, refused);
    // The reason set aside is the message from the fake's refusal answer.
    EXPECT_EQ(aside[0].reason, "unknown route");
}

TEST_F(CheckOut, APartTestedWhileTheMesWasAwayIsCheckedInLateAndItsCheckOutSaysSo) {
    // A PASS record marked not checked in must be checked in before its check-out goes out.
    const QString id = Write("PASS-9", mes::kNotCheckedIn);
    fake.SetScript("PASS-9", "ERR");
    // With the script ERR the late check-in gets an Error answer, so this pass reports it and
    // sends no check-out.
    mes::CheckOutSender::Status s = mes::CheckOutSender::SendNow(Options(), false);
    EXPECT_TRUE(s.reason.contains("late check-in of PASS-9: Error route table locked")) << s.reason.toStdString();
    EXPECT_EQ(fake.CheckOutsOf(id), 0) << "no check-out before its check-in is answered";
    fake.SetScript("PASS-9", "PASS");
    s = mes::CheckOutSender::SendNow(Options(), false);
    EXPECT_TRUE(s.reason.isEmpty()) << s.reason.toStdString();
    // One check-in per SendNow pass; the second pass is answered Rejected_Pass, and that answer
    // still lets the check-out go.
    EXPECT_EQ(fake.CheckIns("PASS-9"), 2);
    ASSERT_EQ(fake.CheckOutsOf(id), 1);
    EXPECT_EQ(fake.LastCheckOut(id)->value("CheckIn").toString(), "not checked in");
    // The check-out keeps the record's original mark and adds the late answer's result and message
    // in LateCheckIn.
    EXPECT_EQ(fake.LastCheckOut(id)->value("LateCheckIn").toString(), "Rejected_Pass: already passed at ST-3");
}

TEST_F(CheckOut, TheCommandLineListsWaitingAndRefusedAndResendsThem) {
    // Settings are read from a file in the test's own directory for the rest of the test.
    qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
    {
        // The block ends the settings object before cli::Run opens the file for itself.
        auto s = prefs::OpenSettings();
        s->setValue("records/database", path);
        s->setValue("mes/url", fake.Url());
    }
    // SN-1's prefix SN matches no script, but the fake's check-out path only looks for REFUSE, so
    // SN-1's check-out is accepted.
    fake.SetScript("SN-2", "REFUSE");
    const QString first = Write("SN-1", mes::kCheckedIn);
    const QString second = Write("SN-2", mes::kCheckedIn, "FAIL");
    // The lambda discards error output and flushes `out`, so the string holds everything written
    // before it is checked.
    auto run = [](const QStringList& args, QString* output) {
        QString errors;
        QTextStream out(output), err(&errors);
        const int code = cli::Run(args, out, err);
        out.flush();
        return code;
    };
    QString listed;
    EXPECT_EQ(run({"mes"}, &listed), 0);
    EXPECT_TRUE(listed.startsWith("waiting: 2\n  " + first)) << listed.toStdString();
    EXPECT_TRUE(listed.contains("refused: 0")) << listed.toStdString();
    QString sent;
    EXPECT_EQ(run({"mes", "--resend"}, &sent), 0);
    EXPECT_TRUE(sent.startsWith("sent 2 check-outs; 0 waiting; 1 refused")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("refused: 1 (mes --retry-refused sends them again)\n  " + second)) << sent.toStdString();
    EXPECT_TRUE(sent.contains("-- refused: unknown route")) << sent.toStdString();
    fake.SetScript("SN-2", "OK");
    QString retried;
    // With the script now OK, the refused SN-2 is sent a second time and accepted.
    EXPECT_EQ(run({"mes", "--retry-refused"}, &retried), 0);
    EXPECT_TRUE(retried.startsWith("sent 1 check-outs; 0 waiting; 0 refused")) << retried.toStdString();
    EXPECT_EQ(fake.CheckOutsOf(second), 2);
    fake.Stop();
    const QString third = Write("SN-3", mes::kCheckedIn);
    QString away;
    // With the MES stopped, the resend exits with code 3 and lists the record still waiting.
    EXPECT_EQ(run({"mes", "--resend"}, &away), 3);
    EXPECT_TRUE(away.contains("waiting: 1\n  " + third)) << away.toStdString();
    // No ASSERT precedes this line, so the variable is always cleared and later tests do not read
    // this file.
    qunsetenv(prefs::kSettingsFileVariable);
}

}  // namespace
