#include "records/line_sync.h"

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
    explicit Pusher(const LineSync::Options& options) : options_(options) {
        static std::atomic<int> next{0};
        lineName_ = QStringLiteral("records-line-%1").arg(next.fetch_add(1));
    }
    ~Pusher() { CloseLine(); }

    // Records waiting, or -1 with `error` set.
    long long Waiting(QString* error) {
        if (!OpenLocal(error)) return -1;
        QSqlQuery q(local_.Db());
        if (!q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM records WHERE synced = 0) + "
                                   "(SELECT COUNT(*) FROM change_log WHERE synced = 0)")) ||
            !q.next()) {
            *error = QStringLiteral("cannot read the local records: ") + q.lastError().text();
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
        batch.records = UnsentRecords(local_.Db(), options_.batch, &readError);
        if (readError.isEmpty()) batch.changes = UnsentChanges(local_.Db(), options_.batch, &readError);
        if (!readError.isEmpty()) {
            *error = QStringLiteral("cannot read the local records: ") + readError;
            local_.Close();
            return -1;
        }
        if (batch.Empty()) return 0;
        if (!OpenLine(error)) return -1;
        if (!line_.transaction()) return LineFailed(error, line_.lastError());
        if (QString e = InsertBatch(line_, Engine::Line, batch); !e.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), e.trimmed());
            line_.rollback();
            CloseLine();
            return -1;
        }
        if (!line_.commit()) return LineFailed(error, line_.lastError());
        // Only now are they in the line database; a failure here sends them again later.
        if (!MarkSent(batch, error)) return -1;
        return static_cast<long long>(batch.Size());
    }

private:
    bool OpenLocal(QString* error) {
        if (local_.IsOpen()) return true;
        const auto opened = local_.Open(options_.localPath, false);
        if (!opened.ok) {
            *error = opened.error;
            local_.Close();
        }
        return opened.ok;
    }

    bool OpenLine(QString* error) {
        if (line_.isValid() && line_.isOpen()) return true;
        CloseLine();
        line_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), lineName_);
        line_.setHostName(options_.line.host);
        line_.setPort(options_.line.port);
        line_.setDatabaseName(options_.line.database);
        line_.setUserName(options_.line.user);
        line_.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!line_.open()) {
            *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), line_.lastError().text().trimmed());
            CloseLine();
            return false;
        }
        if (QString e = Migrate(line_, Engine::Line); !e.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), e);
            CloseLine();
            return false;
        }
        return true;
    }

    long long LineFailed(QString* error, const QSqlError& e) {
        *error = QStringLiteral("%1: %2").arg(options_.line.Describe(), e.text().trimmed());
        line_.rollback();
        CloseLine();  // a dropped connection is opened anew on the next try
        return -1;
    }

    void CloseLine() {
        if (line_.isValid()) {
            line_.close();
            line_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(lineName_);
        }
    }

    bool MarkSent(const Batch& batch, QString* error) {
        QSqlDatabase& db = local_.Db();
        auto mark = [&](const char* table, const QStringList& ids) {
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

    const LineSync::Options& options_;
    LocalDatabase local_;
    QString lineName_;
    QSqlDatabase line_;
};

}  // namespace

QString DescribeLineStatus(const LineSync::Status& s) {
    switch (s.state) {
        case LineSync::State::Starting: return QStringLiteral("line database: connecting");
        case LineSync::State::Synced: return QStringLiteral("line database: synced");
        case LineSync::State::Waiting: return QStringLiteral("line database: %1 waiting").arg(s.waiting);
        case LineSync::State::Unreachable:
            return QStringLiteral("line database unreachable (%1 waiting): %2").arg(s.waiting).arg(s.reason);
    }
    return QString();
}

LineSync::LineSync(Options options) : options_(std::move(options)) {}

LineSync::~LineSync() { Stop(); }

void LineSync::Start() {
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
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LineSync::Nudge() {
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_all();
}

LineSync::Status LineSync::CurrentStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void LineSync::Run() {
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
            waiting = pusher.Waiting(&error);
            std::lock_guard lock(mutex_);
            status_.sent += sent;
            status_.waiting = waiting;
            status_.state = waiting > 0 ? State::Waiting : State::Synced;
            if (stop_) return;
        }
        std::chrono::milliseconds pause = options_.idlePoll;
        {
            std::lock_guard lock(mutex_);
            if (!error.isEmpty()) {
                status_.state = State::Unreachable;
                status_.reason = error;
                if (waiting >= 0) status_.waiting = waiting;
                pause = delay;
                delay = std::min(delay * 2, options_.maxRetry);
            } else {
                status_.state = waiting > 0 ? State::Waiting : State::Synced;
                status_.waiting = waiting;
                status_.reason.clear();
                delay = options_.firstRetry;
            }
        }
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, pause, [&] { return stop_ || (nudged_ && error.isEmpty()); });
        nudged_ = false;
    }
}

LineSync::Status LineSync::SyncNow(const Options& options) {
    Pusher pusher(options);
    Status status;
    QString error;
    for (;;) {
        const long long sent = pusher.PushBatch(&error);
        if (sent <= 0) break;
        status.sent += sent;
    }
    const long long waiting = pusher.Waiting(error.isEmpty() ? &error : &status.reason);
    status.waiting = waiting < 0 ? 0 : waiting;
    status.reason = error;
    status.state = !error.isEmpty() ? State::Unreachable : status.waiting ? State::Waiting : State::Synced;
    return status;
}

}  // namespace records
