#pragma once
// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder, listening only
// on a unix socket in that folder, run as the postgres user when the tests run as root (the
// server refuses root). Stopped by the destructor, whatever the test did.
#include <sys/types.h>

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "records/record_settings.h"

namespace recordstest {

class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // initdb (first time) and start; false with `why` when the server cannot run here.
    bool Start(QString* why);
    // Fast shutdown (clients are disconnected) or immediate stop (like a crash).
    void Stop(bool immediate = false);
    bool Running();
    // Creates a database (as the postgres superuser).
    bool CreateDatabase(const QString& name, QString* why);
    records::LineConfig Line(const QString& database) const;
    QString SocketDir() const { return dir_.path(); }

private:
    bool RunAsPostgres(const QString& program, const QStringList& args, QString* why);
    QStringList Wrap(const QString& program, const QStringList& args) const;
    // fork and exec (not QProcess: its clone-based start confuses ThreadSanitizer); output
    // goes to `log`. Returns the child's pid or -1.
    pid_t Spawn(const QStringList& command, const QString& log);
    QString ReadLog(const QString& log) const;

    // Kills the server when this process ends in any way (a sanitizer's abort included): it
    // waits for the end of a pipe only this process holds open.
    void StartWatchdog();
    void StopWatchdog();

    QTemporaryDir dir_;
    pid_t server_ = -1;
    pid_t watchdog_ = -1;
    int watchdogPipe_ = -1;
    bool initialised_ = false;
    bool asRoot_ = false;
};

// A connection of its own to a database of the server, for checks; removed on destruction.
class PgCheck {
public:
    PgCheck(const records::LineConfig& line);
    ~PgCheck();
    QSqlDatabase& Db() { return db_; }
    long long Count(const QString& sql);

private:
    QString name_;
    QSqlDatabase db_;
};

}  // namespace recordstest
