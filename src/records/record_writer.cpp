/*
 * Runs a background thread that stores queued test records, change entries and counter resets in
 * the local database file, in batched transactions, and retries with growing delays. Callers
 * enqueue under the mutex and get a sequence number. The thread copies up to maxBatch items from
 * the front, writes them, and only after the commit removes them and advances durable_, which
 * WaitDurable watches. Per-position counters are updated when an item is enqueued and are merged
 * once with the counts the file holds. A corrupt file is moved aside and replaced, and spooled
 * items are imported on the first successful open.
 */
#include "records/record_writer.h"

#include <QSqlError>
#include <QSqlQuery>

#include "records/local_database.h"
#include "records/record_sql.h"
#include "records/spool.h"

namespace records {

RecordWriter::RecordWriter(Options options) : options_(std::move(options)) {}

RecordWriter::~RecordWriter() { Stop(); }

void RecordWriter::Start() {
    // Starting while the thread already runs does nothing.
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void RecordWriter::Stop() {
    {
        std::lock_guard lock(mutex_);
        // After Stop the thread keeps storing until the queue is empty or the first write fails,
        // and join waits for that.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t RecordWriter::Enqueue(Item item) {
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(mutex_);
        // With a full queue the item is dropped and counted as lost, and the caller gets 0.
        if (queue_.size() >= options_.capacity) {
            ++status_.lost;
            return 0;
        }
        // The first confirmed record after start or after a reset sets the time the counters count
        // from, unless a loaded or reset time is already there.
        if (auto* record = std::get_if<TestRecord>(&item); record && record->confirmed && countersSince_ == 0)
            countersSince_ = record->endMs;
        if (auto* record = std::get_if<TestRecord>(&item); record && record->confirmed)
            counters_.byPosition[{record->col, record->row}].Add(record->verdict);
        if (const auto* reset = std::get_if<CounterReset>(&item)) {
            counters_ = Counters{};
            countersSince_ = reset->change.timeMs;
            countersLoaded_ = true;  // the counts now start here, whatever the file holds
        }
        queue_.push_back(std::move(item));
        // WaitDurable compares this number with durable_, the count of committed items. A dropped
        // item takes no number, which keeps the two in step; items moved to a spool by KeepWaiting
        // never advance durable_, so waits for them time out.
        sequence = queuedUpTo_ = nextSequence_++;
        status_.waiting = queue_.size();
    }
    wake_.notify_one();
    return sequence;
}

std::uint64_t RecordWriter::Submit(TestRecord record) { return Enqueue(std::move(record)); }
std::uint64_t RecordWriter::Submit(ChangeEntry change) { return Enqueue(std::move(change)); }
std::uint64_t RecordWriter::ResetCounters(ChangeEntry change) {
    return Enqueue(CounterReset{std::move(change)});
}

bool RecordWriter::WaitDurable(std::uint64_t sequence, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns false when the timeout passes before the item is committed.
    return durableChanged_.wait_for(lock, timeout, [&] { return durable_.load() >= sequence; });
}

std::size_t RecordWriter::KeepWaiting(QString* where, QString* error) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return 0;
    std::vector<SpoolItem> items;
    for (const Item& item : queue_) {
        SpoolItem s;
        if (const auto* r = std::get_if<TestRecord>(&item)) {
            s.record = *r;
        } else if (const auto* c = std::get_if<ChangeEntry>(&item)) {
            s.kind = SpoolItem::Kind::Change;
            s.change = *c;
        } else {
            s.kind = SpoolItem::Kind::CounterReset;
            s.change = std::get<CounterReset>(item).change;
        }
        items.push_back(std::move(s));
    }
    // If the spool cannot be written, this returns 0 and the queue keeps every item.
    const QString path = KeepInSpool(options_.path, items, error);
    if (path.isEmpty()) return 0;
    if (where) *where = path;
    queue_.clear();
    status_.waiting = 0;
    return items.size();
}

int RecordWriter::WaitingWithSerial(const QString& serial) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Item& item : queue_)
        if (const auto* r = std::get_if<TestRecord>(&item); r && r->confirmed && r->serial == serial) ++n;
    return n;
}

RecordWriter::Status RecordWriter::CurrentStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

Counters RecordWriter::CurrentCounters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

void RecordWriter::SetNotStored(const QString& reason) {
    std::lock_guard lock(mutex_);
    status_.state = State::NotStored;
    status_.reason = reason;
}

void RecordWriter::WaitRetry(std::chrono::milliseconds& delay) {
    std::unique_lock lock(mutex_);
    // Waits for the delay or until Stop, then doubles the delay up to maxRetry. Example with 0.5 s
    // and 8 s: 0.5, 1, 2, 4, 8, 8 s.
    wake_.wait_for(lock, delay, [&] { return stop_; });
    delay = std::min(delay * 2, options_.maxRetry);
}

bool RecordWriter::EnsureOpen(LocalDatabase& db) {
    if (db.IsOpen()) return true;
    LocalDatabase::Opened opened = db.Open(options_.path);
    // A corrupt file is moved aside and opened once more as a new file; if the move fails, nothing
    // is stored and the reason is shown.
    if (!opened.ok && opened.corrupt) {
        db.Close();
        const QString aside = LocalDatabase::MoveAside(options_.path);
        if (aside.isEmpty()) {
            SetNotStored(opened.error + QStringLiteral("; it could not be moved aside"));
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            status_.movedAside = aside;
        }
        opened = db.Open(options_.path);
    }
    if (!opened.ok) {
        db.Close();
        SetNotStored(opened.error);
        return false;
    }
    opened_ = true;
    // Records kept when the station last closed without storing them, before the counters.
    if (!spoolImported_) {
        const SpoolImport imported = ImportSpools(db.Db(), options_.path);
        std::lock_guard lock(mutex_);
        // A failed import leaves spoolImported_ false, so the next open tries again, and its
        // message is shown in place of the summary.
        if (imported.error.isEmpty()) {
            spoolImported_ = true;
            if (imported.items)
                status_.imported = QStringLiteral("%1 kept records imported from %2")
                                       .arg(imported.items)
                                       .arg(imported.files.join(QStringLiteral(", ")));
        } else {
            status_.imported = imported.error;
        }
    }
    // Counters since the last reset of this station, added to what was counted meanwhile.
    bool load = false;
    {
        std::lock_guard lock(mutex_);
        // Read under the lock because a reset enqueued meanwhile sets countersLoaded_, and the
        // file's counts must then not be added.
        load = !countersLoaded_;
    }
    if (load) {
        Counters stored;
        QSqlQuery q(db.Db());
        // Confirmed records of this station stored after its latest reset, counted per position;
        // each SUM adds up comparisons that give 1 or 0.
        q.prepare(QStringLiteral(
            "SELECT pos_col, pos_row, COUNT(*), SUM(verdict = 'PASS'), SUM(verdict = 'FAIL') "
            "FROM records WHERE station = ? AND confirmed <> 0 AND seq > (SELECT COALESCE(MAX(after_seq), 0) "
            "FROM counter_resets WHERE station = ?) GROUP BY pos_col, pos_row"));
        q.bindValue(0, options_.station);
        q.bindValue(1, options_.station);
        if (!q.exec()) {
            SetNotStored(QStringLiteral("cannot read the counters: ") + q.lastError().text());
            db.Close();
            return false;
        }
        while (q.next())
            stored.byPosition[{q.value(0).toInt(), q.value(1).toInt()}] =
                Tally{q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()};
        QSqlQuery since(db.Db());
        since.prepare(QStringLiteral("SELECT COALESCE((SELECT MAX(time_ms) FROM counter_resets WHERE station = ?), "
                                     "(SELECT MIN(end_ms) FROM records WHERE station = ?), 0)"));
        since.bindValue(0, options_.station);
        since.bindValue(1, options_.station);
        // The latest reset time, else the earliest record end, else 0; a failed query also gives
        // 0.
        const std::int64_t sinceMs = since.exec() && since.next() ? since.value(0).toLongLong() : 0;
        std::lock_guard lock(mutex_);
        // Loading happens before this open writes any batch, so the items counted at enqueue are
        // not yet in the file and nothing is counted twice.
        if (!countersLoaded_) {
            counters_ += stored;
            if (sinceMs) countersSince_ = sinceMs;  // else what was queued meanwhile, if anything
        }
        countersLoaded_ = true;
    }
    return true;
}

QString RecordWriter::WriteBatch(LocalDatabase& db, const std::deque<Item>& items,
                                 std::size_t count, bool* corrupt) {
    QSqlDatabase& sql = db.Db();
    auto fail = [&](const QString& what, const QSqlError& e) {
        *corrupt = LocalDatabase::IsCorruption(e.nativeErrorCode(), e.text());
        sql.rollback();
        return what + QStringLiteral(": ") + e.text();
    };
    if (!sql.transaction()) return fail(QStringLiteral("cannot start a write"), sql.lastError());
    // Items stay in their order; runs of records and changes go in together.
    Batch batch;
    // Sends the records and changes gathered so far, then starts an empty batch.
    auto flush = [&]() -> QString {
        QString error = InsertBatch(sql, Engine::Local, batch);
        batch = Batch{};
        return error;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Item& item = items[i];
        if (const auto* r = std::get_if<TestRecord>(&item)) {
            batch.records.push_back(*r);
        } else if (const auto* c = std::get_if<ChangeEntry>(&item)) {
            batch.changes.push_back(*c);
        } else {
            const auto& reset = std::get<CounterReset>(item);
            // Everything before the reset is flushed first, so the reset's after_seq covers those
            // records; the reset's own change entry is then logged as well.
            if (QString e = flush(); !e.isEmpty()) return fail(e, sql.lastError());
            if (QString e = InsertCounterReset(sql, reset.change); !e.isEmpty()) return fail(e, sql.lastError());
            batch.changes.push_back(reset.change);
        }
    }
    if (QString e = flush(); !e.isEmpty()) return fail(e, sql.lastError());
    if (options_.faultBeforeCommit) {
        // An optional hook that runs before the commit; a non-empty text from it rolls back the
        // write and counts as a failed write.
        if (QString e = options_.faultBeforeCommit(); !e.isEmpty()) {
            sql.rollback();
            return e;
        }
    }
    if (!sql.commit()) return fail(QStringLiteral("cannot commit"), sql.lastError());
    return QString();
}

void RecordWriter::Run() {
    LocalDatabase db;
    // Open at once: the counters the file holds count from the first frame, and a file that
    // cannot be written shows before the first record waits for it.
    EnsureOpen(db);
    std::chrono::milliseconds delay = options_.firstRetry;
    bool lastAttempt = false;
    for (;;) {
        std::deque<Item> items;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty() && stop_) break;
            // Once stopping, a failed write ends the loop instead of waiting to retry.
            if (stop_) lastAttempt = true;
            // Copies: the queue keeps every item until its batch is committed.
            const std::size_t n = std::min(queue_.size(), options_.maxBatch);
            items.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        QString error;
        bool corrupt = false;
        if (EnsureOpen(db)) {
            error = WriteBatch(db, items, items.size(), &corrupt);
            if (!error.isEmpty()) {
                error = QStringLiteral("%1 (%2)").arg(error, options_.path);
                if (corrupt) {
                    // The next attempt moves the file aside and starts a new one.
                    db.Close();
                    // The file is moved aside now, and the next EnsureOpen creates a new one.
                    const QString aside = LocalDatabase::MoveAside(options_.path);
                    std::lock_guard lock(mutex_);
                    if (aside.isEmpty())
                        corrupt = false;  // left in place: wait and try again like any fault
                    else
                        status_.movedAside = aside;
                }
                SetNotStored(error);
            }
        } else {
            // When the open failed, EnsureOpen has already set the reason.
            error = CurrentStatus().reason;
        }
        if (error.isEmpty()) {
            std::lock_guard lock(mutex_);
            // Enqueue only appends at the back, so the front still holds exactly the items just
            // committed.
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(items.size()));
            durable_.fetch_add(items.size());
            status_.state = State::Stored;
            status_.reason.clear();
            status_.waiting = queue_.size();
            // A success resets the wait before the next failure's retry to its first length.
            delay = options_.firstRetry;
            durableChanged_.notify_all();
            continue;
        }
        if (lastAttempt) break;  // closing: nothing more can be done for what is left
        if (corrupt) continue;   // retry at once on the new file
        db.Close();              // a locked or read-only file may be fine when opened again
        WaitRetry(delay);
    }
}

}  // namespace records
