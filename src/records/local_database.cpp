/*
 * Opens the station's SQLite file through a named Qt connection that belongs to one object, and
 * renames a damaged file aside. Open works in a fixed order: close any previous connection, create
 * the folder, open, switch to a write-ahead journal, set full syncs, run an optional quick check,
 * then migrate. Each failure returns an Opened whose error names the path, with corrupt set when
 * the driver's code or text points to damage. MoveAside is static and works on the path alone.
 */
#include "records/local_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <atomic>

#include "records/schema.h"

namespace records {
namespace {

// Appends the path in the platform's separators in parentheses, e.g. "cannot create the folder
// (<path>)".
QString Where(const QString& path, const QString& what) {
    return QStringLiteral("%1 (%2)").arg(what, QDir::toNativeSeparators(path));
}

}  // namespace

QString DefaultDatabasePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/sensor-station/records.sqlite");
}

LocalDatabase::LocalDatabase() {
    // Each object gets its own connection name (records-local-0, -1, …), so several can hold the
    // same file open at once.
    static std::atomic<int> next{0};
    name_ = QStringLiteral("records-local-%1").arg(next.fetch_add(1));
}

LocalDatabase::~LocalDatabase() { Close(); }

bool LocalDatabase::IsOpen() const { return db_.isValid() && db_.isOpen(); }

void LocalDatabase::Close() {
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
}

bool LocalDatabase::IsCorruption(const QString& nativeCode, const QString& text) {
    // SQLITE_CORRUPT (11) and SQLITE_NOTADB (26), with or without extended codes.
    bool ok = false;
    const int code = nativeCode.toInt(&ok);
    // Masking the low byte accepts extended codes: 267 & 0xff = 11. A non-numeric code falls back
    // to the message text.
    if (ok && ((code & 0xff) == 11 || (code & 0xff) == 26)) return true;
    return text.contains(QLatin1String("malformed")) || text.contains(QLatin1String("not a database"));
}

LocalDatabase::Opened LocalDatabase::Open(const QString& path, bool check) {
    // Closing first lets the same object reopen, even with another path.
    Close();
    path_ = path;
    Opened result;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        result.error = Where(info.absolutePath(), QStringLiteral("cannot create the folder"));
        return result;
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    // A lock held by another connection is waited on for up to 2 s instead of failing at once.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db_.open()) {
        result.error = Where(path, QStringLiteral("cannot open the records database: ") + db_.lastError().text());
        return result;
    }
    QSqlQuery q(db_);
    // Reads q's last error, so it must be called straight after the failing q call.
    auto failed = [&](const QString& what) {
        const QSqlError e = q.lastError();
        result.corrupt = IsCorruption(e.nativeErrorCode(), e.text());
        result.error = Where(path, what + QStringLiteral(": ") + e.text());
        return result;
    };
    // A file that is not a database fails its first read; WAL keeps readers (the sync thread,
    // the command line) beside the writer, and FULL syncs every commit to the disk.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
        return failed(QStringLiteral("cannot read the records database"));
    if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        result.error = Where(path, QStringLiteral("the records database refuses a write-ahead journal"));
        return result;
    }
    if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return failed(QStringLiteral("cannot set full syncs"));
    if (check) {
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
            return failed(QStringLiteral("cannot check the records database"));
        const QString verdict = q.value(0).toString();
        // Only the first row of the check is read: "ok", or the first problem found.
        if (verdict != QLatin1String("ok")) {
            result.corrupt = true;
            result.error = Where(path, QStringLiteral("the records database is damaged: ") + verdict);
            return result;
        }
    }
    q.finish();  // an unfinished statement would keep the schema update from dropping an index
    const QString migrated = Migrate(db_, Engine::Local);
    if (!migrated.isEmpty()) {
        // Damage is judged from the connection's last driver error together with the message
        // Migrate returned.
        const QSqlError e = db_.lastError();
        result.corrupt = IsCorruption(e.nativeErrorCode(), migrated);
        result.error = Where(path, migrated);
        return result;
    }
    result.ok = true;
    return result;
}

QString LocalDatabase::MoveAside(const QString& path) {
    const QString target =
        path + QStringLiteral(".corrupt-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // When the main file cannot be renamed, nothing else is moved and the empty text says so.
    if (!QFile::rename(path, target)) return QString();
    // The journal belongs to the damaged file; a new database must not pick it up.
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(path + QLatin1String(suffix)))
            QFile::rename(path + QLatin1String(suffix), target + QLatin1String(suffix));
    return target;
}

}  // namespace records
