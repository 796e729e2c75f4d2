#pragma once
// The station's record settings, kept in the per-user settings file under records/: who and
// where (station name, operator), the local database file and the line database. The line
// database's password is never kept here: libpq takes it from ~/.pgpass or PGPASSWORD.
#include <QString>
#include <QStringList>

#include "records/presence_rule.h"

namespace records {

struct LineConfig {
    QString host;  // empty: no line database
    int port = 5432;
    QString database;
    QString user;
    bool Configured() const { return !host.isEmpty() && !database.isEmpty(); }
    // "user@host:port/database", for messages (no password is ever part of it).
    QString Describe() const;
};

struct RecordSettings {
    QString station;       // the host name unless set
    QString operatorName;  // the login name unless set
    QString databasePath;  // DefaultDatabasePath() unless set
    LineConfig line;
    PresenceRule presence;  // records/presence, presenceShare, presenceMargin
    QString serialPattern;  // records/serialPattern: a scan must match it whole; empty: any
    int retestLimit = 0;    // records/retestLimit: tests a serial may have; 0: no limit
    // Settings refused while loading for a control character (their keys), to be shown.
    QStringList refused;
};

RecordSettings LoadRecordSettings();
void SaveRecordSettings(const RecordSettings& settings);

}  // namespace records
