#pragma once
// The check-outs as the records file keeps them (local database only): a record with an MES mark
// waits (mes_sent 0) until the MES received its result (1) or refused it for its content (2, set
// aside in mes_refused with the reason until resent). Bound values only.
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <vector>

namespace mes {

struct QueueCounts {
    long long waiting = 0;
    long long refused = 0;
};
// -1 in both, with `error`, when the file cannot be read.
QueueCounts CountCheckOuts(QSqlDatabase& db, QString* error);

bool MarkDelivered(QSqlDatabase& db, const QString& id, QString* error);
bool SetAside(QSqlDatabase& db, const QString& id, const QString& reason, std::int64_t nowMs, QString* error);
// Puts every refused check-out back in the queue.
bool ReturnRefused(QSqlDatabase& db, QString* error);

struct ListedCheckOut {
    QString id, serial, verdict, mes, reason;
    std::int64_t endMs = 0;
    int attempt = 0;
};
// Waiting (or, with `refused`, refused) check-outs, oldest first, at most `limit`.
std::vector<ListedCheckOut> ListCheckOuts(QSqlDatabase& db, bool refused, int limit, QString* error);

}  // namespace mes
