/*
 * Runs an AMQP 1.0 sender on a Qpid Proton container's thread, feeding it from an Outbox of stored
 * records and writing each broker answer back into that Outbox. Publisher owns a thread that runs
 * a Session until its atomic stop flag is set. SendNow runs a Session on the caller's thread in a
 * one-shot mode that stops at the first lost connection, once nothing is in flight and nothing
 * waits, or at its deadline. The Session shares its status and the fault list with Publisher only
 * through hooks that take the Publisher's mutex. One self-rescheduling Poll drives conversion,
 * reconnecting, time-outs and heartbeats, while proton's events drive sending through Pump.
 */
#include "cfx/publisher.h"

#include <proton/condition.h>
#include <proton/delivery.h>
#include <proton/disposition.h>

#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <proton/connection.hpp>
#include <proton/connection_options.hpp>
#include <proton/container.hpp>
#include <proton/error_condition.hpp>
#include <proton/message.hpp>
#include <proton/message_id.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/sender.hpp>
#include <proton/sender_options.hpp>
#include <proton/ssl.hpp>
#include <proton/target_options.hpp>
#include <proton/tracker.hpp>
#include <proton/transport.hpp>
#include <proton/work_queue.hpp>
#include <set>

#include "cfx/cfx_outbox.h"

namespace cfx {
namespace {

// Wall-clock milliseconds, the time written into the outbox and into live messages.
std::int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}
// proton::duration counts milliseconds, so the count passes through unchanged.
proton::duration Ms(std::chrono::milliseconds ms) {
    return proton::duration(ms.count());
}
// Trimmed so that Describe can treat a name or description made only of whitespace as empty.
QString Text(const std::string& s) {
    return QString::fromStdString(s).trimmed();
}

// The reason a broker gave with its rejection: the C API holds it, the C++ one does not show it.
class TrackerCondition : public proton::tracker {
  public:
    // Deriving from tracker gives access to the protected pn_object(), the delivery underneath,
    // whose remote disposition carries the broker's condition.
    explicit TrackerCondition(const proton::tracker& t) : proton::tracker(t) {}
    QString Reason() const {
        pn_condition_t* c = pn_disposition_condition(pn_delivery_remote(pn_object()));
        if (!c || !pn_condition_is_set(c)) return QStringLiteral("rejected by the broker");
        const char* name = pn_condition_get_name(c);
        const char* text = pn_condition_get_description(c);
        // A missing name or description becomes empty text, so a condition with only a description
        // reads as ": description".
        return QStringLiteral("%1: %2").arg(QString::fromUtf8(name ? name : ""),
                                            QString::fromUtf8(text ? text : ""));
    }
};

// Uses only the parts the broker filled in: the name alone, the description alone, or both as
// "amqp:unauthorized-access: denied". An unset condition gives `otherwise`.
QString Describe(const proton::error_condition& e, const QString& otherwise) {
    if (!e) return otherwise;
    const QString name = Text(e.name()), text = Text(e.description());
    return text.isEmpty() ? name : name.isEmpty() ? text : name + QStringLiteral(": ") + text;
}

// Everything on the container's thread: the connection, the sender, the outbox.
class Session : public proton::messaging_handler {
  public:
    // Callbacks into the owner. Any of them may be empty, and each use checks it first; SendNow
    // sets only stopRequested.
    struct Hooks {
        std::function<void(const Publisher::Status&)> report;  // status changed
        std::function<std::vector<Fault>()> faults;
        std::function<bool()> stopRequested;
    };
    // options is held by reference, so the Options must outlive the Session, as both callers' do.
    // Back-off starts at firstRetry.
    Session(const Publisher::Options& options, Hooks hooks, bool once)
        : options_(options),
          hooks_(std::move(hooks)),
          once_(once),
          outbox_(options.localPath, options.config.handle),
          delay_(options.firstRetry) {}

    Publisher::Status Result() const { return status_; }

    // The command line: set-aside messages go back before the run.
    bool ReturnSetAside() {
        QString error;
        // On failure the status is Away with the outbox's error, and SendNow returns it without
        // starting a container.
        if (outbox_.ReturnSetAside(&error)) return true;
        status_.state = Publisher::State::Away;
        status_.reason = error;
        return false;
    }

    void on_container_start(proton::container& c) override {
        container_ = &c;
        // A reconnect due now makes the first Poll connect; every later Poll reschedules itself.
        reconnectAt_ = Clock::now();
        Poll();
    }

    void on_connection_open(proton::connection& c) override {
        proton::sender_options so;
        // At-least-once keeps each message unsettled until the broker answers, which is what
        // on_tracker_accept and on_tracker_reject record.
        so.delivery_mode(proton::delivery_mode::AT_LEAST_ONCE);
        so.target(proton::target_options().address(options_.config.address.toStdString()));
        c.open_sender(options_.config.address.toStdString(), so);
    }

    void on_sender_open(proton::sender& s) override {
        sender_ = s;
        open_ = true;
        // A working link resets the back-off, so the next loss waits firstRetry again.
        delay_ = options_.firstRetry;
        status_.reason.clear();
        if (!once_) {
            // Outside the one-shot mode EndpointConnected goes first, and a heartbeat is due at
            // once; the heartbeat interval then counts from now.
            SendLive(EndpointConnected(options_.config.handle, NowMs(), NewId()));
            heartbeatDue_ = true;
            nextBeat_ = Clock::now() + std::chrono::seconds(options_.config.heartbeatSeconds);
        }
        Refresh();
        Pump();
    }

    void on_sendable(proton::sender&) override { Pump(); }

    void on_tracker_accept(proton::tracker& t) override {
        // Settled gives 0 for trackers it does not hold and for live messages (sent with seq 0),
        // so only outbox messages are counted and written back.
        const long long seq = Settled(t);
        if (seq > 0) {
            ++status_.sent;
            Record(seq, std::nullopt);
        }
        Pump();
    }

    void on_tracker_reject(proton::tracker& t) override {
        // The reason is read from the tracker before Settled forgets it.
        const QString reason = TrackerCondition(t).Reason();
        const long long seq = Settled(t);
        if (seq > 0) Record(seq, reason);
        Refresh();
        Pump();
    }

    void on_tracker_release(proton::tracker& t) override {
        // Released or modified: not taken this time; it stays waiting and goes again.
        const long long seq = Settled(t);
        // Lowering after_ below the released seq makes the next Waiting query include it again.
        // With after_ 12 and seq 9 released, after_ becomes 8, so 9 goes again; the ones still in
        // flight are skipped by Pump.
        if (seq > 0) after_ = std::min(after_, seq - 1);
    }

    // Events of a connection given up before are late news: only the current one counts.
    void on_sender_error(proton::sender& s) override {
        // Drop clears connection_, so events from a connection already given up match nothing and
        // are ignored.
        if (s.connection() != connection_) return;
        Drop(QStringLiteral("target %1: %2")
                 .arg(options_.config.address, Describe(s.error(), QStringLiteral("refused"))));
    }
    void on_sender_close(proton::sender& s) override {
        // A close while stopping is this side's own doing, not a loss.
        if (s.connection() != connection_ || stopping_) return;
        Drop(QStringLiteral("target %1: the broker closed the link").arg(options_.config.address));
    }
    void on_connection_error(proton::connection& c) override {
        if (c != connection_) return;
        Drop(Describe(c.error(), QStringLiteral("connection refused")));
    }
    void on_transport_error(proton::transport& t) override {
        if (t.connection() != connection_) return;
        Drop(Describe(t.error(), QStringLiteral("connection lost")));
    }
    void on_transport_close(proton::transport& t) override {
        // With no current connection, a transport close belongs to one already dropped.
        if (!connection_ || t.connection() != connection_) return;
        Drop(QStringLiteral("connection closed by the broker"));
    }

  private:
    using Clock = std::chrono::steady_clock;

    // The broker's answer into the file: accepted (no reason) or set aside. An answer the file
    // does not take now (locked for a moment) is tried again at every poll.
    void Record(long long seq, const std::optional<QString>& rejected) {
        // Answers are queued first so that they keep their order with any left over from earlier
        // attempts.
        unrecorded_.push_back({seq, rejected});
        RecordAnswers();
    }
    void RecordAnswers() {
        std::vector<std::pair<long long, std::optional<QString>>> left;
        for (const auto& [seq, rejected] : unrecorded_) {
            QString error;
            const bool done = rejected ? outbox_.SetAside(seq, *rejected, NowMs(), &error)
                                       : outbox_.MarkAccepted(seq, NowMs(), &error);
            // Answers the outbox does not take stay in the queue, in order, for the next Poll or
            // for Finish.
            if (!done) left.push_back({seq, rejected});
        }
        unrecorded_ = std::move(left);
    }
    // The broker's address for messages, without a user or password written into it.
    QString Broker() const {
        QString url = options_.config.broker;
        const int scheme = url.indexOf(QLatin1String("://"));
        const int at = url.indexOf(QLatin1Char('@'), scheme < 0 ? 0 : scheme + 3);
        if (at >= 0)
            url.remove(scheme < 0 ? 0 : scheme + 3, at - (scheme < 0 ? 0 : scheme + 3) + 1);
        return url;
    }

    static QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    void Connect() {
        // No new connection once a stop is requested.
        if (Stopping()) return;
        proton::connection_options co;
        co.container_id(options_.config.handle.toStdString());
        co.idle_timeout(proton::duration(30000));  // a broker gone without a word is noticed
        co.sasl_enabled(true);
        // Credentials are sent only when a user is configured.
        if (!options_.config.user.isEmpty()) {
            co.user(options_.config.user.toStdString());
            co.password(options_.config.password.toStdString());
            co.sasl_allow_insecure_mechs(true);  // PLAIN on a line's own network; amqps encrypts it
        }
        if (options_.config.Tls()) co.ssl_client_options(proton::ssl_client_options());
        // Clearing the due time keeps Poll from connecting again while this attempt is pending.
        reconnectAt_.reset();
        // A broker that never answers (packets dropped) is given up after the connect time-out.
        connectDeadline_ = Clock::now() + options_.connectTimeout;
        try {
            connection_ = container_->connect(options_.config.broker.toStdString(), co);
        } catch (const std::exception& e) {
            // A connect that throws leaves no connection, and Drop schedules the next try.
            connection_ = proton::connection();
            Drop(QString::fromUtf8(e.what()));
        }
    }

    // The connection is gone or given up: what was in flight stays waiting; try again later.
    void Drop(const QString& reason) {
        status_.reason = Broker() + QStringLiteral(": ") + reason;
        status_.state = Publisher::State::Away;
        open_ = false;
        // Forgetting in-flight trackers and after_ makes the next connection start again from the
        // oldest waiting message, resent with the same UniqueID.
        inFlight_.clear();
        after_ = 0;
        heartbeatDue_ = false;
        sender_ = proton::sender();
        if (connection_) {
            proton::connection c = connection_;
            // connection_ is cleared before the close, so the closing connection's own events fail
            // the current-connection checks above.
            connection_ = proton::connection();
            try {
                c.close();
                c.wake();
            } catch (const std::exception&) {
            }
        }
        Report();
        // The one-shot run ends at its first loss rather than retrying.
        if (once_) {
            stopping_ = true;
            container_->stop();
            return;
        }
        reconnectAt_ = Clock::now() + delay_;
        // Back-off doubles up to maxRetry. With the defaults of 1000 and 30000 ms the waits are 1,
        // 2, 4, 8, 16, 30, 30 s.
        delay_ = std::min(delay_ * 2, options_.maxRetry);
    }

    bool Stopping() const { return hooks_.stopRequested && hooks_.stopRequested(); }

    // The one timer: records into messages, the counts, the stop flag, reconnecting, the connect
    // time-out and the heartbeat, again after a poll. (A pending long timer would hold up the
    // container's stop until it fires.)
    void Poll() {
        if (stopping_) return;
        // A requested stop closes the connection and stops the container, and no further Poll is
        // scheduled.
        if (Stopping()) {
            stopping_ = true;
            if (connection_) connection_.close();
            container_->stop();
            return;
        }
        RecordAnswers();
        QString error;
        // The one-shot run converts with a settle time of 0, so every ended set becomes a message
        // now. A negative result is an error, shown only if no other reason is.
        if (outbox_.Convert(NowMs(), once_ ? 0 : options_.settle.count(), &error) < 0 &&
            status_.reason.isEmpty())
            status_.reason = error;
        Refresh();
        const auto now = Clock::now();
        if (!connection_ && reconnectAt_ && now >= *reconnectAt_) Connect();
        // connectDeadline_ is set in Connect. A connection that exists but has not opened a sender
        // by then is dropped.
        if (connection_ && !open_ && now >= connectDeadline_)
            Drop(QStringLiteral("no answer within %1 s")
                     .arg(double(options_.connectTimeout.count()) / 1000.0));
        if (open_ && !once_ && now >= nextBeat_) {
            heartbeatDue_ = true;
            nextBeat_ = now + std::chrono::seconds(options_.config.heartbeatSeconds);
        }
        if (open_) {
            Pump();
            // Work done from a container timer is not the connection's own event: wake it so
            // what was queued goes out now, not with the next frame that happens to arrive.
            connection_.wake();
        }
        // Each Poll schedules the next one, one poll interval on.
        if (!stopping_) container_->schedule(Ms(options_.poll), [this] { Poll(); });
    }

    void SendLive(const Message& m) {
        Send(m.name, m.uniqueId, EnvelopeJson(m, options_.config.handle), 0);
    }

    void Send(const QString& name, const QString& uniqueId, const QByteArray& json, long long seq) {
        proton::message m;
        m.id(proton::message_id(uniqueId.toStdString()));
        m.subject(name.toStdString());
        m.content_type("application/json; charset=utf-8");
        m.durable(true);
        m.body(proton::binary(json.toStdString()));
        // The tracker maps to the outbox seq (0 for live messages), which is how settlements are
        // matched later.
        inFlight_[sender_.send(m)] = seq;
        if (seq > 0) after_ = std::max(after_, seq);
    }

    void Pump() {
        if (!open_ || !sender_ || stopping_) return;
        // A due heartbeat takes a credit before any waiting message.
        if (heartbeatDue_ && sender_.credit() > 0) {
            heartbeatDue_ = false;
            SendLive(Heartbeat(options_.config.handle, options_.config.heartbeatSeconds,
                               hooks_.faults ? hooks_.faults() : std::vector<Fault>{}, NowMs(),
                               NewId()));
            ++status_.heartbeats;
        }
        // Room is bounded by both the broker's credit and the window. With credit 100, window 50
        // and 45 in flight, room is 5. Live messages in flight count toward the window too.
        const int room = std::min<int>(sender_.credit(), options_.window - int(inFlight_.size()));
        if (room > 0) {
            QString error;
            // Seqs already in flight are skipped, which matters after a release has lowered
            // after_.
            std::set<long long> flying;
            for (const auto& [tracker, seq] : inFlight_) flying.insert(seq);
            for (const Outbox::Item& item : outbox_.Waiting(after_, room, &error))
                if (!flying.count(item.seq))
                    Send(item.name, item.uniqueId, item.envelope, item.seq);
        }
        // The command line's run ends when every message was answered (accepted or set aside).
        if (once_ && inFlight_.empty()) {
            QString error;
            // An error reading the outbox does not count as empty, so the run goes on until the
            // deadline instead of finishing.
            if (outbox_.Waiting(after_, 1, &error).empty() && error.isEmpty()) {
                Refresh();
                Finish();
            }
        }
    }

    void Finish() {
        // Last chance to write queued answers before the container stops.
        RecordAnswers();
        stopping_ = true;
        if (connection_) connection_.close();
        container_->stop();
    }

    long long Settled(proton::tracker& t) {
        const auto it = inFlight_.find(t);
        if (it == inFlight_.end()) return 0;
        const long long seq = it->second;
        inFlight_.erase(it);
        return seq;
    }

    void Refresh() {
        QString error;
        const long long waiting = outbox_.CountWaiting(&error);
        const long long aside = outbox_.CountSetAside(&error);
        // A failed count (negative) keeps the previous value.
        if (waiting >= 0) status_.waiting = waiting;
        if (aside >= 0) status_.setAside = aside;
        // The state follows the counts only while the link is open; Drop sets Away otherwise.
        if (open_)
            status_.state = status_.waiting > 0 ? Publisher::State::Waiting : Publisher::State::Ok;
        Report();
    }

    void Report() {
        if (hooks_.report) hooks_.report(status_);
    }

    const Publisher::Options& options_;
    Hooks hooks_;
    bool once_;
    Outbox outbox_;
    proton::container* container_ = nullptr;
    proton::connection connection_;
    proton::sender sender_;
    bool open_ = false;
    bool stopping_ = false;
    bool heartbeatDue_ = false;
    std::optional<Clock::time_point> reconnectAt_;
    Clock::time_point connectDeadline_{};
    Clock::time_point nextBeat_{};
    long long after_ = 0;  // the highest waiting message handed to this connection
    // Messages sent and not yet settled, each with its outbox seq.
    std::map<proton::tracker, long long> inFlight_;
    std::vector<std::pair<long long, std::optional<QString>>>
        unrecorded_;  // 0: a live message (heartbeat, connected)
    // The wait before the next reconnect.
    std::chrono::milliseconds delay_;
    Publisher::Status status_;
};

}  // namespace

Publisher::Publisher(Options options) : options_(std::move(options)) {}

Publisher::~Publisher() {
    Stop();
}

void Publisher::Start() {
    // No second thread while one runs. stop_ is reset so that a Publisher stopped before can start
    // again.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void Publisher::Stop() {
    // The thread sees the flag at its next Poll and stops the container there, so join waits at
    // most about one poll interval plus the current event.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

Publisher::Status Publisher::CurrentStatus() const {
    // A copy taken under the lock, consistent with the last report.
    std::lock_guard lock(mutex_);
    return status_;
}

void Publisher::SetFaults(std::vector<Fault> faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
}

void Publisher::Run() {
    Session::Hooks hooks;
    // The Session's reports and fault requests come from the container thread; the mutex guards
    // the shared copies.
    hooks.report = [this](const Status& s) {
        std::lock_guard lock(mutex_);
        status_ = s;
    };
    hooks.faults = [this] {
        std::lock_guard lock(mutex_);
        return faults_;
    };
    hooks.stopRequested = [this] { return stop_.load(); };
    Session session(options_, hooks, false);
    proton::container container(session, options_.config.handle.toStdString());
    // Without this the container would stop as soon as no connection is open.
    container.auto_stop(false);  // between connections only the timers run
    try {
        container.run();
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        // The thread ends here, and the status shows why.
        status_.state = State::Away;
        status_.reason = QStringLiteral("CFX publisher stopped: ") + QString::fromUtf8(e.what());
    }
}

Publisher::Status Publisher::SendNow(const Options& options, bool returnSetAside,
                                     std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Session::Hooks hooks;
    // The deadline acts as the stop request, so Poll ends the run once it passes.
    hooks.stopRequested = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    Session session(options, hooks, true);
    if (returnSetAside && !session.ReturnSetAside()) return session.Result();
    proton::container container(session, options.config.handle.toStdString());
    container.auto_stop(false);
    try {
        container.run();
    } catch (const std::exception& e) {
        Status s = session.Result();
        s.state = State::Away;
        s.reason = QString::fromUtf8(e.what());
        return s;
    }
    Status s = session.Result();
    // A time-out is named only when messages still wait and nothing else explains it.
    if (std::chrono::steady_clock::now() >= deadline && s.waiting > 0 && s.reason.isEmpty())
        s.reason = QStringLiteral("gave up after %1 s").arg(timeout.count() / 1000.0);
    // A fresh Outbox on the same file lists the set-aside reasons after the run.
    Outbox outbox(options.localPath, options.config.handle);
    QString error;
    s.setAsideReasons = outbox.SetAsideList(&error);
    return s;
}

}  // namespace cfx
