#pragma once
// The station's local SQLite database file: opened with a write-ahead journal and full syncs,
// so a committed transaction survives a killed process and a power cut; checked, upgraded, and
// when corrupt moved aside (never deleted) for a new one.
#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace records {

// The default file: records.sqlite in the per-user data folder.
QString DefaultDatabasePath();

// One connection, usable on the thread that opened it only. The connection is removed when the
// object goes.
class LocalDatabase {
public:
    LocalDatabase();
    ~LocalDatabase();
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    struct Opened {
        bool ok = false;
        bool corrupt = false;  // the file is not a sound database (ok is false)
        QString error;         // what and where
    };
    // Opens (creating the folder and file if needed), sets the journal, checks the file when
    // `check` is set and brings the schema up to date.
    Opened Open(const QString& path, bool check = true);
    void Close();
    bool IsOpen() const;
    QSqlDatabase& Db() { return db_; }
    const QString& Path() const { return path_; }

    // Moves the file (and its journal files) aside to <path>.corrupt-<time>; returns the new
    // name, or an empty text when it could not be moved. The connection must be closed.
    static QString MoveAside(const QString& path);

    // True when an error from the driver says the file itself is damaged or not a database.
    static bool IsCorruption(const QString& nativeCode, const QString& text);

private:
    QString name_;
    QString path_;
    QSqlDatabase db_;
};

}  // namespace records
