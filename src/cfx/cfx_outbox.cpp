/*
 * Keeps IPC-CFX messages in a table of the records database and tracks, in a single progress row,
 * the last record already turned into messages. Convert reads the records past that progress
 * inside a write transaction, builds the messages of each finished set, inserts them keyed by
 * UniqueID and moves the progress, all or nothing. A sender reads state-0 rows through Waiting and
 * marks each one accepted (state 1) or set aside with a reason (state 2), and ReturnSetAside moves
 * state 2 back to 0. Pending repeats Convert's work without keeping it.
 */
#include "cfx/cfx_outbox.h"

#include <QSqlError>
#include <QSqlQuery>

#include "cfx/cfx_messages.h"
#include "records/record_sql.h"

namespace cfx {
namespace {

constexpr int kRecordsPerPass = 2000;  // more than any station's positions, so a set always fits

}  // namespace

Outbox::Outbox(QString path, QString source) : path_(std::move(path)), source_(std::move(source)) {}

// Always returns false, so callers can write `return Fail(...)`; a null error pointer simply drops
// the text.
bool Outbox::Fail(QString* error, const QString& what, const QString& why) {
    if (error) *error = what + QStringLiteral(": ") + why;
    return false;
}

// A failed open closes the connection again, so the next call tries afresh.
bool Outbox::Open(QString* error) {
    if (db_.IsOpen()) return true;
    const auto opened = db_.Open(path_, false);
    if (!opened.ok) {
        if (error) *error = opened.error;
        db_.Close();
    }
    return opened.ok;
}

// Returns the seq of the last record already converted, or -1 on failure; only the row with id 1
// is ever read or written.
long long Outbox::Progress(QString* error) {
    QSqlQuery q(db_.Db());
    if (!q.exec(QStringLiteral("SELECT record_seq FROM cfx_progress WHERE id = 1"))) {
        Fail(error, QStringLiteral("cannot read the CFX progress"), q.lastError().text());
        return -1;
    }
    // An existing row is the answer. Otherwise the row is created at the highest seq in records (0
    // when empty), OR IGNORE leaves untouched a row written meanwhile, and the row is read back.
    if (q.next()) return q.value(0).toLongLong();
    // The first time: begin after what the file holds (history is not published).
    if (!q.exec(QStringLiteral("INSERT OR IGNORE INTO cfx_progress (id, record_seq) "
                               "SELECT 1, COALESCE(MAX(seq), 0) FROM records")) ||
        !q.exec(QStringLiteral("SELECT record_seq FROM cfx_progress WHERE id = 1")) || !q.next()) {
        Fail(error, QStringLiteral("cannot start the CFX progress"), q.lastError().text());
        return -1;
    }
    return q.value(0).toLongLong();
}

// Returns the rows inserted, which can be fewer than the messages built when some UniqueIDs are
// already stored; 0 when nothing is new or everything must wait.
long long Outbox::Convert(std::int64_t nowMs, std::int64_t settleMs, QString* error) {
    if (!Open(error)) return -1;
    QSqlDatabase& db = db_.Db();
    QSqlQuery tx(db);
    // Nothing new (the usual answer): no write lock is taken, so the writer never waits.
    const long long seen = Progress(error);
    if (seen < 0) return -1;
    {
        QSqlQuery any(db);
        // A single row is enough to know whether there is work.
        any.prepare(QStringLiteral("SELECT 1 FROM records WHERE seq > ? LIMIT 1"));
        any.bindValue(0, seen);
        if (!any.exec())
            return Fail(error, QStringLiteral("cannot read the records"), any.lastError().text()),
                   -1;
        if (!any.next()) return 0;
    }
    // Taken for writing at once: a read turned into a write later could find the writer first.
    if (!tx.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return Fail(error, QStringLiteral("cannot start"), tx.lastError().text()), -1;
    // Every failure after BEGIN must roll back, or the write lock would stay held on this
    // connection.
    auto failed = [&](const QString& what, const QString& why) {
        tx.exec(QStringLiteral("ROLLBACK"));
        Fail(error, what, why);
        return -1LL;
    };
    // Read again under the lock, since another converter may have moved the progress after the
    // first read.
    const long long progress = Progress(error);
    // Progress has already set `error`, so this path only rolls back.
    if (progress < 0) return tx.exec(QStringLiteral("ROLLBACK")), -1;
    QString readError;
    const std::vector<records::TestRecord> stored =
        records::RecordsAfter(db, progress, kRecordsPerPass, &readError);
    if (!readError.isEmpty()) return failed(QStringLiteral("cannot read the records"), readError);
    if (stored.empty()) return tx.exec(QStringLiteral("ROLLBACK")), 0;
    // The newest set (and anything after its first record) waits while it may be incomplete:
    // ended moments ago, or cut by the size of one pass.
    std::size_t cut = stored.size();
    // Sets come back in the order of their first record, so `tail` is the set whose first record
    // comes last in this batch.
    const auto sets = GroupSets(stored);
    const auto& tail = sets.back();
    // The tail waits when it ended less than settleMs ago, or when the batch is full and holds
    // more than one set, since the tail may continue past the limit. E.g. settleMs 3000, now
    // 10000, tail end 8000: 2000 < 3000, so it waits.
    if (nowMs - tail.front().endMs < settleMs ||
        (stored.size() == std::size_t(kRecordsPerPass) && sets.size() > 1)) {
        // cut becomes the index of the tail's first record, so everything from there on waits,
        // including later records of older sets.
        for (cut = 0; stored[cut].id != tail.front().id; ++cut) {
        }
    }
    // A cut of 0 means the tail starts the batch: nothing is ready and the progress does not move.
    if (cut == 0) return tx.exec(QStringLiteral("ROLLBACK")), 0;
    const std::vector<records::TestRecord> taken(stored.begin(), stored.begin() + long(cut));
    long long added = 0;
    // Unconfirmed records get no messages but still count as taken, so the progress moves past
    // them and they are never converted later.
    std::vector<records::TestRecord> tested = taken;
    std::erase_if(tested, [](const records::TestRecord& r) { return !r.confirmed; });
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT OR IGNORE INTO cfx_outbox (unique_id, name, transaction_id, envelope, "
        "made_ms) VALUES (?, ?, ?, ?, ?)"));
    // Grouped again after filtering, so each set holds only confirmed records and its transaction
    // id comes from its first confirmed record.
    for (const auto& set : GroupSets(tested)) {
        const QString transaction = TransactionId(set);
        for (const Message& m : SetMessages(set)) {
            insert.bindValue(0, m.uniqueId);
            insert.bindValue(1, m.name);
            insert.bindValue(2, transaction);
            insert.bindValue(3, QString::fromUtf8(EnvelopeJson(m, source_)));
            insert.bindValue(4, qint64(nowMs));
            if (!insert.exec())
                return failed(QStringLiteral("cannot store a CFX message"),
                              insert.lastError().text());
            // OR IGNORE affects 0 rows for a UniqueID already stored, so a rebuilt set adds
            // nothing twice.
            added += insert.numRowsAffected();
        }
    }
    QSqlQuery mark(db);
    mark.prepare(QStringLiteral(
        "UPDATE cfx_progress SET record_seq = (SELECT seq FROM records WHERE id = ?) "
        "WHERE id = 1"));
    // The progress moves to the seq of the last taken record, even an unconfirmed one.
    mark.bindValue(0, taken.back().id);
    if (!mark.exec())
        return failed(QStringLiteral("cannot store the CFX progress"), mark.lastError().text());
    // The inserts and the progress commit together; any failure before this point leaves both
    // unchanged.
    if (!tx.exec(QStringLiteral("COMMIT")))
        return failed(QStringLiteral("cannot store CFX messages"), tx.lastError().text());
    return added;
}

// Only state-0 rows past afterSeq, so a sender can page past the rows it already holds; an empty
// vector on failure, with `error` set.
std::vector<Outbox::Item> Outbox::Waiting(long long afterSeq, int limit, QString* error) {
    std::vector<Item> out;
    if (!Open(error)) return out;
    QSqlQuery q(db_.Db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT seq, unique_id, name, envelope FROM cfx_outbox WHERE state = 0 AND seq > ? "
        "ORDER BY seq LIMIT ?"));
    q.bindValue(0, afterSeq);
    q.bindValue(1, limit);
    if (!q.exec()) {
        Fail(error, QStringLiteral("cannot read the CFX messages"), q.lastError().text());
        return out;
    }
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                       q.value(3).toString().toUtf8()});
    return out;
}

// Matches by seq alone; an unknown seq updates nothing and still returns true.
bool Outbox::MarkAccepted(long long seq, std::int64_t nowMs, QString* error) {
    if (!Open(error)) return false;
    QSqlQuery q(db_.Db());
    q.prepare(QStringLiteral("UPDATE cfx_outbox SET state = 1, done_ms = ? WHERE seq = ?"));
    q.bindValue(0, qint64(nowMs));
    q.bindValue(1, seq);
    return q.exec() ||
           Fail(error, QStringLiteral("cannot mark a CFX message as sent"), q.lastError().text());
}

bool Outbox::SetAside(long long seq, const QString& reason, std::int64_t nowMs, QString* error) {
    if (!Open(error)) return false;
    QSqlQuery q(db_.Db());
    q.prepare(
        QStringLiteral("UPDATE cfx_outbox SET state = 2, reason = ?, done_ms = ? WHERE seq = ?"));
    q.bindValue(0, reason);
    q.bindValue(1, qint64(nowMs));
    q.bindValue(2, seq);
    return q.exec() ||
           Fail(error, QStringLiteral("cannot set a CFX message aside"), q.lastError().text());
}

// The reasons are cleared but each seq stays, so returned messages come back ahead of newer ones
// in Waiting.
bool Outbox::ReturnSetAside(QString* error) {
    if (!Open(error)) return false;
    QSqlQuery q(db_.Db());
    return q.exec(QStringLiteral("UPDATE cfx_outbox SET state = 0, reason = '' WHERE state = 2")) ||
           Fail(error, QStringLiteral("cannot return the set-aside CFX messages"),
                q.lastError().text());
}

long long Outbox::CountWaiting(QString* error) {
    if (!Open(error)) return -1;
    QSqlQuery q(db_.Db());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM cfx_outbox WHERE state = 0")) || !q.next())
        return Fail(error, QStringLiteral("cannot count the CFX messages"), q.lastError().text()),
               -1;
    return q.value(0).toLongLong();
}

long long Outbox::CountSetAside(QString* error) {
    if (!Open(error)) return -1;
    QSqlQuery q(db_.Db());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM cfx_outbox WHERE state = 2")) || !q.next())
        return Fail(error, QStringLiteral("cannot count the CFX messages"), q.lastError().text()),
               -1;
    return q.value(0).toLongLong();
}

QStringList Outbox::SetAsideList(QString* error) {
    QStringList out;
    if (!Open(error)) return out;
    QSqlQuery q(db_.Db());
    if (!q.exec(QStringLiteral(
            "SELECT name, unique_id, reason FROM cfx_outbox WHERE state = 2 ORDER BY seq"))) {
        Fail(error, QStringLiteral("cannot read the CFX messages"), q.lastError().text());
        return out;
    }
    while (q.next())
        out << QStringLiteral("%1 %2: %3")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return out;
}

// Waiting rows come first, read from seq 0 with a very large limit, then the messages Convert
// would add; unlike Convert it applies no settle time and no per-pass cut, so sets still in
// progress appear too.
std::vector<QByteArray> Outbox::Pending(QString* error) {
    std::vector<QByteArray> out;
    if (!Open(error)) return out;
    QSqlDatabase& db = db_.Db();
    QString e;
    for (const Item& item : Waiting(0, 1 << 30, &e)) out.push_back(item.envelope);
    if (!e.isEmpty()) return Fail(error, QStringLiteral("cannot read"), e), out;
    // Read in a transaction that is rolled back: the progress row of a first look is not kept.
    if (!db.transaction())
        return Fail(error, QStringLiteral("cannot start"), db.lastError().text()), out;
    long long progress = Progress(error);
    // Each pass reads the records after the progress and advances to the last one's seq; the loop
    // ends on an empty read, a read error, or when that seq cannot be found.
    while (progress >= 0) {
        const std::vector<records::TestRecord> stored =
            records::RecordsAfter(db, progress, 1 << 30, &e);
        if (!e.isEmpty()) {
            Fail(error, QStringLiteral("cannot read the records"), e);
            break;
        }
        if (stored.empty()) break;
        std::vector<records::TestRecord> tested = stored;
        std::erase_if(tested, [](const records::TestRecord& r) { return !r.confirmed; });
        for (const auto& set : GroupSets(tested))
            for (const Message& m : SetMessages(set)) out.push_back(EnvelopeJson(m, source_));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT seq FROM records WHERE id = ?"));
        q.bindValue(0, stored.back().id);
        if (!q.exec() || !q.next()) break;
        progress = q.value(0).toLongLong();
    }
    db.rollback();
    return out;
}

}  // namespace cfx
