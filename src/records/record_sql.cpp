/*
 * Builds and runs the SQL that moves test records and change-log entries into and out of either
 * the local database or the line database, always with bound values. InsertBatch writes each
 * record with its tally, reasons and set-up, then the change entries, and skips rows whose key
 * already exists by using each engine's own duplicate-ignoring form. The readers share one record
 * query and then attach reasons through chunked lookups. Channel spans are stored as JSON text
 * holding one triple per channel. Failures come back as a returned text or through an error
 * out-parameter.
 */
#include "records/record_sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <map>

namespace records {
namespace {

// The local engine skips duplicates with its ignore clause; the other engine uses a plain insert
// followed by the clause from OnConflict.
QString Ignore(Engine engine) {
    return engine == Engine::Local ? QStringLiteral("INSERT OR IGNORE INTO")
                                   : QStringLiteral("INSERT INTO");
}
// `key` lists the conflict columns: "record_id, channel, kind" gives " ON CONFLICT (record_id,
// channel, kind) DO NOTHING". On the local engine it gives nothing, because Ignore already covers
// duplicates.
QString OnConflict(Engine engine, const char* key) {
    return engine == Engine::Local ? QString()
                                   : QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(QLatin1String(key));
}

// Prepares once and runs for every row of one table.
class Insert {
public:
    // A failed prepare is remembered, and every Run then returns false without executing; Error
    // and Code report the prepare's error.
    Insert(QSqlDatabase& db, const QString& sql) : q_(db) { ok_ = q_.prepare(sql); }
    bool Run(const QVariantList& values) {
        if (!ok_) return false;
        // Values are bound by position in the order of the ? marks, and the same prepared
        // statement is rebound for every row.
        for (int i = 0; i < values.size(); ++i) q_.bindValue(i, values[i]);
        return q_.exec();
    }
    QString Error() const { return q_.lastError().text(); }
    QString Code() const { return q_.lastError().nativeErrorCode(); }
    bool Next() { return q_.next(); }
    int Value() { return q_.value(0).toInt(); }
    // 0 when the ignore or conflict clause skipped an existing row; InsertBatch relies on this to
    // leave the tally and reasons of a record that is already stored alone.
    int Inserted() const { return q_.numRowsAffected(); }

private:
    QSqlQuery q_;
    bool ok_ = false;
};

// A null string is bound as an empty text rather than as a null value.
QString Text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

}  // namespace

// Example: spans {5,1,9} and {0,0,3} give "[[5,1,9],[0,0,3]]"; no spans give "[]".
QString ChannelsText(const std::vector<ChannelSpan>& channels) {
    QString out = QStringLiteral("[");
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += QStringLiteral("[%1,%2,%3]")
                   .arg(channels[i].last)
                   .arg(channels[i].lowest)
                   .arg(channels[i].highest);
    }
    return out + QLatin1Char(']');
}

// Text that is not a JSON array gives no spans; an inner array with fewer than three numbers gives
// 0 for each missing one.
std::vector<ChannelSpan> ChannelsFromText(const QString& text) {
    std::vector<ChannelSpan> out;
    const QJsonArray all = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue& v : all) {
        const QJsonArray a = v.toArray();
        out.push_back({static_cast<std::uint16_t>(a.at(0).toInt()),
                       static_cast<std::uint16_t>(a.at(1).toInt()),
                       static_cast<std::uint16_t>(a.at(2).toInt())});
    }
    return out;
}

// after_seq is the highest records.seq so far, or 0 when no record exists. The stored counters
// then count only records with a larger seq.
QString InsertCounterReset(QSqlDatabase& db, const ChangeEntry& change) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO counter_resets (station, time_ms, after_seq) "
                             "SELECT ?, ?, COALESCE(MAX(seq), 0) FROM records"));
    q.bindValue(0, change.station);
    q.bindValue(1, qint64(change.timeMs));
    return q.exec() ? QString() : QStringLiteral("cannot reset the counters: ") + q.lastError().text();
}

// SQLSTATE classes 22 (data exception) and 23 (integrity constraint violation): "23505" gives
// true, "08006" gives false, and an empty code gives false.
bool IsDataRefusal(const QString& sqlState) {
    return sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23"));
}

QString InsertBatch(QSqlDatabase& db, Engine engine, const Batch& batch, QString* code) {
    // Copies the failing statement's driver code into *code when the caller asked for it, and
    // returns the message unchanged.
    auto refused = [&](const Insert& insert, const QString& text) {
        if (code) *code = insert.Code();
        return text;
    };
    if (!batch.records.empty()) {
        // 26 columns and 26 marks; the value list given to record.Run below must keep this exact
        // column order.
        Insert record(db, Ignore(engine) +
                              QStringLiteral(" records (id, station, operator, program_version, firmware, "
                                             "device_type, setup_fp, start_ms, end_ms, day, shift, pos_row, "
                                             "pos_col, unit, serial, verdict, failed_any, latched, judged, "
                                             "ended_by, channels, confirmed, serial_cut, attempt, mes, fixture) VALUES "
                                             "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)") +
                              OnConflict(engine, "id"));
        Insert reason(db, Ignore(engine) +
                              QStringLiteral(" reasons (record_id, channel, kind, reading, limit_value) "
                                             "VALUES (?,?,?,?,?)") +
                              OnConflict(engine, "record_id, channel, kind"));
        Insert setup(db, Ignore(engine) + QStringLiteral(" setups (fp, setup) VALUES (?,?)") +
                             OnConflict(engine, "fp"));
        // The same upsert text serves both engines: a second record with the same day, station,
        // shift and position adds its counts onto the row that is already there.
        Insert tally(db, QStringLiteral(
                             "INSERT INTO tallies (day, station, shift, pos_row, pos_col, tested, passed, failed, "
                             "u_tested, u_passed, u_failed) VALUES (?,?,?,?,?,?,?,?,?,?,?) "
                             "ON CONFLICT (day, station, shift, pos_row, pos_col) DO UPDATE "
                             "SET tested = tallies.tested + excluded.tested, passed = tallies.passed + excluded.passed, "
                             "failed = tallies.failed + excluded.failed, u_tested = tallies.u_tested + excluded.u_tested, "
                             "u_passed = tallies.u_passed + excluded.u_passed, "
                             "u_failed = tallies.u_failed + excluded.u_failed"));
        // The local database numbers the attempts of each serial as it stores them; the line
        // database takes the numbers the station gave.
        Insert earlier(db, QStringLiteral("SELECT COUNT(*) FROM records WHERE serial = ? AND id <> ?"));
        // Ensures each fingerprint's set-up text is sent at most once per batch, however many
        // records share it.
        std::map<QString, bool> setupsDone;
        for (const TestRecord& given : batch.records) {
            TestRecord counted;
            // Only the local engine numbers attempts, and only when the station left the attempt
            // at 0 and the serial is known. Example: two other stored records with this serial
            // give attempt 3. `id <> ?` keeps a copy of the same record that is already stored out
            // of the count.
            if (engine == Engine::Local && given.attempt == 0 && !given.serial.isEmpty()) {
                counted = given;
                // The serial is cut to the stored length so it matches the serial column as
                // written below.
                if (!earlier.Run({given.serial.left(kMaxSerialLength), given.id}) || !earlier.Next())
                    return refused(earlier, QStringLiteral("cannot count the attempts of %1: %2").arg(given.serial, earlier.Error()));
                counted.attempt = earlier.Value() + 1;
            }
            // `counted` has an id only when it was filled in above; otherwise the record goes in
            // as given.
            const TestRecord& r = counted.id.isEmpty() ? given : counted;
            // The day and shift of the tally come from the end time, so a test that spans midnight
            // counts on the day it ended.
            const ShiftDay sd = ShiftDayOf(r.endMs);
            if (!record.Run({r.id, Text(r.station), Text(r.operatorName), Text(r.programVersion),
                             Text(r.firmware), Text(r.deviceType), Text(r.setupFingerprint),
                             qint64(r.startMs), qint64(r.endMs), sd.day, sd.shift, r.row, r.col,
                             r.unit, Text(r.serial.left(kMaxSerialLength)), Text(r.verdict),
                             int(r.failedAnyTime), r.latched, r.judged, PartEndName(r.endedBy),
                             ChannelsText(r.channels), int(r.confirmed), int(r.serialCut), r.attempt, Text(r.mes), Text(r.fixture)}))
                return refused(record, QStringLiteral("cannot store record %1: %2").arg(r.id, record.Error()));
            if (record.Inserted() == 0) continue;  // already there: counted, reasons and all
            // A verdict other than PASS or FAIL counts as tested only.
            const int passed = r.verdict == QLatin1String("PASS"), failed = r.verdict == QLatin1String("FAIL");
            // A confirmed record fills the first three counts, any other record fills the u_
            // counts. Example: an unconfirmed FAIL gives 0,0,0,1,0,1.
            const int c = r.confirmed ? 1 : 0, u = 1 - c;
            if (!tally.Run({sd.day, Text(r.station), sd.shift, r.row, r.col, c, c * passed, c * failed, u,
                            u * passed, u * failed}))
                return refused(tally, QStringLiteral("cannot count record %1: %2").arg(r.id, tally.Error()));
            // Reasons are written only for a newly stored record; a repeated record, channel and
            // kind is skipped.
            for (const FailReason& x : r.reasons)
                if (!reason.Run({r.id, x.channel, x.kind, x.reading, x.limit}))
                    return refused(reason, QStringLiteral("cannot store a reason of record %1: %2").arg(r.id, reason.Error()));
            // The setups table also ignores a fingerprint it already holds from earlier batches.
            if (!r.setupFingerprint.isEmpty() && !setupsDone[r.setupFingerprint]) {
                setupsDone[r.setupFingerprint] = true;
                if (!setup.Run({r.setupFingerprint, Text(r.setupText)}))
                    return refused(setup, QStringLiteral("cannot store set-up %1: %2").arg(r.setupFingerprint, setup.Error()));
            }
        }
    }
    // Change entries go in after every record of the batch. Any failure returns at once and leaves
    // the rollback to the caller's transaction.
    if (!batch.changes.empty()) {
        Insert change(db, Ignore(engine) +
                              QStringLiteral(" change_log (id, station, time_ms, operator, unit, what, "
                                             "before_value, after_value) VALUES (?,?,?,?,?,?,?,?)") +
                              OnConflict(engine, "id"));
        for (const ChangeEntry& c : batch.changes)
            if (!change.Run({c.id, Text(c.station), qint64(c.timeMs), Text(c.operatorName), c.unit,
                             Text(c.what), Text(c.before), Text(c.after)}))
                return refused(change, QStringLiteral("cannot store change %1: %2").arg(c.id, change.Error()));
    }
    return QString();
}

namespace {

// Records selected by a fixed condition (code, never input) with bound values, in the given
// order, with their reasons and set-up text.
std::vector<TestRecord> SelectRecords(QSqlDatabase& db, const QString& condition,
                                      const QVariantList& values, QString* error) {
    // `condition` follows WHERE directly, so it also carries any ORDER BY and LIMIT; `values` bind
    // its marks in order.
    std::vector<TestRecord> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT r.id, r.station, r.operator, r.program_version, r.firmware, r.device_type, "
        "r.setup_fp, r.start_ms, r.end_ms, r.pos_row, r.pos_col, r.unit, r.serial, r.verdict, "
        "r.failed_any, r.latched, r.judged, r.ended_by, r.channels, s.setup, r.confirmed, r.serial_cut, "
        "r.attempt, r.mes, r.fixture "
        "FROM records r "
        "LEFT JOIN setups s ON s.fp = r.setup_fp WHERE ") + condition);
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    // On failure the result is empty and *error holds the driver's text.
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return out;
    }
    // Maps each record id to its index in `out`, so reason rows can be attached to the right
    // record.
    std::map<QString, std::size_t> byId;
    while (q.next()) {
        TestRecord r;
        r.id = q.value(0).toString();
        r.station = q.value(1).toString();
        r.operatorName = q.value(2).toString();
        r.programVersion = q.value(3).toString();
        r.firmware = q.value(4).toString();
        r.deviceType = q.value(5).toString();
        r.setupFingerprint = q.value(6).toString();
        r.startMs = q.value(7).toLongLong();
        r.endMs = q.value(8).toLongLong();
        r.row = q.value(9).toInt();
        r.col = q.value(10).toInt();
        r.unit = q.value(11).toInt();
        r.serial = q.value(12).toString();
        r.verdict = q.value(13).toString();
        r.failedAnyTime = q.value(14).toInt() != 0;
        r.latched = q.value(15).toInt();
        r.judged = q.value(16).toInt();
        // An ended_by name that is not recognised reads as Acknowledged.
        r.endedBy = PartEndFromName(q.value(17).toString()).value_or(PartEnd::Acknowledged);
        r.channels = ChannelsFromText(q.value(18).toString());
        r.setupText = q.value(19).toString();
        r.confirmed = q.value(20).toInt() != 0;
        r.serialCut = q.value(21).toInt() != 0;
        r.attempt = q.value(22).toInt();
        r.mes = q.value(23).toString();
        r.fixture = q.value(24).toString();
        byId[r.id] = out.size();
        out.push_back(std::move(r));
    }
    // With no records there are no reasons to look up.
    if (out.empty()) return out;
    // The reasons of exactly these records, in chunks of bound ids.
    constexpr std::size_t kChunk = 200;
    // Example: 450 records take three queries with 200, 200 and 50 bound ids; each query gets
    // exactly one mark per id.
    for (std::size_t first = 0; first < out.size(); first += kChunk) {
        const std::size_t n = std::min(kChunk, out.size() - first);
        QStringList marks;
        for (std::size_t i = 0; i < n; ++i) marks << QStringLiteral("?");
        QSqlQuery x(db);
        x.setForwardOnly(true);
        x.prepare(QStringLiteral("SELECT record_id, channel, kind, reading, limit_value FROM reasons "
                                 "WHERE record_id IN (%1) ORDER BY record_id, channel, kind")
                      .arg(marks.join(QLatin1Char(','))));
        for (std::size_t i = 0; i < n; ++i) x.bindValue(static_cast<int>(i), out[first + i].id);
        // A failed chunk discards every record already read and returns nothing, so the caller
        // never gets records without their reasons.
        if (!x.exec()) {
            if (error) *error = x.lastError().text();
            return {};
        }
        while (x.next()) {
            auto it = byId.find(x.value(0).toString());
            // Skips reason rows whose id is not among the records read.
            if (it == byId.end()) continue;
            out[it->second].reasons.push_back(
                {x.value(1).toInt(), x.value(2).toString(), x.value(3).toDouble(), x.value(4).toDouble()});
        }
    }
    return out;
}

}  // namespace

std::vector<TestRecord> RecordsBetween(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs,
                                       QString* error) {
    // The range is half-open, and records with the same end time come back in id order.
    return SelectRecords(db, QStringLiteral("r.end_ms >= ? AND r.end_ms < ? ORDER BY r.end_ms, r.id"),
                         {qint64(fromMs), qint64(toMs)}, error);
}

std::vector<TestRecord> RecordsIn(QSqlDatabase& db, const TimeRange& range, std::int64_t fromMs,
                                  std::int64_t toMs, QString* error) {
    // The range's own values come first because its condition comes before the end_ms marks.
    QVariantList values = range.Values();
    values << qint64(fromMs) << qint64(toMs);
    return SelectRecords(db,
                         TimeRange::Condition(QStringLiteral("r.")) +
                             QStringLiteral(" AND r.end_ms >= ? AND r.end_ms < ? ORDER BY r.end_ms, r.id"),
                         values, error);
}

std::vector<TestRecord> UnsentRecords(QSqlDatabase& db, int limit, QString* error) {
    // synced = 0 marks rows the line database does not hold yet; seq gives storage order.
    return SelectRecords(db, QStringLiteral("r.synced = 0 ORDER BY r.seq LIMIT ?"), {limit}, error);
}

std::vector<TestRecord> RecordsAfter(QSqlDatabase& db, long long afterSeq, int limit, QString* error) {
    // Strictly after: passing the last seq a caller received continues from there without repeats.
    return SelectRecords(db, QStringLiteral("r.seq > ? ORDER BY r.seq LIMIT ?"), {afterSeq, limit}, error);
}

std::vector<TestRecord> MesDueRecords(QSqlDatabase& db, int limit, QString* error) {
    // A record is due only when it carries a non-empty mark and mes_sent is still 0.
    return SelectRecords(db, QStringLiteral("r.mes_sent = 0 AND r.mes <> '' ORDER BY r.seq LIMIT ?"), {limit}, error);
}

namespace {
// A change-log row selected as id, station, time_ms, operator, unit, what, before, after.
ChangeEntry ChangeEntryFrom(const QSqlQuery& q) {
    // The values follow ChangeEntry's member order, not the column order: column 3 (operator)
    // comes before column 2 (time_ms).
    return {q.value(0).toString(), q.value(1).toString(), q.value(3).toString(),
            q.value(2).toLongLong(), q.value(4).toInt(),  q.value(5).toString(),
            q.value(6).toString(), q.value(7).toString()};
}
}  // namespace

// Same columns as ChangesBetween, limited to rows with synced = 0, in storage order.
std::vector<ChangeEntry> UnsentChanges(QSqlDatabase& db, int limit, QString* error) {
    std::vector<ChangeEntry> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT id, station, time_ms, operator, unit, what, before_value, after_value FROM change_log "
        "WHERE synced = 0 ORDER BY seq LIMIT ?"));
    q.bindValue(0, limit);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next()) out.push_back(ChangeEntryFrom(q));
    return out;
}

// Half-open range; entries with the same time come back in id order.
std::vector<ChangeEntry> ChangesBetween(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs,
                                        QString* error) {
    std::vector<ChangeEntry> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT id, station, time_ms, operator, unit, what, before_value, after_value FROM change_log "
        "WHERE time_ms >= ? AND time_ms < ? ORDER BY time_ms, id"));
    q.bindValue(0, qint64(fromMs));
    q.bindValue(1, qint64(toMs));
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next()) out.push_back(ChangeEntryFrom(q));
    return out;
}

}  // namespace records
