#pragma once
// The tables of the local database (SQLite) and of the line database (PostgreSQL): one schema,
// a version number and the steps that bring an older database up to it.
#include <QSqlDatabase>
#include <QString>

namespace records {

enum class Engine { Local, Line };

inline constexpr int kSchemaVersion = 6;

// Creates or upgrades the tables. Returns an empty text on success, else what went wrong;
// a database written by a newer program is left untouched and refused.
QString Migrate(QSqlDatabase& db, Engine engine);

// Fills the yield tallies from the records (a database brought up to version 2 does this once).
QString TallyFillStatement();

// The schema version the database holds (0 for an empty one, -1 when it cannot be read).
int SchemaVersionOf(QSqlDatabase& db, Engine engine);

}  // namespace records
