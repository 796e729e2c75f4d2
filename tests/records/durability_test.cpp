#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "records/local_database.h"

#ifndef DURABILITY_CHILD
#error "DURABILITY_CHILD names the child program"
#endif

// A writer process killed at an arbitrary moment leaves every record it acknowledged in a
// sound file.
TEST(Durability, EveryAcknowledgedRecordSurvivesAKilledWriter) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.start(QStringLiteral(DURABILITY_CHILD), {path});
        ASSERT_TRUE(child.waitForStarted(10000));
        QSet<QString> acknowledged;
        QByteArray pending;
        const int wanted = 200 + 70 * round;  // kill at different points of a batch
        while (acknowledged.size() < wanted) {
            ASSERT_TRUE(child.waitForReadyRead(30000)) << "the child stopped acknowledging";
            pending += child.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                acknowledged.insert(QString::fromLatin1(pending.left(nl)));
                pending.remove(0, nl + 1);
            }
        }
        child.kill();  // SIGKILL: no destructor, no last write
        ASSERT_TRUE(child.waitForFinished(10000));

        records::LocalDatabase db;
        const auto opened = db.Open(path);
        ASSERT_TRUE(opened.ok) << opened.error.toStdString();
        QSet<QString> stored;
        QSqlQuery q(db.Db());
        ASSERT_TRUE(q.exec("SELECT id FROM records"));
        while (q.next()) stored.insert(q.value(0).toString());
        for (const QString& id : acknowledged) ASSERT_TRUE(stored.contains(id)) << id.toStdString();
    }
}

// Contact counters across kill -9: after each killed writer the counters read from the file
// count exactly the records the file holds after the last reset (no more), and at least every
// one the writer acknowledged. STATION_FIXTURE_KILL_ROUNDS sets the rounds (2 by default).
#include <QDateTime>
#include <QThread>

#include "records/fixture_store.h"
#include "records/record_sql.h"

TEST(Durability, ContactCountersStayExactAcrossKilledStations) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    const int rounds = std::max(2, qEnvironmentVariableIntValue("STATION_FIXTURE_KILL_ROUNDS"));
    std::int64_t resetMs = 0;
    std::map<std::pair<int, int>, long long> acknowledged;  // since the last reset
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.start(QStringLiteral(FIXTURE_COUNTER_CHILD), {path});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray pending;
        long long seen = 0;
        const long long wanted = 80 + 37 * round;
        while (seen < wanted) {
            ASSERT_TRUE(child.waitForReadyRead(30000)) << "the child stopped acknowledging";
            pending += child.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> parts = pending.left(nl).split(' ');
                pending.remove(0, nl + 1);
                ++acknowledged[{parts.value(0).toInt(), parts.value(1).toInt()}];
                ++seen;
            }
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));

        records::LocalDatabase db;
        ASSERT_TRUE(db.Open(path).ok);
        QString error;
        const auto counts = records::LoadContactCounters(db.Db(), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        for (int col = 0; col < 2; ++col)
            for (int row = 0; row < 2; ++row) {
                QSqlQuery q(db.Db());
                q.prepare("SELECT COUNT(*) FROM records WHERE fixture = 'FX-1' AND pos_col = ? AND pos_row = ? AND end_ms > ?");
                q.addBindValue(col);
                q.addBindValue(row);
                q.addBindValue(qint64(resetMs));
                ASSERT_TRUE(q.exec() && q.next());
                const long long counted = counts.count({"FX-1", col, row}) ? counts.at({"FX-1", col, row}).contacts : 0;
                EXPECT_EQ(counted, q.value(0).toLongLong()) << "round " << round << " R" << row << "C" << col;
                EXPECT_GE(counted, (acknowledged[{col, row}])) << "round " << round << " R" << row << "C" << col;
            }
        // Every other round the fixture gets new pins: its counters start again.
        if (round % 2 == 0) {
            QThread::msleep(2);  // the reset is later than every record stored
            records::FixtureReset reset;
            reset.id = records::NewRecordId();
            reset.station = "ST-1";
            reset.fixture = "FX-1";
            reset.timeMs = resetMs = QDateTime::currentMSecsSinceEpoch();
            reset.reason = "new pins";
            ASSERT_EQ(records::InsertFixtureReset(db.Db(), reset), "");
            acknowledged.clear();
        }
    }
}
