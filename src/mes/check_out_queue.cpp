/*
 * Reads and changes the check-out state kept in the records table's mes_sent column, where 0
 * waits, 1 is delivered and 2 is refused, with the reason in mes_refused. Counting and listing
 * treat a row as waiting when mes_sent is 0 and mes is non-empty, and as refused when mes_sent is
 * 2. Setting aside and returning refused rows each run in a transaction, so the column and
 * mes_refused change together. Every function reports failure through `error` and returns a
 * sentinel value.
 */
#include "mes/check_out_queue.h"

#include <QSqlError>
#include <QSqlQuery>

namespace mes {

QueueCounts CountCheckOuts(QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    // Both counts come from one row of two subqueries, so a failed exec or a missing row gives -1
    // in both.
    if (!q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM records WHERE mes_sent = 0 AND mes <> ''), "
                               "(SELECT COUNT(*) FROM records WHERE mes_sent = 2)")) ||
        !q.next()) {
        *error = QStringLiteral("cannot count the check-outs: ") + q.lastError().text();
        return {-1, -1};
    }
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}

bool MarkDelivered(QSqlDatabase& db, const QString& id, QString* error) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE records SET mes_sent = 1 WHERE id = ?"));
    q.bindValue(0, id);
    // An id that matches no row still runs without error, so the function returns true for it.
    if (q.exec()) return true;
    *error = QStringLiteral("cannot mark check-out %1 as delivered: %2").arg(id, q.lastError().text());
    return false;
}

bool SetAside(QSqlDatabase& db, const QString& id, const QString& reason, std::int64_t nowMs, QString* error) {
    QSqlQuery q(db), note(db);
    // The chained && stops at the first failure; the bindValue calls after it still run, but ok
    // stays false.
    bool ok = db.transaction() && q.prepare(QStringLiteral("UPDATE records SET mes_sent = 2 WHERE id = ?"));
    q.bindValue(0, id);
    ok = ok && q.exec() &&
         note.prepare(QStringLiteral("INSERT OR REPLACE INTO mes_refused (id, reason, time_ms) VALUES (?, ?, ?)"));
    note.bindValue(0, id);
    note.bindValue(1, reason);
    note.bindValue(2, qint64(nowMs));
    ok = ok && note.exec() && db.commit();
    if (!ok) {
        *error = QStringLiteral("cannot set check-out %1 aside: %2").arg(id, db.lastError().text());
        // The rollback undoes the mes_sent change when the note or the commit failed.
        db.rollback();
    }
    return ok;
}

bool ReturnRefused(QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    // A returned row whose mes is empty is not counted or listed as waiting afterwards.
    const bool ok = db.transaction() && q.exec(QStringLiteral("UPDATE records SET mes_sent = 0 WHERE mes_sent = 2")) &&
                    q.exec(QStringLiteral("DELETE FROM mes_refused")) && db.commit();
    if (!ok) {
        *error = QStringLiteral("cannot return the refused check-outs: ") + q.lastError().text();
        db.rollback();
    }
    return ok;
}

std::vector<ListedCheckOut> ListCheckOuts(QSqlDatabase& db, bool refused, int limit, QString* error) {
    std::vector<ListedCheckOut> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The LEFT JOIN keeps waiting rows, which have no mes_refused entry, and COALESCE turns their
    // missing reason into an empty string.
    q.prepare(QStringLiteral("SELECT r.id, r.serial, r.verdict, r.mes, COALESCE(x.reason, ''), r.end_ms, r.attempt "
                             "FROM records r LEFT JOIN mes_refused x ON x.id = r.id WHERE ") +
              (refused ? QStringLiteral("r.mes_sent = 2") : QStringLiteral("r.mes_sent = 0 AND r.mes <> ''")) +
              QStringLiteral(" ORDER BY r.seq LIMIT ?"));
    q.bindValue(0, limit);
    if (!q.exec()) {
        *error = QStringLiteral("cannot list the check-outs: ") + q.lastError().text();
        // On failure the list is empty; only `error` tells this apart from an empty queue.
        return out;
    }
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toLongLong(), q.value(6).toInt()});
    return out;
}

}  // namespace mes
