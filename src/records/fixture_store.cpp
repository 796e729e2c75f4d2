/*
 * Reads and writes the fixture data behind the contact counters and the golden-run triggers.
 * LoadContactCounters rebuilds each position's count from the stored resets plus the records and
 * golden runs that ended since then. InsertFixtureReset and FixtureResets store and list the
 * resets, and JudgedParts feeds FalseFailIndicator. LoadGoldenTriggers folds the change log's
 * latest entries through StoredTriggers::Note, then adds the fixture's resets. StoredTriggers::At
 * combines station-wide and per-position times. Later keeps the later of two times throughout, so
 * the order of input never lowers a stored time.
 */
#include "records/fixture_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace records {
namespace {

// Values are bound by position in order; the result is false when prepare or exec fails, with the
// reason left in q.lastError().
bool Run(QSqlQuery& q, const QString& sql, const QVariantList& values) {
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return false;
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    return q.exec();
}

void Later(std::int64_t& slot, std::int64_t ms) { slot = std::max(slot, ms); }

}  // namespace

std::map<ContactKey, ContactCounters::Count> LoadContactCounters(QSqlDatabase& db, QString* error, std::int64_t untilMs) {
    std::map<ContactKey, ContactCounters::Count> out;
    const std::vector<FixtureReset> resets = FixtureResets(db, error);
    // A reset read error ends the load with no counts.
    if (error && !error->isEmpty()) return out;
    // The last reset of each position, and of each whole fixture.
    std::map<ContactKey, std::int64_t> last;
    std::map<QString, std::int64_t> whole;
    for (const FixtureReset& r : resets) {
        if (r.col < 0) Later(whole[r.fixture], r.timeMs);
        else Later(last[{r.fixture, r.col, r.row}], r.timeMs);
    }
    // A position's reset is the later of its own reset and its fixture's; 0 when neither exists.
    auto since = [&](const ContactKey& key) {
        std::int64_t ms = 0;
        if (auto it = last.find(key); it != last.end()) ms = it->second;
        if (auto it = whole.find(key.fixture); it != whole.end()) ms = std::max(ms, it->second);
        return ms;
    };
    // Counted per position and end time bucket is not needed: per position, the records after
    // its reset. The resets are few; one grouped pass per table with the reset as a bound.
    for (const char* table : {"records", "golden_runs"}) {
        const QString time = QLatin1String(table) == QLatin1String("records") ? QStringLiteral("end_ms") : QStringLiteral("time_ms");
        QSqlQuery keys(db);
        // Rows without a fixture are never counted.
        if (!Run(keys, QStringLiteral("SELECT DISTINCT fixture, pos_col, pos_row FROM %1 WHERE fixture <> ''").arg(QLatin1String(table)), {})) {
            if (error) *error = keys.lastError().text();
            return {};
        }
        std::vector<ContactKey> found;
        while (keys.next()) found.push_back({keys.value(0).toString(), keys.value(1).toInt(), keys.value(2).toInt()});
        for (const ContactKey& key : found) {
            QSqlQuery q(db);
            // The window (since, untilMs] follows Add's rule that a part which ended at the reset
            // stays with the old count. Example: position reset at 1000, fixture reset at 3000,
            // records at 2000 and 4000, untilMs 5000 gives 1.
            if (!Run(q, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE fixture = ? AND pos_col = ? AND pos_row = ? AND %2 > ? "
                                       "AND %2 <= ?")
                            .arg(QLatin1String(table), time),
                     {key.fixture, key.col, key.row, qint64(since(key)), qint64(untilMs)}) ||
                !q.next()) {
                if (error) *error = q.lastError().text();
                return {};
            }
            ContactCounters::Count& c = out[key];
            c.contacts += q.value(0).toLongLong();
            c.sinceMs = since(key);
        }
    }
    // A position that was reset but has no rows since still gets an entry, with 0 contacts and its
    // reset time.
    for (const auto& [key, ms] : last) out[key].sinceMs = since(key);
    return out;
}

QString InsertFixtureReset(QSqlDatabase& db, const FixtureReset& r) {
    // Both checks run before any write; the returned text is empty only on success.
    if (r.reason.trimmed().isEmpty()) return QStringLiteral("a counter reset needs a reason");
    if (r.fixture.isEmpty()) return QStringLiteral("a counter reset needs a fixture");
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("INSERT INTO fixture_resets (id, station, fixture, pos_row, pos_col, time_ms, operator, reason, "
                               "contacts) VALUES (?,?,?,?,?,?,?,?,?)"),
             {r.id, r.station, r.fixture, r.row, r.col, qint64(r.timeMs), r.operatorName.isNull() ? QStringLiteral("") : r.operatorName,
              r.reason, qint64(r.contacts)}))
        return QStringLiteral("cannot store the counter reset: %1").arg(q.lastError().text());
    return QString();
}

std::vector<FixtureReset> FixtureResets(QSqlDatabase& db, QString* error) {
    std::vector<FixtureReset> out;
    QSqlQuery q(db);
    // Resets come oldest first.
    if (!Run(q, QStringLiteral("SELECT id, station, fixture, pos_row, pos_col, time_ms, operator, reason, contacts "
                               "FROM fixture_resets ORDER BY time_ms"),
             {})) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(4).toInt(),
                       q.value(3).toInt(), q.value(5).toLongLong(), q.value(6).toString(), q.value(7).toString(),
                       q.value(8).toLongLong()});
    return out;
}

std::vector<JudgedPart> JudgedParts(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs, QString* error) {
    std::vector<JudgedPart> out;
    QSqlQuery q(db);
    // Half-open range [fromMs, toMs), confirmed records only, oldest first.
    if (!Run(q, QStringLiteral("SELECT fixture, serial, end_ms, pos_col, pos_row, verdict FROM records "
                               "WHERE end_ms >= ? AND end_ms < ? AND confirmed <> 0 ORDER BY end_ms"),
             {qint64(fromMs), qint64(toMs)})) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toInt(),
                       q.value(4).toInt(), q.value(5).toString()});
    return out;
}

ChangeTrigger TriggerOf(const QString& what) {
    // The change log's what text decides the trigger; the fixture texts are compared with the
    // shared constants.
    if (what == QLatin1String("counters reset")) return ChangeTrigger::Counters;
    if (what == QLatin1String(kFixtureResetWhat)) return ChangeTrigger::FixtureReset;
    if (what == QLatin1String(kFixtureChangedWhat)) return ChangeTrigger::FixtureChanged;
    // Neither a set-up nor a trigger: the signalling option, the golden acts themselves.
    if (what == QLatin1String("excess indication") || what.startsWith(QLatin1String("golden ")))
        return ChangeTrigger::None;
    // Any other text, including an unknown one, counts as a set-up change.
    return ChangeTrigger::Setup;
}

GoldenTriggers StoredTriggers::At(int col, int row, int cols) const {
    GoldenTriggers t = station;
    // The unit number is row * cols + col: with 4 columns, col 1 row 2 is unit 9; cols below 1 are
    // taken as 1.
    if (auto it = setupByUnit.find(row * std::max(cols, 1) + col); it != setupByUnit.end())
        Later(t.setupChangedMs, it->second);
    if (auto it = fixtureResetByPosition.find({col, row}); it != fixtureResetByPosition.end())
        Later(t.fixtureResetMs, it->second);
    return t;
}

void StoredTriggers::Note(const ChangeEntry& change) {
    switch (TriggerOf(change.what)) {
        case ChangeTrigger::Setup:
            // A negative unit marks a station-wide set-up change.
            if (change.unit >= 0) Later(setupByUnit[change.unit], change.timeMs);
            else Later(station.setupChangedMs, change.timeMs);
            break;
        case ChangeTrigger::Counters: Later(station.countersResetMs, change.timeMs); break;
        case ChangeTrigger::FixtureChanged: Later(station.fixtureChangedMs, change.timeMs); break;
        case ChangeTrigger::FixtureReset:  // from the resets themselves, which know the position
        case ChangeTrigger::None: break;
    }
}

StoredTriggers LoadGoldenTriggers(QSqlDatabase& db, const QString& station, const QString& fixture, QString* error) {
    StoredTriggers out;
    QSqlQuery q(db);
    // Only the latest time of each pair of what and unit is needed, because Note keeps the later
    // time anyway.
    if (!Run(q, QStringLiteral("SELECT what, unit, MAX(time_ms) FROM change_log WHERE station = ? GROUP BY what, unit"),
             {station})) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next()) {
        ChangeEntry e;
        e.what = q.value(0).toString();
        e.unit = q.value(1).toInt();
        e.timeMs = q.value(2).toLongLong();
        out.Note(e);
    }
    QString resetError;
    for (const FixtureReset& r : FixtureResets(db, &resetError)) {
        // Resets are filtered by fixture only: a whole-fixture reset raises the station time, a
        // position reset raises that position's time.
        if (r.fixture != fixture) continue;
        if (r.col < 0) Later(out.station.fixtureResetMs, r.timeMs);
        else Later(out.fixtureResetByPosition[{r.col, r.row}], r.timeMs);
    }
    // A reset read error is reported after the change log triggers are kept, whereas a change log
    // error returns early.
    if (error && !resetError.isEmpty()) *error = resetError;
    return out;
}

}  // namespace records
