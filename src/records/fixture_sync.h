#pragma once
// Pushes the station's fixture contact counters and golden runs to the line database, beside
// the records sync: counters as they stand (one row per station, fixture and position,
// replaced), golden runs once each (idempotent by id, marked as sent here after they committed
// there). Skips the work while nothing changed since its last push.
#include <QSqlDatabase>
#include <QString>

namespace records {

class FixtureSync {
public:
    // Whether the local file holds counters or golden runs the last push did not carry (false
    // for a file without any: nothing to connect for).
    bool Changed(QSqlDatabase& local);
    // Returns an empty text, or what went wrong (the caller retries later).
    QString Push(QSqlDatabase& local, QSqlDatabase& line, const QString& station, std::int64_t nowMs);

private:
    QString pushed_;  // what the local file held at the last push that succeeded
};

}  // namespace records
