/*
 * Builds SQL text for yield, failure-reason and failed-part questions and runs it with every
 * outside value bound in order. QueryYield picks its grouping columns from the group bits, then
 * sums either the per-day tallies table (whole days) or one CASE per record (a range with
 * instants), adding confirmed and LOAD filters from the count rules. A failed statement leaves its
 * text in error and gives an empty list, or -1 for CountFailedParts.
 */
#include "records/record_queries.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace records {

std::vector<YieldRow> QueryYield(QSqlDatabase& db, const TimeRange& range, unsigned groups,
                                 QString* error, CountRules rules) {
    // Only these fixed names ever reach the statement's text.
    QStringList columns;
    // The order here (station, row, col, day, shift) must match the order the result loop reads
    // them back.
    if (groups & ByStation) columns << QStringLiteral("station");
    if (groups & ByPosition) columns << QStringLiteral("pos_row") << QStringLiteral("pos_col");
    if (groups & ByDay) columns << QStringLiteral("day");
    if (groups & ByShift) columns << QStringLiteral("shift");
    const QString list = columns.join(QStringLiteral(", "));
    QString sums, table, condition;
    QVariantList values;
    if (!range.instants) {
        // Whole production days: the tallies kept per day answer without reading the records.
        // The records not confirmed are tallied apart (u_tested, u_passed, u_failed).
        auto column = [&](const char* name) {
            const QString n = QLatin1String(name);
            // With unconfirmed records, passed becomes "passed + u_passed", adding the tallies
            // kept apart.
            return rules.withUnconfirmed ? QStringLiteral("%1 + u_%1").arg(n) : n;
        };
        const QString passed = column("passed"), failed = column("failed");
        // Leaving LOAD out, tested is passed plus failed, since a LOAD record is tested but
        // neither.
        const QString tested = rules.excludeLoad ? passed + QStringLiteral(" + ") + failed : column("tested");
        sums = QStringLiteral("SUM(%1), SUM(%2), SUM(%3)").arg(tested, passed, failed);
        table = QStringLiteral("tallies");
        condition = QStringLiteral("day >= ? AND day <= ?");
        values << range.fromDay << range.toDay;
    } else {
        // Tested counts every matching record, or only non-LOAD ones; passed and failed count by
        // the verdict text.
        sums = QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END), SUM(CASE WHEN verdict = 'PASS' THEN 1 ELSE 0 END), "
                              "SUM(CASE WHEN verdict = 'FAIL' THEN 1 ELSE 0 END)")
                   .arg(rules.excludeLoad ? QStringLiteral("verdict <> 'LOAD'") : QStringLiteral("1 = 1"));
        table = QStringLiteral("records");
        // The tallies branch needs no confirmed filter: records not confirmed sit in the separate
        // u_ columns instead.
        condition = TimeRange::Condition() + (rules.withUnconfirmed ? QString() : QStringLiteral(" AND confirmed <> 0"));
        values = range.Values();
    }
    // Grouped by station only this reads SELECT station, SUM(...) FROM records WHERE ... GROUP BY
    // station ORDER BY station; ungrouped, there is no GROUP BY and a single row.
    const QString sql = QStringLiteral("SELECT %1%2%3 FROM %4 WHERE %5%6")
                            .arg(list, columns.isEmpty() ? QString() : QStringLiteral(", "), sums, table, condition,
                                 columns.isEmpty() ? QString() : QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(list));
    std::vector<YieldRow> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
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
        // The three sums always follow the grouping columns.
        r.tested = q.value(i++).toLongLong();
        r.passed = q.value(i++).toLongLong();
        r.failed = q.value(i++).toLongLong();
        // This also drops any group whose tested sum is zero, such as a station with only LOAD
        // records when excludeLoad is set.
        if (r.tested) out.push_back(r);  // an empty range still gives one row of nothing
    }
    return out;
}

std::vector<YieldRow> QueryYield(QSqlDatabase& db, int fromDay, int toDay, unsigned groups,
                                 QString* error, bool withUnconfirmed) {
    // This form always counts LOAD records as tested.
    return QueryYield(db, TimeRange::Days(fromDay, toDay), groups, error, CountRules{withUnconfirmed, false});
}

std::vector<FailureRow> FailureReasonsBetween(QSqlDatabase& db, std::int64_t fromMs,
                                              std::int64_t toMs, QString* error) {
    return FailureReasonsIn(db, TimeRange::Between(fromMs, toMs), error, true);
}

std::vector<FailureRow> FailureReasonsIn(QSqlDatabase& db, const TimeRange& range, QString* error,
                                         bool withUnconfirmed) {
    std::vector<FailureRow> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Ordering by end time, then record id, then channel keeps the reasons of one record together
    // and in channel order.
    q.prepare(QStringLiteral(
                  "SELECT r.station, r.pos_row, r.pos_col, r.unit, x.channel, x.kind, r.end_ms FROM reasons x "
                  "JOIN records r ON r.id = x.record_id WHERE %1%2 ORDER BY r.end_ms, r.id, x.channel")
                  .arg(TimeRange::Condition(QStringLiteral("r.")),
                       withUnconfirmed ? QString() : QStringLiteral(" AND r.confirmed <> 0")));
    const QVariantList values = range.Values();
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                       q.value(4).toInt(), q.value(5).toString(), q.value(6).toLongLong()});
    return out;
}

long long CountFailedParts(QSqlDatabase& db, const TimeRange& range, const QString& station,
                           QString* error, bool withUnconfirmed) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The station placeholder comes after the range placeholders, matching the values appended
    // below.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM records WHERE verdict = 'FAIL' AND %1%2%3")
                  .arg(TimeRange::Condition(), withUnconfirmed ? QString() : QStringLiteral(" AND confirmed <> 0"),
                       station.isEmpty() ? QString() : QStringLiteral(" AND station = ?")));
    QVariantList values = range.Values();
    if (!station.isEmpty()) values << station;
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    // A failed exec or an empty result gives -1; error receives the query's last error text.
    if (!q.exec() || !q.next()) {
        if (error) *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toLongLong();
}

}  // namespace records
