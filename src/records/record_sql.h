#pragma once
// Reading and writing records and change-log entries on either engine, bound values only.
// Inserting is idempotent by id: a row already there is left as it is.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <vector>

#include "records/schema.h"
#include "records/test_record.h"
#include "records/time_range.h"

namespace records {

struct Batch {
    std::vector<TestRecord> records;
    std::vector<ChangeEntry> changes;
    bool Empty() const { return records.empty() && changes.empty(); }
    std::size_t Size() const { return records.size() + changes.size(); }
};

// Inserts the batch inside the caller's transaction. Returns an empty text or the error;
// `code` gets the driver's code of a failed statement (PostgreSQL: its SQLSTATE).
QString InsertBatch(QSqlDatabase& db, Engine engine, const Batch& batch, QString* code = nullptr);

// Marks a counter reset of the change's station after every record stored so far (local
// database only), inside the caller's transaction. Returns an empty text or the error.
QString InsertCounterReset(QSqlDatabase& db, const ChangeEntry& change);

// True when a PostgreSQL SQLSTATE says the data itself was refused (a data exception or a
// constraint), so sending it again would be refused again; anything else may pass later.
bool IsDataRefusal(const QString& sqlState);

// Records whose end lies in [fromMs, toMs), oldest first, with their reasons and set-up text.
// `error` gets what went wrong (and the result is empty).
std::vector<TestRecord> RecordsBetween(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs,
                                       QString* error);
// Records of a range (see time_range.h) whose end also lies in [fromMs, toMs), oldest first.
std::vector<TestRecord> RecordsIn(QSqlDatabase& db, const TimeRange& range, std::int64_t fromMs,
                                  std::int64_t toMs, QString* error);
// Up to `limit` records (with reasons and set-up) or change-log entries the line database does
// not hold yet, oldest first (local database only).
std::vector<TestRecord> UnsentRecords(QSqlDatabase& db, int limit, QString* error);
// Up to `limit` records whose result the MES has not received yet (a mark, not delivered, not
// set aside), oldest first (local database only).
std::vector<TestRecord> MesDueRecords(QSqlDatabase& db, int limit, QString* error);
std::vector<ChangeEntry> UnsentChanges(QSqlDatabase& db, int limit, QString* error);
// Up to `limit` records (with reasons and set-up) stored after sequence number `afterSeq`, in
// storage order (local database only).
std::vector<TestRecord> RecordsAfter(QSqlDatabase& db, long long afterSeq, int limit, QString* error);

// Change-log entries whose time lies in [fromMs, toMs), oldest first.
std::vector<ChangeEntry> ChangesBetween(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs,
                                        QString* error);

// The per-channel spans as stored: [[last,lowest,highest],...].
QString ChannelsText(const std::vector<ChannelSpan>& channels);
std::vector<ChannelSpan> ChannelsFromText(const QString& text);

}  // namespace records
