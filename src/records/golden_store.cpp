/*
 * Stores golden panels and golden runs in the local or the line database and reads them back. A
 * panel is registered with its reference as text and stays in use while retired_ms is 0; retiring
 * sets that time. RegisterGolden refuses a serial already in use. Golden runs are inserted by id
 * with duplicates skipped, read by time range or unsent state, and reduced to the last run per
 * position for due checks. Run is the shared prepare, bind and exec step, and SelectRuns is the
 * common reader for runs.
 */
#include "records/golden_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace records {
namespace {

// A null QString would bind as SQL NULL; this turns it into empty text so those columns hold ''
// instead.
QString Bound(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

bool Run(QSqlQuery& q, const QString& sql, const QVariantList& values) {
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return false;
    // Values bind by position, so their order must follow the placeholders in the SQL.
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    return q.exec();
}

// `tail` is appended after the FROM clause. On failure `error` is set when given and an empty list
// is returned.
std::vector<GoldenRun> SelectRuns(QSqlDatabase& db, const QString& tail, const QVariantList& values, QString* error) {
    std::vector<GoldenRun> out;
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT id, station, operator, time_ms, serial, device_type, fixture, pos_row, pos_col, "
                               "cycles, ok, channel, deviation, result FROM golden_runs ") + tail,
             values)) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next()) {
        GoldenRun r;
        r.id = q.value(0).toString();
        r.station = q.value(1).toString();
        r.operatorName = q.value(2).toString();
        r.timeMs = q.value(3).toLongLong();
        r.serial = q.value(4).toString();
        r.deviceType = q.value(5).toString();
        r.fixture = q.value(6).toString();
        r.row = q.value(7).toInt();
        r.col = q.value(8).toInt();
        r.cycles = q.value(9).toInt();
        r.ok = q.value(10).toInt() != 0;
        r.channel = q.value(11).toInt();
        r.deviationPercent = q.value(12).toDouble();
        r.result = q.value(13).toString();
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

QString RegisterGolden(QSqlDatabase& db, const GoldenPanel& p) {
    if (p.serial.isEmpty()) return QStringLiteral("a golden panel needs a serial");
    if (p.reference.empty()) return QStringLiteral("a golden panel needs its reference readings");
    QString error;
    // GoldenInUse also returns nothing on a read error, so the error is checked after the in-use
    // test and before inserting.
    if (GoldenInUse(db, p.serial, p.deviceType, &error))
        return QStringLiteral("%1 is already a golden panel for %2; retire it first").arg(p.serial, p.deviceType);
    if (!error.isEmpty()) return error;
    QSqlQuery q(db);
    // retired_ms 0 marks the new panel as in use.
    if (!Run(q, QStringLiteral("INSERT INTO golden_panels (serial, device_type, station, operator, registered_ms, cycles, "
                               "reference, retired_ms) VALUES (?,?,?,?,?,?,?,0)"),
             {p.serial, Bound(p.deviceType), Bound(p.station), Bound(p.operatorName), qint64(p.registeredMs), p.cycles,
              GoldenReferenceText(p.reference)}))
        return QStringLiteral("cannot register golden panel %1: %2").arg(p.serial, q.lastError().text());
    return QString();
}

QString RetireGolden(QSqlDatabase& db, const QString& serial, const QString& deviceType, std::int64_t ms) {
    QSqlQuery q(db);
    // Only a panel still in use is retired, so a second retire of the same panel finds no row.
    if (!Run(q, QStringLiteral("UPDATE golden_panels SET retired_ms = ? WHERE serial = ? AND device_type = ? AND retired_ms = 0"),
             {qint64(ms), serial, Bound(deviceType)}))
        return QStringLiteral("cannot retire golden panel %1: %2").arg(serial, q.lastError().text());
    // No row changed means there was no matching panel in use, which is reported as an error text.
    if (q.numRowsAffected() < 1) return QStringLiteral("%1 is no golden panel in use for %2").arg(serial, deviceType);
    return QString();
}

std::vector<GoldenPanel> GoldenPanels(QSqlDatabase& db, bool withRetired, QString* error) {
    std::vector<GoldenPanel> out;
    QSqlQuery q(db);
    // Panels are listed oldest registration first.
    const QString where = withRetired ? QString() : QStringLiteral(" WHERE retired_ms = 0");
    if (!Run(q, QStringLiteral("SELECT serial, device_type, station, operator, registered_ms, retired_ms, cycles, reference "
                               "FROM golden_panels") + where + QStringLiteral(" ORDER BY registered_ms"),
             {})) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next()) {
        GoldenPanel p;
        p.serial = q.value(0).toString();
        p.deviceType = q.value(1).toString();
        p.station = q.value(2).toString();
        p.operatorName = q.value(3).toString();
        p.registeredMs = q.value(4).toLongLong();
        p.retiredMs = q.value(5).toLongLong();
        p.cycles = q.value(6).toInt();
        if (!GoldenReferenceFromText(q.value(7).toString(), &p.reference)) {
            // A damaged reference compares with nothing: the panel is listed, never used.
            p.reference.clear();
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<GoldenPanel> GoldenInUse(QSqlDatabase& db, const QString& serial, const QString& deviceType,
                                       QString* error) {
    if (serial.isEmpty()) return std::nullopt;
    // All panels in use are loaded and filtered here. An empty deviceType matches any type, and
    // the earliest registered match is returned.
    for (GoldenPanel& p : GoldenPanels(db, false, error))
        if (p.serial == serial && (deviceType.isEmpty() || p.deviceType == deviceType)) return std::move(p);
    return std::nullopt;
}

QString InsertGoldenRun(QSqlDatabase& db, Engine engine, const GoldenRun& r) {
    QSqlQuery q(db);
    // Either way a run whose id already exists is skipped without an error, so storing it again is
    // harmless.
    const QString verb = engine == Engine::Local ? QStringLiteral("INSERT OR IGNORE INTO") : QStringLiteral("INSERT INTO");
    const QString tail = engine == Engine::Local ? QString() : QStringLiteral(" ON CONFLICT (id) DO NOTHING");
    if (!Run(q, verb + QStringLiteral(" golden_runs (id, station, operator, time_ms, serial, device_type, fixture, pos_row, "
                                      "pos_col, cycles, ok, channel, deviation, result) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)") + tail,
             {r.id, Bound(r.station), Bound(r.operatorName), qint64(r.timeMs), Bound(r.serial), Bound(r.deviceType),
              Bound(r.fixture), r.row, r.col, r.cycles, int(r.ok), r.channel, r.deviationPercent, Bound(r.result)}))
        return QStringLiteral("cannot store golden run %1: %2").arg(r.id, q.lastError().text());
    return QString();
}

std::vector<GoldenRun> GoldenRunsBetween(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs, QString* error) {
    // The range is half-open: runs at fromMs are included and runs at toMs are not.
    return SelectRuns(db, QStringLiteral("WHERE time_ms >= ? AND time_ms < ? ORDER BY time_ms"), {qint64(fromMs), qint64(toMs)},
                      error);
}

std::vector<GoldenRun> UnsentGoldenRuns(QSqlDatabase& db, int limit, QString* error) {
    // At most `limit` runs, oldest first.
    return SelectRuns(db, QStringLiteral("WHERE synced = 0 ORDER BY time_ms LIMIT ?"), {limit}, error);
}

std::map<std::pair<int, int>, GoldenMark> LastGoldenMarks(QSqlDatabase& db, const QString& station, QString* error) {
    std::map<std::pair<int, int>, GoldenMark> out;
    QSqlQuery q(db);
    // The subquery picks each position's latest time. If two runs share that time, both rows match
    // and the one read last wins in the map.
    if (!Run(q, QStringLiteral("SELECT g.pos_col, g.pos_row, g.time_ms, g.ok FROM golden_runs g WHERE g.station = ? AND "
                               "g.time_ms = (SELECT MAX(h.time_ms) FROM golden_runs h WHERE h.station = g.station AND "
                               "h.pos_col = g.pos_col AND h.pos_row = g.pos_row)"),
             {station})) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next()) out[{q.value(0).toInt(), q.value(1).toInt()}] = {q.value(2).toLongLong(), q.value(3).toInt() != 0};
    return out;
}

}  // namespace records
