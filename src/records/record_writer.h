#pragma once
// The one thread that writes the local database. Callers hand it records and change-log entries
// and never wait: items queue in memory (bounded) and are written in batches, each batch one
// transaction. An item is durable once its sequence number is at or below Durable(). While the
// file cannot be written (locked, read-only, corrupt, disk full) testing goes on, the status says
// "records not stored" with the reason and the queue is retried with back-off; a corrupt file is
// moved aside and a new one started.
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

#include "records/counters.h"
#include "records/test_record.h"

namespace records {

class RecordWriter {
public:
    struct Options {
        QString path;                 // the database file
        QString station;              // whose counters are loaded
        std::size_t capacity = 20000;  // items held in memory while the file cannot be written
        std::chrono::milliseconds firstRetry{1000};  // doubles up to maxRetry
        std::chrono::milliseconds maxRetry{30000};
        std::size_t maxBatch = 1000;
        // Test seam: called inside every write transaction before its commit; a non-empty text
        // fails the write with that reason (a full disk, a read-only file).
        std::function<QString()> faultBeforeCommit;
    };

    enum class State { Starting, Stored, NotStored };
    struct Status {
        State state = State::Starting;
        QString reason;      // why records are not stored
        QString movedAside;  // where a corrupt file went, once it happened
        std::size_t waiting = 0;
        std::uint64_t lost = 0;  // refused because the queue was full
        QString imported;  // "N items imported from <spool>", once a spool was imported
    };

    explicit RecordWriter(Options options);
    ~RecordWriter();  // Stop()
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void Start();
    // Writes what is queued (one attempt when the file cannot be written) and joins the thread.
    void Stop();

    // Queue an item; its sequence number, or 0 when the queue was full and it was lost.
    std::uint64_t Submit(TestRecord record);
    std::uint64_t Submit(ChangeEntry change);
    // Sets the counters to zero (also after a restart) and records the reset itself.
    std::uint64_t ResetCounters(ChangeEntry change);

    // After Stop(): appends what still waits to a spool file (see spool.h) and empties the
    // queue. The items kept (0 with `error` when no spool could be written); `where` the file.
    std::size_t KeepWaiting(QString* where, QString* error);

    // Records of this serial still waiting in the queue.
    int WaitingWithSerial(const QString& serial) const;

    // Every item up to this sequence number is committed to the file.
    std::uint64_t Durable() const { return durable_.load(); }
    // The file was opened (and its schema brought up to date) once: other connections to it
    // find it upgraded.
    bool Opened() const { return opened_.load(); }
    // The sequence number of the last item queued.
    std::uint64_t Queued() const {
        std::lock_guard lock(mutex_);
        return queuedUpTo_;
    }
    bool WaitDurable(std::uint64_t sequence, std::chrono::milliseconds timeout);
    Status CurrentStatus() const;
    Counters CurrentCounters() const;
    const QString& Path() const { return options_.path; }
    std::size_t Capacity() const { return options_.capacity; }
    // Since when the counters count: the last reset, else the first record; 0 while unknown.
    std::int64_t CountersSinceMs() const {
        std::lock_guard lock(mutex_);
        return countersSince_;
    }

private:
    struct CounterReset {
        ChangeEntry change;
    };
    using Item = std::variant<TestRecord, ChangeEntry, CounterReset>;
    std::uint64_t Enqueue(Item item);
    void Run();
    bool EnsureOpen(class LocalDatabase& db);
    QString WriteBatch(LocalDatabase& db, const std::deque<Item>& items, std::size_t count,
                       bool* corrupt);
    void SetNotStored(const QString& reason);
    void WaitRetry(std::chrono::milliseconds& delay);

    Options options_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable durableChanged_;
    std::deque<Item> queue_;
    std::uint64_t nextSequence_ = 1;
    std::uint64_t queuedUpTo_ = 0;  // sequence of the last item in the queue
    std::atomic<std::uint64_t> durable_{0};
    std::atomic<bool> opened_{false};
    bool stop_ = false;
    Status status_;
    Counters counters_;
    bool countersLoaded_ = false;  // the stored counters were added (or a reset made them moot)
    bool spoolImported_ = false;
    std::int64_t countersSince_ = 0;
};

}  // namespace records
