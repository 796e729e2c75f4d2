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
