#include "records/schema.h"

#include "records/fixture_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace records {
namespace {

// Version 1, both engines. Every row carries the station, so many stations share one line
// database; the yield index covers the yield queries (day, station, position, shift, verdict).
QStringList VersionOne(Engine engine) {
    const bool local = engine == Engine::Local;
    const QString integer = local ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    const QString real = local ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    // The local tables mark what the line database already holds.
    const QString synced = local ? QStringLiteral(", synced INTEGER NOT NULL DEFAULT 0") : QString();
    const QString seq = local ? QStringLiteral("seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE")
                              : QStringLiteral("id TEXT PRIMARY KEY");
    QStringList s;
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS records (%1, station TEXT NOT NULL, operator TEXT NOT NULL, "
             "program_version TEXT NOT NULL, firmware TEXT NOT NULL, device_type TEXT NOT NULL, "
             "setup_fp TEXT NOT NULL, start_ms %2 NOT NULL, end_ms %2 NOT NULL, day INTEGER NOT NULL, "
             "shift INTEGER NOT NULL, pos_row INTEGER NOT NULL, pos_col INTEGER NOT NULL, "
             "unit INTEGER NOT NULL, serial TEXT NOT NULL, verdict TEXT NOT NULL, "
             "failed_any INTEGER NOT NULL, latched INTEGER NOT NULL, judged INTEGER NOT NULL, "
             "ended_by TEXT NOT NULL, channels TEXT NOT NULL%3)")
             .arg(seq, integer, synced);
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS reasons (record_id TEXT NOT NULL, channel INTEGER NOT NULL, "
             "kind TEXT NOT NULL, reading %1 NOT NULL, limit_value %1 NOT NULL, "
             "PRIMARY KEY (record_id, channel, kind))")
             .arg(real);
    s << QStringLiteral("CREATE TABLE IF NOT EXISTS setups (fp TEXT PRIMARY KEY, setup TEXT NOT NULL%1)")
             .arg(synced);
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS change_log (%1, station TEXT NOT NULL, time_ms %2 NOT NULL, "
             "operator TEXT NOT NULL, unit INTEGER NOT NULL, what TEXT NOT NULL, "
             "before_value TEXT NOT NULL, after_value TEXT NOT NULL%3)")
             .arg(seq, integer, synced);
    s << QStringLiteral(
        "CREATE INDEX IF NOT EXISTS records_yield ON records (day, station, pos_row, pos_col, "
        "shift, verdict)");
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS records_end ON records (end_ms)");
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS change_log_time ON change_log (time_ms)");
    if (local) {
        s << QStringLiteral("CREATE INDEX IF NOT EXISTS records_unsent ON records (seq) WHERE synced = 0");
        s << QStringLiteral("CREATE INDEX IF NOT EXISTS change_log_unsent ON change_log (seq) WHERE synced = 0");
        s << QStringLiteral("CREATE INDEX IF NOT EXISTS records_station_end ON records (station, end_ms)");
        s << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS counter_resets (station TEXT NOT NULL, time_ms INTEGER NOT NULL, "
            "after_seq INTEGER NOT NULL)");
    } else {
        s << QStringLiteral("CREATE INDEX IF NOT EXISTS reasons_record ON reasons (record_id)");
        s << QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    }
    return s;
}

// Version 2: tested/passed/failed per station, production day, shift and position, kept with
// every record inserted, so yield tables never scan the records themselves.
QStringList VersionTwo() {
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS tallies (day INTEGER NOT NULL, station TEXT NOT NULL, "
                           "shift INTEGER NOT NULL, pos_row INTEGER NOT NULL, pos_col INTEGER NOT NULL, "
                           "tested INTEGER NOT NULL, passed INTEGER NOT NULL, failed INTEGER NOT NULL, "
                           "PRIMARY KEY (day, station, shift, pos_row, pos_col))"),
            TallyFillStatement(), QStringLiteral("DROP INDEX IF EXISTS records_yield")};
}

// Version 3: whether a record is confirmed (an act ended it), whether its serial was cut, the
// attempt number of its serial;
// the tallies count unconfirmed records apart, so yields leave them out unless asked.
struct Column {
    const char* table;
    const char* name;
    const char* type;
};
constexpr Column kVersionThree[] = {
    {"records", "confirmed", "INTEGER NOT NULL DEFAULT 1"},
    {"records", "serial_cut", "INTEGER NOT NULL DEFAULT 0"},
    {"records", "attempt", "INTEGER NOT NULL DEFAULT 0"},
    {"tallies", "u_tested", "INTEGER NOT NULL DEFAULT 0"},
    {"tallies", "u_passed", "INTEGER NOT NULL DEFAULT 0"},
    {"tallies", "u_failed", "INTEGER NOT NULL DEFAULT 0"},
};

// Adds a column unless the table has it (a file a test or a repair left half upgraded).
bool AddColumn(QSqlQuery& q, Engine engine, const Column& c) {
    const QString table = QLatin1String(c.table), name = QLatin1String(c.name);
    if (engine == Engine::Line)
        return q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                          .arg(table, name, QLatin1String(c.type)));
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) return false;
    while (q.next())
        if (q.value(1).toString() == name) return true;
    return q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, name, QLatin1String(c.type)));
}

// Version 4: the MES hand-off. What the MES said of a record's part ("checked in", "refused by
// MES: ...", "not checked in"; empty: the MES had no part in it) on both engines; locally
// whether its check-out was delivered (0 waiting, 1 delivered, 2 refused and set aside).
constexpr Column kVersionFour[] = {
    {"records", "mes", "TEXT NOT NULL DEFAULT ''"},
};
constexpr Column kVersionFourLocal[] = {
    {"records", "mes_sent", "INTEGER NOT NULL DEFAULT 0"},
};

QString Fail(const QString& what, const QSqlError& error) {
    return what + QStringLiteral(": ") + error.text();
}

}  // namespace

QString TallyFillStatement() {
    return QStringLiteral(
        "INSERT INTO tallies (day, station, shift, pos_row, pos_col, tested, passed, failed) "
        "SELECT day, station, shift, pos_row, pos_col, COUNT(*), "
        "SUM(CASE WHEN verdict = 'PASS' THEN 1 ELSE 0 END), SUM(CASE WHEN verdict = 'FAIL' THEN 1 ELSE 0 END) "
        "FROM records GROUP BY day, station, shift, pos_row, pos_col");
}

int SchemaVersionOf(QSqlDatabase& db, Engine engine) {
    QSqlQuery q(db);
    if (engine == Engine::Local) {
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return -1;
        return q.value(0).toInt();
    }
    if (!q.exec(QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL")) || !q.next())
        return -1;
    if (!q.value(0).toBool()) return 0;
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

QString Migrate(QSqlDatabase& db, Engine engine) {
    const int version = SchemaVersionOf(db, engine);
    if (version < 0)
        return Fail(QStringLiteral("cannot read the schema version"), db.lastError());
    if (version > kSchemaVersion)
        return QStringLiteral("the database has schema version %1, newer than this program's %2")
            .arg(version)
            .arg(kSchemaVersion);
    if (version == kSchemaVersion) return QString();
    if (!db.transaction()) return Fail(QStringLiteral("cannot start the schema update"), db.lastError());
    QSqlQuery q(db);
    // Stations starting together: one creates the tables, the others wait and find them.
    if (engine == Engine::Line && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7305417)"))) {
        const QString error = Fail(QStringLiteral("cannot lock the schema"), q.lastError());
        db.rollback();
        return error;
    }
    // Later versions add their steps here, each applied when the stored version is below it.
    if (version < 1) {
        for (const QString& statement : VersionOne(engine))
            if (!q.exec(statement)) {
                const QString error = Fail(QStringLiteral("cannot create the tables"), q.lastError());
                db.rollback();
                return error;
            }
    }
    if (version < 2) {
        for (const QString& statement : VersionTwo())
            if (!q.exec(statement)) {
                const QString error = Fail(QStringLiteral("cannot add the yield tallies"), q.lastError());
                db.rollback();
                return error;
            }
    }
    if (version < 3) {
        // Items the line database refused (synced = 2 locally), with the reason, until retried.
        if (engine == Engine::Local &&
            !q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_refused (id TEXT PRIMARY KEY, "
                                   "item TEXT NOT NULL, reason TEXT NOT NULL, time_ms INTEGER NOT NULL)"))) {
            const QString error = Fail(QStringLiteral("cannot add the refused list"), q.lastError());
            db.rollback();
            return error;
        }
        for (const Column& c : kVersionThree)
            if (!AddColumn(q, engine, c)) {
                const QString error = Fail(QStringLiteral("cannot add the confirmed marks"), q.lastError());
                db.rollback();
                return error;
            }
        // Attempts are counted per serial, and first-pass yield is read by serial.
        if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS records_serial ON records (serial, end_ms)"))) {
            const QString error = Fail(QStringLiteral("cannot index the serials"), q.lastError());
            db.rollback();
            return error;
        }
    }
    if (version < 4) {
        bool ok = true;
        for (const Column& c : kVersionFour) ok = ok && AddColumn(q, engine, c);
        if (engine == Engine::Local) {
            for (const Column& c : kVersionFourLocal) ok = ok && AddColumn(q, engine, c);
            // Check-outs the MES refused for their content, with its reason, until resent.
            ok = ok && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mes_refused (id TEXT PRIMARY KEY, "
                                             "reason TEXT NOT NULL, time_ms INTEGER NOT NULL)")) &&
                 q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS records_mes_unsent ON records (seq) "
                                       "WHERE mes_sent = 0 AND mes <> ''"));
        }
        if (!ok) {
            const QString error = Fail(QStringLiteral("cannot add the MES marks"), q.lastError());
            db.rollback();
            return error;
        }
    }
    if (version < 5 && engine == Engine::Local) {
        // The CFX messages built from the records (0 waiting, 1 accepted by the broker, 2 set
        // aside with the broker's reason) and the last record turned into messages.
        const QStringList cfx = {
            QStringLiteral("CREATE TABLE IF NOT EXISTS cfx_outbox (seq INTEGER PRIMARY KEY, "
                           "unique_id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, transaction_id TEXT NOT NULL, "
                           "envelope TEXT NOT NULL, made_ms INTEGER NOT NULL, state INTEGER NOT NULL DEFAULT 0, "
                           "reason TEXT NOT NULL DEFAULT '', done_ms INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS cfx_outbox_waiting ON cfx_outbox (seq) WHERE state = 0"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS cfx_outbox_aside ON cfx_outbox (seq) WHERE state = 2"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS cfx_progress (id INTEGER PRIMARY KEY CHECK (id = 1), "
                           "record_seq INTEGER NOT NULL)")};
        for (const QString& statement : cfx)
            if (!q.exec(statement)) {
                const QString error = Fail(QStringLiteral("cannot add the CFX outbox"), q.lastError());
                db.rollback();
                return error;
            }
    }
    if (version < 6) {
        // Golden panels and their runs, fixture contact counters (fixture_schema.cpp).
        if (!AddColumn(q, engine, {"records", "fixture", "TEXT NOT NULL DEFAULT ''"})) {
            const QString error = Fail(QStringLiteral("cannot add the fixture column"), q.lastError());
            db.rollback();
            return error;
        }
        for (const QString& statement : GoldenFixtureTables(engine == Engine::Local))
            if (!q.exec(statement)) {
                const QString error = Fail(QStringLiteral("cannot add the golden and fixture tables"), q.lastError());
                db.rollback();
                return error;
            }
    }
    const bool stamped =
        engine == Engine::Local
            ? q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))
            : (q.exec(QStringLiteral("DELETE FROM schema_version")) &&
               q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(kSchemaVersion)));
    if (!stamped || !db.commit()) {
        const QString error = Fail(QStringLiteral("cannot record the schema version"), q.lastError());
        db.rollback();
        return error;
    }
    return QString();
}

}  // namespace records
