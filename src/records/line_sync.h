#pragma once
// The thread that pushes the local records and change log to the line database (PostgreSQL):
// oldest first, in batches, each batch one transaction there and marked as sent here only after
// it committed. Inserting is idempotent by id, so a batch that committed there but was not
// marked here (the station stopped in between) is sent again and changes nothing. While the
// server is away or refuses the login, it retries with back-off and the status says why. An
// item the server refuses for its data (not for the connection) is set aside with the reason,
// counted as refused, and the rest go on; "sync --retry-refused" tries them again.
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "records/record_settings.h"

namespace records {

class LineSync {
public:
    struct Options {
        QString localPath;
        LineConfig line;
        QString station;  // whose fixture counters these are (the record settings' station)
        int batch = 500;
        std::chrono::milliseconds idlePoll{2000};  // looks for new records this often
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds maxRetry{60000};
        bool retryRefused = false;  // SyncNow: send the refused items once more first
    };
    enum class State { Starting, Synced, Waiting, Unreachable };
    struct Status {
        State state = State::Starting;
        long long waiting = 0;  // records not yet in the line database
        long long sent = 0;     // records sent since the start
        QString reason;         // why the line database is unreachable
        long long refused = 0;  // items the line database refused for their data, set aside
        QStringList refusedReasons;  // SyncNow: "record <id>: <reason>" of each
    };

    explicit LineSync(Options options);
    ~LineSync();  // Stop()
    LineSync(const LineSync&) = delete;
    LineSync& operator=(const LineSync&) = delete;

    void Start();
    void Stop();
    // New records were written: look now rather than at the next poll.
    void Nudge();
    Status CurrentStatus() const;

    // One push on the caller's thread until nothing is left or an error stops it (the command
    // line's "sync"). Returns the status after it; reason is empty on success.
    static Status SyncNow(const Options& options);

private:
    void Run();

    Options options_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool nudged_ = false;
    Status status_;
};

// "line database: synced", "line database: 12 waiting", "line database unreachable: why".
QString DescribeLineStatus(const LineSync::Status& status);

}  // namespace records
