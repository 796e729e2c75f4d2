#pragma once
// Exporting into a file without ever harming what is there: an output that is the records
// database itself (or its journal, or another name or link for either) is refused, and the
// export goes to a temporary file beside the target that replaces it only once it is complete.
#include <QSqlDatabase>
#include <QString>

#include "records/record_export.h"

namespace records {

// True when `output` is the same file (device and inode, not name) as the database at
// `database` or one of its journal files.
bool IsDatabaseFile(const QString& output, const QString& database);

struct FileExportResult {
    ExportResult export_;
    bool refused = false;  // the output is the database: nothing was written
};

// Exports a range (or the instants [fromMs, toMs)) of `db` (the database at `databasePath`) into `output`.
FileExportResult ExportToFile(QSqlDatabase& db, const QString& databasePath, std::int64_t fromMs,
                              std::int64_t toMs, ExportFormat format, const QString& output);
FileExportResult ExportToFile(QSqlDatabase& db, const QString& databasePath, const TimeRange& range,
                              ExportFormat format, const QString& output);

}  // namespace records
