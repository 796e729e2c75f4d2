/*
 * Delivers check-outs from the local records file to the MES, either on a background thread
 * started by Start or in one pass on the caller's thread through SendNow. Both go through Pass,
 * which opens the database lazily and reads due records in batches. For each record it sends a
 * late check-in first when the record is marked not checked in, then posts the check-out and marks
 * it delivered or sets it aside. The thread's loop shares stop_, nudged_ and status_ with callers
 * under mutex_ and waits on wake_ between passes. After an error it backs off, doubling the pause
 * up to maxRetry.
 */
#include "mes/check_out_sender.h"

#include <QDateTime>

#include "mes/check_in_gate.h"
#include "mes/check_out_queue.h"
#include "mes/mes_client.h"
#include "mes/mes_json.h"
#include "records/local_database.h"
#include "records/record_sql.h"

namespace mes {
namespace {

// An answer that says the check-out itself is wrong, so sending it again would be refused
// again; anything else (the MES down, busy, not allowing this station) may pass later.
bool RefusedForContent(int status) { return status == 400 || status == 409 || status == 422; }

// One pass over what waits, shared by the thread and SendNow.
class Pass {
public:
    // Only a reference to the options is kept, so they must outlive the Pass.
    explicit Pass(const CheckOutSender::Options& options) : options_(options), client_(options.settings) {}

    // Sends until nothing waits or the MES is away. Returns the number delivered or set aside,
    // -1 with `error` (the MES away, or the file unreadable).
    long long SendAll(const std::function<bool()>& stopping, QString* error) {
        long long handled = 0;
        // Rereads after each batch and stops only when a read comes back empty, on a stop, or on a
        // failure.
        for (;;) {
            if (!Open(error)) return -1;
            QString readError;
            const std::vector<records::TestRecord> due = records::MesDueRecords(db_.Db(), options_.batch, &readError);
            // A read failure shows only as non-empty readError, so that text, not the vector,
            // decides.
            if (!readError.isEmpty()) {
                *error = QStringLiteral("cannot read the records: ") + readError;
                // Closing makes the next Open reopen the file instead of reusing a failed
                // connection.
                db_.Close();
                return -1;
            }
            if (due.empty()) return handled;
            for (const records::TestRecord& r : due) {
                // A stop is checked between records, so it waits for at most the record in flight,
                // including its late check-in.
                if (stopping()) return handled;
                // Records already handled in this pass go unreported once one fails; the caller
                // gets only -1.
                if (!SendOne(r, error)) return -1;
                ++handled;
            }
        }
    }

    QueueCounts Counts(QString* error) {
        if (!Open(error)) return {-1, -1};
        return CountCheckOuts(db_.Db(), error);
    }
    bool ReturnAllRefused(QString* error) { return Open(error) && ReturnRefused(db_.Db(), error); }

private:
    bool Open(QString* error) {
        // The connection stays open across passes and is reopened only after a failure closed it.
        if (db_.IsOpen()) return true;
        const auto opened = db_.Open(options_.localPath, false);
        if (!opened.ok) {
            *error = opened.error;
            db_.Close();
        }
        return opened.ok;
    }

    // True when the record was delivered or set aside.
    bool SendOne(const records::TestRecord& r, QString* error) {
        QString late;
        if (r.mes == kNotCheckedIn) {
            CheckIn c;
            c.station = r.station;
            c.operation = options_.settings.operation;
            c.deviceType = r.deviceType;
            c.serial = r.serial;
            // Positions count from 1, so unit 0 is position 1; row 0 and column 1 give the name
            // R0C1.
            c.position = r.unit + 1;
            c.positionName = QStringLiteral("R%1C%2").arg(r.row).arg(r.col);
            // An attempt below 1 is sent as 1.
            c.attempt = std::max(1, r.attempt);
            const MesClient::Reply reply = client_.PostAndWait(QStringLiteral("checkin"), EncodeCheckIn(c));
            if (!reply.Ok()) {
                *error = QStringLiteral("late check-in of %1: %2").arg(r.serial, reply.failure);
                return false;
            }
            QString why;
            const std::optional<Answer> answer = DecodeCheckInAnswer(reply.body, r.serial, &why);
            // An Error answer ends the pass like an outage, so the record keeps waiting and is
            // retried rather than set aside.
            if (!answer || answer->result == Result::Error) {
                *error = QStringLiteral("late check-in of %1: %2")
                             .arg(r.serial, answer ? QStringLiteral("Error %1").arg(answer->message) : why);
                return false;
            }
            // The name and any message ride in the check-out, for example "Rejected_Hold: text".
            late = ResultName(answer->result);
            if (!answer->message.isEmpty()) late += QStringLiteral(": ") + answer->message;
        }
        // Nothing stores a late check-in's answer, so a retried record sends its check-in again.
        const MesClient::Reply reply = client_.PostAndWait(QStringLiteral("checkout"),
                                                           EncodeCheckOut(r, options_.settings.operation, late));
        QString refusal;
        if (!reply.Ok()) {
            // Only 400, 409 and 422 set the record aside. A time-out, HTTP 500 or any other
            // failure ends the pass with the record still waiting.
            if (!RefusedForContent(reply.status)) {
                *error = QStringLiteral("check-out of %1: %2").arg(r.id, reply.failure);
                return false;
            }
            // The reason kept is the client's failure text, for example "HTTP 422".
            refusal = reply.failure;
        } else {
            QString why;
            const std::optional<Receipt> receipt = DecodeCheckOutAnswer(reply.body, &why);
            // A body that is no receipt is treated like the MES being away, so the record is
            // retried.
            if (!receipt) {
                *error = QStringLiteral("check-out of %1: %2").arg(r.id, why);
                return false;
            }
            // A refusal without a message is set aside with the reason "refused".
            if (!receipt->accepted)
                refusal = receipt->message.isEmpty() ? QStringLiteral("refused") : receipt->message;
        }
        const bool marked = refusal.isEmpty()
                                ? MarkDelivered(db_.Db(), r.id, error)
                                : SetAside(db_.Db(), r.id, refusal, QDateTime::currentMSecsSinceEpoch(), error);
        // If the mark fails, the MES already holds the check-out; closing makes the next pass
        // reopen the file and send it again.
        if (!marked) db_.Close();
        return marked;
    }

    const CheckOutSender::Options& options_;
    MesClient client_;
    records::LocalDatabase db_;
};

}  // namespace

QString DescribeCheckOuts(const CheckOutSender::Status& s) {
    // The suffix appears only when some are refused: 3 waiting and 2 refused in Waiting gives "MES
    // ok, 3 check-outs waiting, 2 refused".
    const QString refused = s.refused ? QStringLiteral(", %1 refused").arg(s.refused) : QString();
    switch (s.state) {
        case CheckOutSender::State::Starting: return QStringLiteral("MES: connecting");
        case CheckOutSender::State::Delivered: return QStringLiteral("MES ok") + refused;
        case CheckOutSender::State::Waiting:
            return QStringLiteral("MES ok, %1 check-outs waiting").arg(s.waiting) + refused;
        case CheckOutSender::State::Away:
            return QStringLiteral("MES away (%1), %2 check-outs waiting").arg(s.reason).arg(s.waiting) + refused;
    }
    return QString();
}

CheckOutSender::CheckOutSender(Options options) : options_(std::move(options)) {}

CheckOutSender::~CheckOutSender() { Stop(); }

void CheckOutSender::Start() {
    // A second Start while the thread exists does nothing; after Stop joins, the thread is no
    // longer joinable and Start can run again.
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Clears a stop left by an earlier Stop, so a restarted thread does not quit at once.
        stop_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void CheckOutSender::Stop() {
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock before notifying, so the wait's predicate cannot miss it.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CheckOutSender::Nudge() {
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_all();
}

CheckOutSender::Status CheckOutSender::CurrentStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void CheckOutSender::Run() {
    Pass pass(options_);
    std::chrono::milliseconds delay = options_.firstRetry;
    // SendAll calls this between records, so the stop flag is read under the lock each time.
    auto stopping = [this] {
        std::lock_guard lock(mutex_);
        return stop_;
    };
    for (;;) {
        if (stopping()) return;
        QString error;
        const long long handled = pass.SendAll(stopping, &error);
        QString countError;
        // Counts are taken after every pass, even a failed one; a count failure (-1) leaves the
        // previous counts in the status.
        const QueueCounts counts = pass.Counts(&countError);
        std::chrono::milliseconds pause = options_.idlePoll;
        {
            std::lock_guard lock(mutex_);
            if (handled > 0) status_.sent += handled;
            if (counts.waiting >= 0) {
                status_.waiting = counts.waiting;
                status_.refused = counts.refused;
            }
            if (!error.isEmpty()) {
                status_.state = State::Away;
                status_.reason = error;
                // The pause is the current delay, and the next one doubles: with firstRetry 1 s
                // and maxRetry 60 s the pauses run 1, 2, 4, 8, 16, 32, then 60 s.
                pause = delay;
                delay = std::min(delay * 2, options_.maxRetry);
            } else {
                // Waiting rather than Delivered when records remain, for example after a pass cut
                // short by a stop.
                status_.state = status_.waiting > 0 ? State::Waiting : State::Delivered;
                status_.reason.clear();
                delay = options_.firstRetry;
            }
        }
        std::unique_lock lock(mutex_);
        // A nudge ends the wait only after a successful pass, and one set while a pass ran returns
        // at once. During back-off a nudge is ignored, then cleared below.
        wake_.wait_for(lock, pause, [&] { return stop_ || (nudged_ && error.isEmpty()); });
        nudged_ = false;
    }
}

CheckOutSender::Status CheckOutSender::SendNow(const Options& options, bool retryRefused) {
    Pass pass(options);
    Status status;
    QString error;
    // Without retryRefused, or once the refused ones are back in the queue, a full pass runs with
    // a stop that never fires.
    if (!retryRefused || pass.ReturnAllRefused(&error)) {
        const long long handled = pass.SendAll([] { return false; }, &error);
        // A failed pass (-1) is reported as 0 sent.
        status.sent = std::max(0LL, handled);
    }
    QString countError;
    const QueueCounts counts = pass.Counts(&countError);
    status.waiting = std::max(0LL, counts.waiting);
    status.refused = std::max(0LL, counts.refused);
    // A send error outranks a count error in the reason.
    if (error.isEmpty()) error = countError;
    status.reason = error;
    status.state = !error.isEmpty() ? State::Away : status.waiting ? State::Waiting : State::Delivered;
    return status;
}

}  // namespace mes
