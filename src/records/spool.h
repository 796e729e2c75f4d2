#pragma once
// Records the writer could not store when the station closed, kept in a spool file (JSON Lines,
// one item a line, everything an item holds) until the next start or station-records imports
// them into the database. The spool lies beside the database file, or where that folder cannot
// be written, in the data folder under a name made from the database's path.
#include <QString>
#include <QStringList>
#include <vector>

#include "records/test_record.h"

class QSqlDatabase;

namespace records {

struct SpoolItem {
    enum class Kind { Record, Change, CounterReset } kind = Kind::Record;
    TestRecord record;   // Record
    ChangeEntry change;  // Change, CounterReset
};

// Where a spool for the database at `databasePath` is written, first choice first.
QStringList SpoolPaths(const QString& databasePath);

// Appends the items to the first spool path that takes them; the path, or empty with `error`.
QString KeepInSpool(const QString& databasePath, const std::vector<SpoolItem>& items, QString* error);

// Reads a spool; lines that cannot be read are counted in `damaged` and skipped.
std::vector<SpoolItem> ReadSpool(const QString& path, int* damaged, QString* error);

struct SpoolImport {
    long long items = 0;
    QStringList files;  // imported and removed
    QString error;      // the spool files stay when set
};
// Imports every spool of the database (open on `db`, schema current) in one transaction each
// and removes the files it imported. Inserting is idempotent by id.
SpoolImport ImportSpools(QSqlDatabase& db, const QString& databasePath);

}  // namespace records
