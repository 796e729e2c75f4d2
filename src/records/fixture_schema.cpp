/*
 * Builds the CREATE statements for the golden and fixture tables in two dialects. The station's
 * SQLite file uses INTEGER and REAL and carries a synced column. The line database uses BIGINT and
 * DOUBLE PRECISION. Every statement uses IF NOT EXISTS, so the list can run again on a database
 * that already has the tables, and each table comes before its indexes.
 */
#include "records/fixture_schema.h"

namespace records {

QStringList GoldenFixtureTables(bool local) {
    const QString integer = local ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    const QString real = local ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    // Only the local golden_runs table gets synced, and its rows start at 0.
    const QString synced = local ? QStringLiteral(", synced INTEGER NOT NULL DEFAULT 0") : QString();
    QStringList s;
    // Golden runs are records of their own kind: never in the records table, so no counter,
    // yield or Pareto ever sees them.
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS golden_runs (id TEXT PRIMARY KEY, station TEXT NOT NULL, "
             "operator TEXT NOT NULL, time_ms %1 NOT NULL, serial TEXT NOT NULL, device_type TEXT NOT NULL, "
             "fixture TEXT NOT NULL, pos_row INTEGER NOT NULL, pos_col INTEGER NOT NULL, cycles INTEGER NOT NULL, "
             "ok INTEGER NOT NULL, channel INTEGER NOT NULL, deviation %2 NOT NULL, result TEXT NOT NULL%3)")
             .arg(integer, real, synced);
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS golden_runs_time ON golden_runs (time_ms)");
    // The local file keeps the golden panels and the individual resets; the line database keeps
    // only each station's current counters.
    if (local) {
        s << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS golden_panels (serial TEXT NOT NULL, device_type TEXT NOT NULL, "
            "station TEXT NOT NULL, operator TEXT NOT NULL, registered_ms INTEGER NOT NULL, "
            "cycles INTEGER NOT NULL, reference TEXT NOT NULL, retired_ms INTEGER NOT NULL DEFAULT 0, "
            "PRIMARY KEY (serial, device_type, registered_ms))");
        // pos_col -1: every position of the fixture.
        s << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS fixture_resets (id TEXT PRIMARY KEY, station TEXT NOT NULL, "
            "fixture TEXT NOT NULL, pos_row INTEGER NOT NULL, pos_col INTEGER NOT NULL, time_ms INTEGER NOT NULL, "
            "operator TEXT NOT NULL, reason TEXT NOT NULL, contacts INTEGER NOT NULL)");
        // This index is on records, so the records table must already exist when the list runs;
        // its column order fits the per-position count of rows by end_ms.
        s << QStringLiteral("CREATE INDEX IF NOT EXISTS records_fixture ON records (fixture, pos_col, pos_row, end_ms)");
        // This is a partial index holding only the rows whose synced is 0.
        s << QStringLiteral("CREATE INDEX IF NOT EXISTS golden_runs_unsent ON golden_runs (time_ms) WHERE synced = 0");
    } else {
        // What each station's counters stand at, as its sync last pushed them.
        s << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS fixture_counters (station TEXT NOT NULL, fixture TEXT NOT NULL, "
            "pos_row INTEGER NOT NULL, pos_col INTEGER NOT NULL, contacts BIGINT NOT NULL, since_ms BIGINT NOT NULL, "
            "updated_ms BIGINT NOT NULL, PRIMARY KEY (station, fixture, pos_row, pos_col))");
    }
    return s;
}

}  // namespace records
