/*
 * Sends the local file's fixture contact counters and its unsent golden runs to the line database
 * in one transaction, then marks those runs as sent in the local file. Signature reduces the local
 * file to a short text; Changed and Push compare it with pushed_, the text taken after the last
 * successful push, to skip work when nothing is new. Push does all its local reads before opening
 * the line transaction, so a failed read leaves the line untouched. A failure on the line rolls
 * back and leaves pushed_ as it was, so the caller's next attempt repeats the whole push.
 */
#include "records/fixture_sync.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "records/fixture_store.h"
#include "records/golden_store.h"
#include "records/schema.h"

namespace records {
namespace {

// Changes whenever a record, a golden run or a reset is added; "none" while the file holds no
// record with a fixture, no golden run and no reset.
QString Signature(QSqlDatabase& local) {
    QSqlQuery q(local);
    // The text joins the highest record seq, the number of golden runs, the number of resets and
    // the number of unsent runs, for example "120/4/1/0". Marking runs as sent lowers the last
    // number, so the signature taken after marking differs from the one taken before it.
    if (!q.exec(QStringLiteral("SELECT (SELECT COALESCE(MAX(seq), 0) FROM records), (SELECT COUNT(*) FROM golden_runs), "
                               "(SELECT COUNT(*) FROM fixture_resets), (SELECT COUNT(*) FROM golden_runs WHERE synced = 0), "
                               "EXISTS (SELECT 1 FROM records WHERE fixture <> '')")) ||
        !q.next())
        return QString();
    // A failed query returns the empty text.
    if (q.value(1).toLongLong() == 0 && q.value(2).toLongLong() == 0 && !q.value(4).toBool()) return QStringLiteral("none");
    return QStringLiteral("%1/%2/%3/%4").arg(q.value(0).toLongLong()).arg(q.value(1).toLongLong()).arg(q.value(2).toLongLong())
        .arg(q.value(3).toLongLong());
}

}  // namespace

// On the first call pushed_ is still empty, so any real signature counts as changed.
bool FixtureSync::Changed(QSqlDatabase& local) {
    const QString signature = Signature(local);
    return signature != QLatin1String("none") && signature != pushed_;
}

QString FixtureSync::Push(QSqlDatabase& local, QSqlDatabase& line, const QString& station, std::int64_t nowMs) {
    const QString signature = Signature(local);
    if (signature.isEmpty()) return QStringLiteral("cannot read the fixture counters: ") + local.lastError().text();
    if (signature == pushed_) return QString();
    QString error;
    const auto counters = LoadContactCounters(local, &error);
    if (!error.isEmpty()) return QStringLiteral("cannot read the fixture counters: ") + error;
    // At most 500 runs go per push, oldest first.
    const std::vector<GoldenRun> runs = UnsentGoldenRuns(local, 500, &error);
    if (!error.isEmpty()) return QStringLiteral("cannot read the golden runs: ") + error;
    if (!line.transaction()) return line.lastError().text();
    QSqlQuery q(line);
    // The upsert replaces the one row per station, fixture and position with whole values rather
    // than increments, so sending the same counters again is harmless.
    q.prepare(QStringLiteral("INSERT INTO fixture_counters (station, fixture, pos_row, pos_col, contacts, since_ms, updated_ms) "
                             "VALUES (?,?,?,?,?,?,?) ON CONFLICT (station, fixture, pos_row, pos_col) DO UPDATE SET "
                             "contacts = excluded.contacts, since_ms = excluded.since_ms, updated_ms = excluded.updated_ms"));
    for (const auto& [key, count] : counters) {
        for (const QVariant& v : QVariantList{station, key.fixture, key.row, key.col, qint64(count.contacts),
                                              qint64(count.sinceMs), qint64(nowMs)})
            q.addBindValue(v);
        if (!q.exec()) {
            const QString e = q.lastError().text();
            line.rollback();
            return QStringLiteral("cannot store the fixture counters: ") + e;
        }
    }
    // With Engine::Line a run whose id is already on the line is skipped, so runs sent earlier but
    // never marked locally are not duplicated.
    for (const GoldenRun& run : runs)
        if (QString e = InsertGoldenRun(line, Engine::Line, run); !e.isEmpty()) {
            line.rollback();
            return e;
        }
    if (!line.commit()) return line.lastError().text();
    // Runs are marked only after the line commit. If marking fails, the runs are sent again next
    // time and skipped there by their id, and pushed_ is not updated.
    QSqlQuery mark(local);
    mark.prepare(QStringLiteral("UPDATE golden_runs SET synced = 1 WHERE id = ?"));
    for (const GoldenRun& run : runs) {
        mark.addBindValue(run.id);
        if (!mark.exec()) return QStringLiteral("cannot mark golden runs as sent: ") + mark.lastError().text();
    }
    // More runs than one push takes: the signature still differs next time.
    pushed_ = runs.size() < 500 ? Signature(local) : QString();
    return QString();
}

}  // namespace records
