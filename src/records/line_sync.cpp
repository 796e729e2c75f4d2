/*
 * Pushes unsent local records and change-log entries to the line database and reports how far it
 * got, either from a background thread (LineSync::Run) or once on the caller's thread (SyncNow).
 * Both build a Pusher, which holds one local SQLite connection and one PostgreSQL connection under
 * its own name. It opens each lazily and closes it after most failures, so the next call reopens
 * it. A round counts what is waiting, sends batches until none remain or an error stops it, and
 * pushes the fixture data only once nothing is waiting. Run shares status_, stop_ and nudged_ with
 * the public members under mutex_ and sleeps on wake_ between rounds, with doubling pauses after
 * errors.
 */
#include "records/line_sync.h"

#include <QDateTime>

#include "records/fixture_sync.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "records/local_database.h"
#include "records/record_sql.h"
#include "records/schema.h"

namespace records {
namespace {

// One pass of the work shared by the thread and SyncNow: both connections, one batch at a time.
class Pusher {
public:
    // The process-wide counter gives each Pusher its own connection name (records-line-0,
    // records-line-1, …), so the thread's Pusher and a SyncNow Pusher never share a named Qt
    // connection.
    explicit Pusher(const LineSync::Options& options) : options_(options) {
        static std::atomic<int> next{0};
        lineName_ = QStringLiteral("records-line-%1").arg(next.fetch_add(1));
    }
    // Only the line connection is removed here; local_ removes its own in its destructor.
    ~Pusher() { CloseLine(); }

    // Records waiting, or -1 with `error` set.
    long long Waiting(QString* error) {
        if (!OpenLocal(error)) return -1;
        QSqlQuery q(local_.Db());
        // Only rows with synced = 0 count: sent rows are 1 and set-aside rows are 2, so neither
        // keeps the queue looking busy.
        if (!q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM records WHERE synced = 0) + "
                                   "(SELECT COUNT(*) FROM change_log WHERE synced = 0)")) ||
            !q.next()) {
            *error = QStringLiteral("cannot read the local records: ") + q.lastError().text();
            // Closing makes the next OpenLocal reopen the file instead of reusing a connection
            // that just failed.
            local_.Close();
            return -1;
        }
        return q.value(0).toLongLong();
    }

    // Sends one batch; the number of items sent (0: nothing was waiting), or -1 with `error`.
    long long PushBatch(QString* error) {
        if (!OpenLocal(error)) return -1;
        Batch batch;
        QString readError;
        // Each list is capped at options_.batch, so one batch can hold up to twice that, e.g. 500
        // records plus 500 changes. Changes are read only when the records were read without
        // error.
        batch.records = UnsentRecords(local_.Db(), options_.batch, &readError);
        if (readError.isEmpty()) batch.changes = UnsentChanges(local_.Db(), options_.batch, &readError);
        if (!readError.isEmpty()) {
            *error = QStringLiteral("cannot read the local records: ") + readError;
            local_.Close();
            return -1;
        }
        // Returning before OpenLine means an empty queue never contacts the server.
        if (batch.Empty()) return 0;
        if (!OpenLine(error)) return -1;
        // The whole batch goes in one line transaction, so a failure leaves nothing of it there.
        if (!line_.transaction()) return LineFailed(error, line_.lastError());
        QString code;
        if (QString e = InsertBatch(line_, Engine::Line, batch, &code); !e.isEmpty()) {
            line_.rollback();
            // One item the server refuses must not hold back the others: sort them out alone.
            if (IsDataRefusal(code)) return PushOneByOne(batch, error);
            *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), e.trimmed());
            CloseLine();
            return -1;
        }
        // LineFailed rolls back and drops the connection, and the batch stays unsent for the next
        // round.
        if (!line_.commit()) return LineFailed(error, line_.lastError());
        // Only now are they in the line database; a failure here sends them again later.
        if (!MarkSent(batch, error)) return -1;
        return static_cast<long long>(batch.Size());
    }

    // The fixture counters and golden runs, once the records are across; false with `error`.
    bool PushFixtures(QString* error) {
        if (!OpenLocal(error)) return false;
        // Changed is judged on the local file alone, so with no new fixture data no line
        // connection is opened.
        if (!fixtures_.Changed(local_.Db())) return true;  // nothing new: no connection needed
        if (!OpenLine(error)) return false;
        if (QString e = fixtures_.Push(local_.Db(), line_, options_.station, QDateTime::currentMSecsSinceEpoch());
            !e.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), e.trimmed());
            CloseLine();
            return false;
        }
        return true;
    }

    // Items the line database refused, or -1 with `error`.
    long long Refused(QString* error) {
        // On failure the local connection stays open, unlike in Waiting.
        if (!OpenLocal(error)) return -1;
        QSqlQuery q(local_.Db());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sync_refused")) || !q.next()) {
            *error = QStringLiteral("cannot read the local records: ") + q.lastError().text();
            return -1;
        }
        return q.value(0).toLongLong();
    }

    // "id: reason" of every refused item, oldest first.
    QStringList RefusedReasons() {
        // Errors are swallowed: a failed open or query gives an empty or partial list. The first
        // field is "record" or "change", as SetAside writes it.
        QStringList out;
        QString error;
        if (!OpenLocal(&error)) return out;
        QSqlQuery q(local_.Db());
        if (q.exec(QStringLiteral("SELECT item, id, reason FROM sync_refused ORDER BY time_ms, id")))
            while (q.next())
                out << QStringLiteral("%1 %2: %3").arg(q.value(0).toString(), q.value(1).toString(),
                                                      q.value(2).toString());
        return out;
    }

    // Puts the refused items back in the queue. False with `error`.
    bool ReturnRefused(QString* error) {
        if (!OpenLocal(error)) return false;
        QSqlDatabase& db = local_.Db();
        QSqlQuery q(db);
        // One local transaction resets both tables from 2 to 0 and empties sync_refused, so the
        // refused items go back into the queue all together or not at all.
        const bool ok = db.transaction() && q.exec(QStringLiteral("UPDATE records SET synced = 0 WHERE synced = 2")) &&
                        q.exec(QStringLiteral("UPDATE change_log SET synced = 0 WHERE synced = 2")) &&
                        q.exec(QStringLiteral("DELETE FROM sync_refused")) && db.commit();
        if (!ok) {
            *error = QStringLiteral("cannot return the refused records: ") + q.lastError().text();
            db.rollback();
        }
        return ok;
    }

private:
    // Each item of a refused batch in a transaction of its own; those refused for their data
    // are set aside with the reason. The items handled, or -1 with `error`.
    long long PushOneByOne(const Batch& batch, QString* error) {
        // Records come first and then changes, each alone in its batch, matching the order
        // InsertBatch saw them in.
        std::vector<Batch> singles;
        for (const TestRecord& r : batch.records) singles.push_back(Batch{{r}, {}});
        for (const ChangeEntry& c : batch.changes) singles.push_back(Batch{{}, {c}});
        long long handled = 0;
        for (const Batch& one : singles) {
            // A transaction per item lets a refused item roll back alone.
            if (!line_.transaction()) return LineFailed(error, line_.lastError());
            QString code;
            const QString e = InsertBatch(line_, Engine::Line, one, &code);
            if (e.isEmpty()) {
                if (!line_.commit()) return LineFailed(error, line_.lastError());
                // Marking right after each commit means items already sent are not sent again if a
                // later item stops the pass.
                if (!MarkSent(one, error)) return -1;
            } else {
                line_.rollback();
                // A refusal not about the data, such as a dropped connection, ends the pass with
                // -1. Items handled before it keep their marks.
                if (!IsDataRefusal(code)) {
                    *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), e.trimmed());
                    CloseLine();
                    return -1;
                }
                if (!SetAside(one, e.trimmed(), error)) return -1;
            }
            // Set-aside items count as handled, so a batch of 3 with 1 refused returns 3. Run then
            // keeps looping, and the recount no longer sees the refused item.
            ++handled;
        }
        return handled;
    }

    // The item is marked 2 in its table and its reason written to sync_refused in one local
    // transaction. INSERT OR REPLACE keeps one note per id, so a second refusal overwrites the
    // first reason.
    bool SetAside(const Batch& one, const QString& reason, QString* error) {
        const bool record = !one.records.empty();
        const QString id = record ? one.records.front().id : one.changes.front().id;
        QSqlDatabase& db = local_.Db();
        QSqlQuery q(db);
        bool ok = db.transaction();
        ok = ok && q.prepare(record ? QStringLiteral("UPDATE records SET synced = 2 WHERE id = ?")
                                    : QStringLiteral("UPDATE change_log SET synced = 2 WHERE id = ?"));
        q.bindValue(0, id);
        ok = ok && q.exec();
        QSqlQuery note(db);
        ok = ok && note.prepare(QStringLiteral("INSERT OR REPLACE INTO sync_refused (id, item, reason, time_ms) "
                                               "VALUES (?, ?, ?, ?)"));
        note.bindValue(0, id);
        note.bindValue(1, record ? QStringLiteral("record") : QStringLiteral("change"));
        note.bindValue(2, reason);
        // time_ms orders the list RefusedReasons returns.
        note.bindValue(3, QDateTime::currentMSecsSinceEpoch());
        ok = ok && note.exec() && db.commit();
        if (!ok) {
            *error = QStringLiteral("cannot set a refused record aside: ") + db.lastError().text();
            db.rollback();
            local_.Close();
        }
        return ok;
    }

    bool OpenLocal(QString* error) {
        if (local_.IsOpen()) return true;
        // Opened without the quick check (check = false), so reopening here does not scan the
        // whole file. Open still brings the schema up to date.
        const auto opened = local_.Open(options_.localPath, false);
        if (!opened.ok) {
            *error = opened.error;
            local_.Close();
        }
        return opened.ok;
    }

    bool OpenLine(QString* error) {
        if (line_.isValid() && line_.isOpen()) return true;
        // Dropping any stale connection first frees lineName_ for addDatabase.
        CloseLine();
        line_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), lineName_);
        line_.setHostName(options_.line.host);
        line_.setPort(options_.line.port);
        line_.setDatabaseName(options_.line.database);
        line_.setUserName(options_.line.user);
        // The PostgreSQL client waits at most 5 seconds to connect, which bounds how long one
        // round blocks on an absent server.
        line_.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!line_.open()) {
            *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), line_.lastError().text().trimmed());
            CloseLine();
            return false;
        }
        // The line schema is migrated on every fresh connection before anything is inserted.
        if (QString e = Migrate(line_, Engine::Line); !e.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), e);
            CloseLine();
            return false;
        }
        return true;
    }

    // Returning -1 lets the long long callers write return LineFailed(...) directly.
    long long LineFailed(QString* error, const QSqlError& e) {
        *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), e.text().trimmed());
        line_.rollback();
        CloseLine();  // a dropped connection is opened anew on the next try
        return -1;
    }

    void CloseLine() {
        if (line_.isValid()) {
            line_.close();
            // line_ is emptied before removeDatabase, because Qt expects no QSqlDatabase object to
            // still refer to a connection it removes.
            line_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(lineName_);
        }
    }

    bool MarkSent(const Batch& batch, QString* error) {
        QSqlDatabase& db = local_.Db();
        auto mark = [&](const char* table, const QStringList& ids) {
            // Ids are bound 200 per UPDATE: 450 ids give statements of 200, 200 and 50
            // placeholders.
            for (int first = 0; first < ids.size(); first += 200) {
                const QStringList chunk = ids.mid(first, 200);
                QStringList marks;
                for (int i = 0; i < chunk.size(); ++i) marks << QStringLiteral("?");
                QSqlQuery q(db);
                q.prepare(QStringLiteral("UPDATE %1 SET synced = 1 WHERE id IN (%2)")
                              .arg(QLatin1String(table), marks.join(QLatin1Char(','))));
                for (int i = 0; i < chunk.size(); ++i) q.bindValue(i, chunk[i]);
                if (!q.exec()) {
                    *error = QStringLiteral("cannot mark records as sent: ") + q.lastError().text();
                    return false;
                }
            }
            return true;
        };
        QStringList records, changes;
        for (const TestRecord& r : batch.records) records << r.id;
        for (const ChangeEntry& c : batch.changes) changes << c.id;
        if (!db.transaction()) {
            *error = QStringLiteral("cannot mark records as sent: ") + db.lastError().text();
            return false;
        }
        // Both tables are marked in one local transaction. On failure nothing is marked, so the
        // batch is sent again, which the idempotent insert tolerates.
        if (!mark("records", records) || !mark("change_log", changes)) {
            db.rollback();
            local_.Close();
            return false;
        }
        if (!db.commit()) {
            *error = QStringLiteral("cannot mark records as sent: ") + db.lastError().text();
            db.rollback();
            return false;
        }
        return true;
    }

    // A reference: the Options must outlive the Pusher. In Run it is LineSync::options_, in
    // SyncNow the caller's argument.
    const LineSync::Options& options_;
    LocalDatabase local_;
    QString lineName_;
    FixtureSync fixtures_;
    QSqlDatabase line_;
};

}  // namespace

QString DescribeLineStatus(const LineSync::Status& s) {
    // The refused count is added only when non-zero, e.g. 12 waiting and 3 refused give "line
    // database: 12 waiting, 3 refused".
    const QString refused = s.refused ? QStringLiteral(", %1 refused").arg(s.refused) : QString();
    switch (s.state) {
        case LineSync::State::Starting: return QStringLiteral("line database: connecting");
        case LineSync::State::Synced: return QStringLiteral("line database: synced") + refused;
        case LineSync::State::Waiting: return QStringLiteral("line database: %1 waiting").arg(s.waiting) + refused;
        case LineSync::State::Unreachable:
            // Unreachable with 12 waiting, none refused and reason r reads "line database
            // unreachable (12 waiting): r".
            return QStringLiteral("line database unreachable (%1 waiting%2): %3").arg(s.waiting).arg(refused, s.reason);
    }
    return QString();
}

LineSync::LineSync(Options options) : options_(std::move(options)) {}

LineSync::~LineSync() { Stop(); }

void LineSync::Start() {
    // A second Start while the thread runs does nothing. After Stop has joined, Start clears stop_
    // and runs again.
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void LineSync::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Run sees stop_ at the top of each round, after each batch and in its pause, so join
        // waits at most for the batch in flight.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LineSync::Nudge() {
    {
        std::lock_guard lock(mutex_);
        // The pause ends early only when the last round had no error, so a nudge never shortens a
        // back-off. nudged_ is cleared after each pause either way.
        nudged_ = true;
    }
    wake_.notify_all();
}

LineSync::Status LineSync::CurrentStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void LineSync::Run() {
    // Created on the worker thread, because each connection may be used only on the thread that
    // opened it.
    Pusher pusher(options_);
    std::chrono::milliseconds delay = options_.firstRetry;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        QString error;
        long long waiting = pusher.Waiting(&error);
        long long sent = 0;
        while (error.isEmpty() && waiting > 0) {
            sent = pusher.PushBatch(&error);
            if (sent <= 0) break;
            // The recount after each batch feeds the status. If it fails, error is set and the
            // loop ends.
            waiting = pusher.Waiting(&error);
            // The lock is taken per batch, so CurrentStatus sees progress during a long round.
            std::lock_guard lock(mutex_);
            status_.sent += sent;
            status_.waiting = waiting;
            status_.state = waiting > 0 ? State::Waiting : State::Synced;
            if (stop_) return;
        }
        // Fixture data goes only once the queue is empty. Its failure makes the round Unreachable
        // below.
        if (error.isEmpty() && waiting == 0) pusher.PushFixtures(&error);
        std::chrono::milliseconds pause = options_.idlePoll;
        QString refusedError;
        const long long refused = pusher.Refused(&refusedError);
        {
            std::lock_guard lock(mutex_);
            // A failed count keeps the previous one.
            if (refused >= 0) status_.refused = refused;
            if (!error.isEmpty()) {
                status_.state = State::Unreachable;
                status_.reason = error;
                // waiting is -1 when the count itself failed, and then the last known count stays.
                if (waiting >= 0) status_.waiting = waiting;
                pause = delay;
                // With firstRetry 1 s and maxRetry 60 s, successive errors pause 1, 2, 4, 8, 16,
                // 32, then 60 s, since 64 s is capped.
                delay = std::min(delay * 2, options_.maxRetry);
            } else {
                status_.state = waiting > 0 ? State::Waiting : State::Synced;
                status_.waiting = waiting;
                status_.reason.clear();
                delay = options_.firstRetry;
            }
        }
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wake-ups and ends the pause on Stop, or on a nudge
        // after a clean round.
        wake_.wait_for(lock, pause, [&] { return stop_ || (nudged_ && error.isEmpty()); });
        nudged_ = false;
    }
}

LineSync::Status LineSync::SyncNow(const Options& options) {
    // A Pusher of its own on the caller's thread, so nothing is shared with a running LineSync.
    Pusher pusher(options);
    Status status;
    QString error;
    // If returning the refused items fails, nothing is sent and the counts stay zero.
    if (options.retryRefused && !pusher.ReturnRefused(&error)) {
        status.state = State::Unreachable;
        status.reason = error;
        return status;
    }
    for (;;) {
        const long long sent = pusher.PushBatch(&error);
        // 0 means the queue is empty and -1 means error is set. Either ends the loop.
        if (sent <= 0) break;
        status.sent += sent;
    }
    if (error.isEmpty()) pusher.PushFixtures(&error);
    // With an earlier error, this count's own failure goes to status.reason, which the next lines
    // overwrite, so the first error is the one reported.
    const long long waiting = pusher.Waiting(error.isEmpty() ? &error : &status.reason);
    status.waiting = waiting < 0 ? 0 : waiting;
    status.reason = error;
    status.state = !error.isEmpty() ? State::Unreachable : status.waiting ? State::Waiting : State::Synced;
    QString ignored;
    // A failed count is reported as 0.
    status.refused = std::max(0LL, pusher.Refused(&ignored));
    status.refusedReasons = pusher.RefusedReasons();
    return status;
}

}  // namespace records
