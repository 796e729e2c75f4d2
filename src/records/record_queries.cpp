#include "records/record_queries.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace records {

std::vector<YieldRow> QueryYield(QSqlDatabase& db, int fromDay, int toDay, unsigned groups,
                                 QString* error, bool withUnconfirmed) {
    // Only these fixed names ever reach the statement's text.
    QStringList columns;
    if (groups & ByStation) columns << QStringLiteral("station");
    if (groups & ByPosition) columns << QStringLiteral("pos_row") << QStringLiteral("pos_col");
    if (groups & ByDay) columns << QStringLiteral("day");
    if (groups & ByShift) columns << QStringLiteral("shift");
    const QString list = columns.join(QStringLiteral(", "));
    const QString sql =
        QStringLiteral("SELECT %1%2%4 FROM tallies WHERE day >= ? AND day <= ?%3")
            .arg(list, columns.isEmpty() ? QString() : QStringLiteral(", "),
                 columns.isEmpty() ? QString() : QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(list),
                 withUnconfirmed ? QStringLiteral("SUM(tested + u_tested), SUM(passed + u_passed), "
                                                  "SUM(failed + u_failed)")
                                 : QStringLiteral("SUM(tested), SUM(passed), SUM(failed)"));
    std::vector<YieldRow> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.bindValue(0, fromDay);
    q.bindValue(1, toDay);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next()) {
        YieldRow r;
        int i = 0;
        if (groups & ByStation) r.station = q.value(i++).toString();
        if (groups & ByPosition) {
            r.row = q.value(i++).toInt();
            r.col = q.value(i++).toInt();
        }
        if (groups & ByDay) r.day = q.value(i++).toInt();
        if (groups & ByShift) r.shift = q.value(i++).toInt();
        r.tested = q.value(i++).toLongLong();
        r.passed = q.value(i++).toLongLong();
        r.failed = q.value(i++).toLongLong();
        if (r.tested) out.push_back(r);  // an empty range still gives one row of nothing
    }
    return out;
}

std::vector<FailureRow> FailureReasonsBetween(QSqlDatabase& db, std::int64_t fromMs,
                                              std::int64_t toMs, QString* error) {
    std::vector<FailureRow> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT r.station, r.pos_row, r.pos_col, r.unit, x.channel, x.kind, r.end_ms FROM reasons x "
        "JOIN records r ON r.id = x.record_id WHERE r.end_ms >= ? AND r.end_ms < ? "
        "ORDER BY r.end_ms, r.id, x.channel"));
    q.bindValue(0, qint64(fromMs));
    q.bindValue(1, qint64(toMs));
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                       q.value(4).toInt(), q.value(5).toString(), q.value(6).toLongLong()});
    return out;
}

}  // namespace records
