/*
 * Computes first-pass yield rows from the records table and looks up one serial's test history.
 * QueryFirstPass reads records ordered by serial and time and walks them once, keeping the first
 * and last attempt of the current serial. When the serial changes, close() hands them to tally(),
 * which adds one part to the row keyed by the first attempt's group. Records without a serial skip
 * this and are tallied one by one. Because GroupKey starts with !bySerial, all serial rows come
 * out before all rows without a serial.
 */
#include "records/first_pass.h"

#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <tuple>

namespace records {
namespace {

using GroupKey = std::tuple<bool, QString, int, int, int, int>;  // serial?, station, row, col, day, shift

struct Attempt {
    QString serial, station, verdict;
    int row = 0, col = 0, day = 0, shift = 0;
};

// Fields that are not grouped by get fixed fillers (-1 for position, 0 for day and shift), so
// records that differ only in those fields share one key.
GroupKey KeyOf(const Attempt& a, unsigned groups, bool bySerial) {
    return {!bySerial, groups & ByStation ? a.station : QString(), groups & ByPosition ? a.row : -1,
            groups & ByPosition ? a.col : -1, groups & ByDay ? a.day : 0, groups & ByShift ? a.shift : 0};
}

}  // namespace

SerialTests TestsOfSerial(QSqlDatabase& db, const QString& serial, QString* error) {
    SerialTests out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The subquery counts every confirmed record of the serial regardless of LIMIT 1, which picks
    // the latest by end_ms; both placeholders carry the serial.
    q.prepare(QStringLiteral("SELECT station, pos_row, pos_col, end_ms, (SELECT COUNT(*) FROM records "
                             "WHERE serial = ? AND confirmed <> 0) FROM records WHERE serial = ? AND confirmed <> 0 "
                             "ORDER BY end_ms DESC LIMIT 1"));
    q.bindValue(0, serial);
    q.bindValue(1, serial);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return out;
    }
    // With no confirmed record, out keeps its defaults, count 0.
    if (q.next())
        out = {q.value(4).toInt(), q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toLongLong()};
    return out;
}

std::vector<FirstPassRow> QueryFirstPass(QSqlDatabase& db, int fromDay, int toDay, unsigned groups,
                                         QString* error, bool withUnconfirmed) {
    return QueryFirstPass(db, TimeRange::Days(fromDay, toDay), groups, error, withUnconfirmed);
}

std::vector<FirstPassRow> QueryFirstPass(QSqlDatabase& db, const TimeRange& range, unsigned groups,
                                         QString* error, bool withUnconfirmed) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The id breaks ties in end_ms so the attempt order is fixed; TimeRange::Condition supplies
    // the placeholders that range.Values() fills in order.
    q.prepare(QStringLiteral("SELECT serial, station, pos_row, pos_col, day, shift, verdict FROM records "
                             "WHERE %1%2 ORDER BY serial, end_ms, id")
                  .arg(TimeRange::Condition(), withUnconfirmed ? QString() : QStringLiteral(" AND confirmed <> 0")));
    const QVariantList values = range.Values();
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return {};
    }
    std::map<GroupKey, FirstPassRow> rows;
    auto tally = [&](const Attempt& first, bool bySerial, bool firstPass, bool secondPass, bool finalPass) {
        // operator[] creates the row at first use; the group fields are rewritten each time with
        // the same values the key was made from.
        FirstPassRow& r = rows[KeyOf(first, groups, bySerial)];
        r.station = groups & ByStation ? first.station : QString();
        r.row = groups & ByPosition ? first.row : -1;
        r.col = groups & ByPosition ? first.col : -1;
        r.day = groups & ByDay ? first.day : 0;
        r.shift = groups & ByShift ? first.shift : 0;
        r.bySerial = bySerial;
        ++r.parts;
        r.firstPass += firstPass;
        r.secondPass += secondPass;
        r.finalPass += finalPass;
    };
    // The rows come serial by serial: one serial's attempts are summed when the next begins.
    Attempt first, last;
    int attempts = 0;
    bool passedByTwo = false;
    auto close = [&] {
        // Example: attempts FAIL, PASS, FAIL count one part with firstPass 0, secondPass 1,
        // finalPass 0.
        if (attempts) tally(first, true, first.verdict == QLatin1String("PASS"), passedByTwo,
                            last.verdict == QLatin1String("PASS"));
        attempts = 0;
        passedByTwo = false;
    };
    while (q.next()) {
        Attempt a{q.value(0).toString(), q.value(1).toString(), q.value(6).toString(),
                  q.value(2).toInt(),    q.value(3).toInt(),    q.value(4).toInt(), q.value(5).toInt()};
        const bool pass = a.verdict == QLatin1String("PASS");
        if (a.serial.isEmpty()) {
            // Each record without a serial is its own part, so its single verdict counts for
            // first, second and final pass alike.
            tally(a, false, pass, pass, pass);
            continue;
        }
        // A new serial closes the previous one and becomes first; ordering by serial keeps each
        // serial's attempts together.
        if (attempts == 0 || a.serial != first.serial) {
            close();
            first = a;
        }
        ++attempts;
        // Only a pass on attempt one or two sets passedByTwo.
        if (attempts <= 2 && pass) passedByTwo = true;
        last = std::move(a);
    }
    // The last serial has no successor to close it, so it is closed here.
    close();
    std::vector<FirstPassRow> out;
    for (auto& [key, row] : rows) out.push_back(std::move(row));
    return out;
}

}  // namespace records
