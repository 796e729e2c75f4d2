/*
 * Writes an export into a file without touching the records database. Same-file checks go by
 * device and inode, so another name or link for the database or its journal files is caught as
 * well. The export is written through QSaveFile, so the target is replaced only when the export
 * succeeds and the commit works.
 */
#include "records/export_file.h"

#include <QFile>
#include <QSaveFile>
#include <sys/stat.h>

namespace records {
namespace {

bool SameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    // When either path cannot be stat'ed, for example an output that does not exist yet, the files
    // count as different.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool IsDatabaseFile(const QString& output, const QString& database) {
    // The empty suffix compares with the database file itself.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (SameFile(output, database + QLatin1String(suffix))) return true;
    return false;
}

FileExportResult ExportToFile(QSqlDatabase& db, const QString& databasePath, std::int64_t fromMs,
                              std::int64_t toMs, ExportFormat format, const QString& output) {
    return ExportToFile(db, databasePath, TimeRange::Between(fromMs, toMs), format, output);
}

FileExportResult ExportToFile(QSqlDatabase& db, const QString& databasePath, const TimeRange& range,
                              ExportFormat format, const QString& output) {
    FileExportResult result;
    // The refusal comes before QSaveFile opens, so nothing is created for a refused output.
    if (IsDatabaseFile(output, databasePath)) {
        result.refused = true;
        result.export_.error =
            QStringLiteral("%1 is the records database or one of its files; choose another output").arg(output);
        return result;
    }
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        result.export_.error = QStringLiteral("cannot write %1: %2").arg(output, file.errorString());
        return result;
    }
    result.export_ = ExportRecords(db, range, format, file);
    if (!result.export_.error.isEmpty()) {
        file.cancelWriting();  // the old file stays as it was
        return result;
    }
    // The commit renames the temporary file over the target; if it fails, the error is reported
    // and the old file is left in place.
    if (!file.commit())
        result.export_.error = QStringLiteral("cannot write %1: %2").arg(output, file.errorString());
    return result;
}

}  // namespace records
