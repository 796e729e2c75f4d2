/*
 * Connects line-protocol clients to the station through StationPort. OnJudged turns each judging
 * pass into one PositionView per position and broadcasts the verdicts that changed. Poll runs
 * every kPollMs and broadcasts changes in head, records and MES state. Handle answers requests:
 * with a token, only Hello is accepted before Hello; Start opens a set; End queues a PendingEnd.
 * CheckEnds completes the queued ends when a pass shows every position fresh or when a deadline
 * passes. It calls FinishSet once, which runs EndOfTest and matches each position with the record
 * id that OnRecordsMade stored for the set. Everything goes out through the out_ callbacks.
 */
#include "control/control_hub.h"

#include <QJsonArray>
#include <chrono>

#include "control/control_texts.h"
#include "display/evaluation.h"
#include "display/unit_notes.h"

namespace control {
namespace {

// This is also how often deadlines are checked, so an End can be answered up to about this much
// after its timeout.
constexpr int kPollMs = 200;

// WAIT leaves the switch through break, so WAIT, and any other value, yields "WAIT".
QString VerdictWord(display::Verdict v) {
    switch (v) {
        case display::VERDICT_PASS: return QStringLiteral("PASS");
        case display::VERDICT_FAIL: return QStringLiteral("FAIL");
        case display::VERDICT_LOAD: return QStringLiteral("LOAD");
        case display::VERDICT_WAIT: break;
    }
    return QStringLiteral("WAIT");
}

// The argument order here is (row, col), the reverse of the cli helper.
QString Position(int row, int col) { return QString::fromStdString(display::PositionName(row, col)); }

// This is a monotonic clock, unaffected by changes to the wall clock; it stamps lastEndPassNs_.
qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The language is read once here and refreshed on every poll. clock_ starts before any End can be
// queued, so deadlines computed from elapsed() are always valid.
ControlHub::ControlHub(StationPort& station, Bins bins, QByteArray token, QObject* parent)
    : QObject(parent), station_(station), bins_(bins), token_(std::move(token)) {
    english_ = station_.English();
    clock_.start();
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        Poll();
        CheckEnds(false);  // ends run out of time even when no judging pass comes
    });
    poll_.start();
}

// Until out_.send is set, every answer and event is silently dropped.
void ControlHub::Send(int client, const QByteArray& line) {
    if (out_.send) out_.send(client, line);
}

// A client receives an event only if its event list, as set by Subscribe, names this kind.
void ControlHub::Broadcast(const QString& kind, const QByteArray& line) {
    for (const auto& [id, c] : clients_)
        if (c.events.contains(kind)) Send(id, line);
}

// A frame that is already judged supplies its own verdicts; otherwise each unit is judged here. An
// empty grid never counts as all fresh, so it cannot complete pending ends early. lastEndPassNs_
// is stamped before CheckEnds takes the pending ends, while they are still pending.
void ControlHub::OnJudged(const display::FrameData& frame) {
    const qint64 passNs = SteadyNs();
    rows_ = frame.rows;
    cols_ = frame.cols;
    std::vector<PositionView> views;
    views.reserve(static_cast<std::size_t>(rows_ * cols_));
    bool allFresh = rows_ * cols_ > 0;
    for (int row = 0; row < rows_; ++row)
        for (int col = 0; col < cols_; ++col) {
            const engine::UnitChannelRecord& unit = frame.Unit(row, col);
            const display::Verdict v = frame.judged ? frame.UnitVerdict(row, col) : display::UnitVerdict(unit);
            PositionView view;
            view.row = row;
            view.col = col;
            view.verdict = VerdictWord(v);
            // A position is fresh once it has any verdict other than WAIT; only FAIL gets a
            // reason.
            view.fresh = v != display::VERDICT_WAIT;
            if (v == display::VERDICT_FAIL)
                view.reason = QString::fromStdString(display::FormatReason(display::ExplainFailure(unit)));
            view.masked = display::MaskedChannels(unit);
            allFresh = allFresh && view.fresh;
            views.push_back(view);
        }
    PublishViews(std::move(views));
    if (!ends_.empty() && allFresh) lastEndPassNs_ = passNs;
    CheckEnds(allFresh);
}

void ControlHub::PublishViews(std::vector<PositionView> views) {
    // An event when a position's verdict or freshness changes (not for every new reading in a
    // failing reason); a new layout announces every position.
    const bool sameGrid = views.size() == views_.size();
    for (std::size_t i = 0; i < views.size(); ++i) {
        const PositionView& v = views[i];
        if (sameGrid && views_[i].verdict == v.verdict && views_[i].fresh == v.fresh) continue;
        Broadcast(QStringLiteral("verdict"), EncodeEvent(QStringLiteral("verdict"), ViewObject(v, false)));
    }
    views_ = std::move(views);
}

// Ids are stored by (col, row) so FinishSet can attach them to its positions. collecting_ is set
// only while Acknowledge or EndOfTest runs, which lets those callers count the records made during
// the call.
void ControlHub::OnRecordsMade(const std::vector<RecordMade>& made) {
    QJsonArray parts;
    for (const RecordMade& r : made) {
        setRecords_[{r.col, r.row}] = r.id;
        if (collecting_) collecting_->push_back(r);
        parts.append(QJsonObject{{QStringLiteral("row"), r.row},
                                 {QStringLiteral("col"), r.col},
                                 {QStringLiteral("recordId"), r.id},
                                 {QStringLiteral("verdict"), r.verdict},
                                 {QStringLiteral("endedBy"), r.endedBy},
                                 {QStringLiteral("confirmed"), r.confirmed}});
    }
    // A call with no records broadcasts nothing.
    if (!parts.isEmpty())
        Broadcast(QStringLiteral("recorded"), EncodeEvent(QStringLiteral("recorded"), {{QStringLiteral("parts"), parts}}));
}

// The first poll only stores a baseline (polled_), so no head, records or MES events go out at
// startup. languageChanged is called on every poll, whether or not the language changed.
void ControlHub::Poll() {
    const StationStatus s = station_.Status();
    const QString mes = station_.MesState();
    english_ = station_.English();
    if (out_.languageChanged) out_.languageChanged(english_);
    if (polled_) {
        if (s.headConnected != lastStatus_.headConnected || s.measuring != lastStatus_.measuring)
            Broadcast(QStringLiteral("head"),
                      EncodeEvent(QStringLiteral("head"),
                                  {{QStringLiteral("state"), s.headConnected ? QStringLiteral("connected") : QStringLiteral("lost")},
                                   {QStringLiteral("measuring"), s.measuring}}));
        if (s.records != lastStatus_.records || s.recordsWaiting != lastStatus_.recordsWaiting)
            Broadcast(QStringLiteral("records"),
                      EncodeEvent(QStringLiteral("records"), {{QStringLiteral("state"), s.records},
                                                             {QStringLiteral("waiting"), s.recordsWaiting},
                                                             {QStringLiteral("reason"), s.recordsReason}}));
        if (mes != lastMes_)
            Broadcast(QStringLiteral("mes"), EncodeEvent(QStringLiteral("mes"), {{QStringLiteral("state"), mes}}));
    }
    polled_ = true;
    lastStatus_ = s;
    lastMes_ = mes;
}

// An id that is already connected gets a fresh Client, which loses its hello and its
// subscriptions.
void ControlHub::ClientConnected(int client) {
    clients_[client] = Client{};
    if (out_.clientsChanged) out_.clientsChanged(Clients());
}

// The callbacks of its pending ends are discarded without running, so if no other client is
// waiting, that set is not finished by an end.
void ControlHub::ClientGone(int client) {
    clients_.erase(client);
    // Its end is not answered, and nothing is recorded for it.
    std::erase_if(ends_, [client](const PendingEnd& e) { return e.owner == client; });
    if (out_.clientsChanged) out_.clientsChanged(Clients());
}

// Lines from unknown clients are ignored. A parse failure is answered with whatever id the parser
// recovered.
void ControlHub::LineReceived(int client, const QByteArray& line) {
    auto it = clients_.find(client);
    if (it == clients_.end()) return;
    if (line.trimmed().isEmpty()) return;  // a keep-alive
    const ParseResult parsed = ParseRequest(line, english_);
    if (!parsed.request) {
        Send(client, EncodeError(parsed.id, parsed.error, parsed.message));
        return;
    }
    Handle(client, it->second, *parsed.request);
}

// The reason and masked fields appear only when they are set. The serial is read live from the
// station, not from the view.
QJsonObject ControlHub::ViewObject(const PositionView& v, bool withSerial) {
    QJsonObject o{{QStringLiteral("row"), v.row},
                  {QStringLiteral("col"), v.col},
                  {QStringLiteral("verdict"), v.verdict},
                  {QStringLiteral("fresh"), v.fresh}};
    if (!v.reason.isEmpty()) o.insert(QStringLiteral("reason"), v.reason);
    if (v.masked) o.insert(QStringLiteral("masked"), v.masked);
    if (withSerial) o.insert(QStringLiteral("serial"), station_.SerialAt(v.col, v.row));
    return o;
}

QJsonObject ControlHub::StatusObject() {
    const StationStatus s = station_.Status();
    return {{QStringLiteral("head"), s.headConnected ? QStringLiteral("connected") : QStringLiteral("not connected")},
            {QStringLiteral("layout"), QJsonObject{{QStringLiteral("rows"), s.rows}, {QStringLiteral("cols"), s.cols}}},
            {QStringLiteral("running"), s.measuring},
            {QStringLiteral("test"), EndWaiting() ? QStringLiteral("ending") : QStringLiteral("idle")},
            {QStringLiteral("records"), QJsonObject{{QStringLiteral("state"), s.records},
                                                    {QStringLiteral("waiting"), s.recordsWaiting},
                                                    {QStringLiteral("reason"), s.recordsReason}}},
            {QStringLiteral("mes"), station_.MesState()},
            {QStringLiteral("clients"), Clients()}};
}

// With an empty token no Hello is needed. station is true only after a judging pass has given a
// grid; Serial and Start fall through to the final error without one.
void ControlHub::Handle(int client, Client& c, const Request& r) {
    if (!token_.isEmpty() && !c.hello && r.op != Op::Hello) {
        Send(client, EncodeError(r.id, QString::fromLatin1(errors::kHelloFirst),
                                 texts::kHelloFirst(english_)));
        return;
    }
    const bool station = rows_ * cols_ > 0;
    switch (r.op) {
        case Op::Hello: {
            // A wrong token is answered with an error and then the connection is closed, if
            // out_.close is set.
            if (!token_.isEmpty() && r.token.toUtf8() != token_) {
                Send(client, EncodeError(r.id, QString::fromLatin1(errors::kBadToken), texts::kWrongToken(english_)));
                if (out_.close) out_.close(client, QStringLiteral("wrong token"));
                return;
            }
            c.hello = true;
            Send(client, EncodeAnswer(r.id, r.op,
                                      {{QStringLiteral("protocol"), 1},
                                       {QStringLiteral("rows"), rows_},
                                       {QStringLiteral("cols"), cols_},
                                       {QStringLiteral("bins"), QJsonObject{{QStringLiteral("PASS"), bins_.pass},
                                                                             {QStringLiteral("FAIL"), bins_.fail},
                                                                             {QStringLiteral("LOAD"), bins_.load},
                                                                             {QStringLiteral("WAIT"), bins_.wait},
                                                                             {QStringLiteral("REJECTED"), bins_.rejected}}}}));
            return;
        }
        case Op::Status: Send(client, EncodeAnswer(r.id, r.op, StatusObject())); return;
        case Op::Verdicts: {
            QJsonArray positions;
            for (const PositionView& v : views_) positions.append(ViewObject(v, true));
            Send(client, EncodeAnswer(r.id, r.op, {{QStringLiteral("rows"), rows_},
                                                   {QStringLiteral("cols"), cols_},
                                                   {QStringLiteral("positions"), positions}}));
            return;
        }
        case Op::Serial: {
            if (!station) break;
            if (r.row >= rows_ || r.col >= cols_) {
                Send(client, EncodeError(r.id, QString::fromLatin1(errors::kOutsideGrid),
                                         texts::kOutsideGrid(english_)
                                             .arg(Position(r.row, r.col)).arg(rows_).arg(cols_)));
                return;
            }
            QString why;
            if (!station_.BindSerial(r.col, r.row, r.serial, &why)) {
                Send(client, EncodeError(r.id, QString::fromLatin1(errors::kRefused), why));
                return;
            }
            Send(client, EncodeAnswer(r.id, r.op, {{QStringLiteral("row"), r.row},
                                                   {QStringLiteral("col"), r.col},
                                                   {QStringLiteral("serial"), station_.SerialAt(r.col, r.row)}}));
            return;
        }
        case Op::Start:
            if (!station) break;
            if (EndWaiting()) {
                Send(client, EncodeError(r.id, QString::fromLatin1(errors::kBusy),
                                         texts::kEndWaiting(english_)));
                return;
            }
            BeginSet();
            Send(client, EncodeAnswer(r.id, r.op, {{QStringLiteral("positions"), rows_ * cols_}}));
            return;
        case Op::End: {
            // Each client may have only one pending end at a time.
            if (std::any_of(ends_.begin(), ends_.end(), [client](const PendingEnd& e) { return e.owner == client; })) {
                Send(client, EncodeError(r.id, QString::fromLatin1(errors::kBusy),
                                         texts::kOwnEndWaiting(english_)));
                return;
            }
            if (ended_) {
                // The panels of the last set were recorded; ending again would record them twice.
                Send(client, EncodeError(r.id, QString::fromLatin1(errors::kNotStarted),
                                         texts::kNotStarted(english_)));
                return;
            }
            // End does not check for a grid: with an empty grid, FinishSet is skipped, the outcome
            // has no positions, and the client gets the nothing-to-end error.
            const QJsonValue id = r.id;
            RequestEnd(r.timeoutMs, [this, client, id](const EndOutcome& outcome) {
                if (outcome.positions.empty()) {
                    Send(client, EncodeError(id, QString::fromLatin1(errors::kNoStation),
                                             texts::kNothingToEnd(english_)));
                    return;
                }
                QJsonArray positions;
                for (const EndOutcome::Position& p : outcome.positions) {
                    QJsonObject o = ViewObject(p.view, false);
                    o.insert(QStringLiteral("bin"), p.bin);
                    o.insert(QStringLiteral("serial"), p.serial);
                    o.insert(QStringLiteral("recordId"), p.recordId.isEmpty() ? QJsonValue() : QJsonValue(p.recordId));
                    positions.append(o);
                }
                Send(client, EncodeAnswer(id, Op::End, {{QStringLiteral("complete"), outcome.complete},
                                                        {QStringLiteral("positions"), positions}}));
            });
            // RequestEnd appends and never runs the callback at once, so the new end is the last
            // one and its owner can be set here.
            ends_.back().owner = client;
            return;
        }
        case Op::Subscribe:
            c.events = r.events;
            Send(client, EncodeAnswer(r.id, r.op, {{QStringLiteral("events"), QJsonArray::fromStringList(c.events)}}));
            return;
        case Op::Ack: {
            // The answer counts the records made synchronously inside Acknowledge, captured
            // through collecting_.
            std::vector<RecordMade> made;
            collecting_ = &made;
            station_.Acknowledge();
            collecting_ = nullptr;
            Send(client, EncodeAnswer(r.id, r.op, {{QStringLiteral("recorded"), static_cast<int>(made.size())}}));
            return;
        }
    }
    // Reached only through the breaks in Serial and Start when there is no grid yet.
    Send(client, EncodeError(r.id, QString::fromLatin1(errors::kNoStation),
                             texts::kNeedsStation(english_).arg(OpName(r.op))));
}

// Every position is set back to an unfresh WAIT, keeping its masked count, so PublishViews sends
// an event for each position that was not already in that state. Older ids are cleared so none can
// be credited to the new set.
void ControlHub::BeginSet() {
    station_.BeginSet();
    setRecords_.clear();
    ended_ = false;
    // Until the next pass shows it: every position waits for readings taken from now on.
    std::vector<PositionView> views = views_;
    for (PositionView& v : views) v = PositionView{v.row, v.col, QStringLiteral("WAIT"), QString(), v.masked, false};
    PublishViews(std::move(views));
}

void ControlHub::RequestEnd(int timeoutMs, EndDone done) {
    // The owner -1 is a placeholder that Handle replaces; the deadline is in ms of clock_, the
    // same clock CheckEnds compares against.
    ends_.push_back(PendingEnd{-1, clock_.elapsed() + timeoutMs, std::move(done)});
}

// An all-fresh pass completes every pending end; otherwise only ends past their deadline complete.
// Either way FinishSet runs at most once per call, and every completed end gets the same outcome.
// complete reflects allFresh, so an end that timed out reports complete = false.
void ControlHub::CheckEnds(bool allFresh) {
    if (ends_.empty()) return;
    std::vector<PendingEnd> due;
    if (allFresh) {
        due.swap(ends_);
    } else {
        const qint64 now = clock_.elapsed();
        for (auto it = ends_.begin(); it != ends_.end();) {
            if (it->deadlineMs <= now) {
                due.push_back(std::move(*it));
                it = ends_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (due.empty()) return;
    // One end of test for every request it completes: the set is recorded once.
    const EndOutcome outcome = rows_ * cols_ > 0 ? FinishSet(allFresh) : EndOutcome{};
    for (PendingEnd& e : due) e.done(outcome);
}

EndOutcome ControlHub::FinishSet(bool complete) {
    EndOutcome outcome;
    outcome.complete = complete;
    // Serials first: the end of test clears them.
    for (const PositionView& v : views_) {
        EndOutcome::Position p;
        p.view = v;
        p.serial = station_.SerialAt(v.col, v.row);
        p.mesRejected = station_.MesRejected(v.col, v.row);
        outcome.positions.push_back(p);
    }
    std::vector<RecordMade> made;
    collecting_ = &made;
    station_.EndOfTest();
    collecting_ = nullptr;
    ended_ = true;
    for (EndOutcome::Position& p : outcome.positions) {
        const auto found = setRecords_.find({p.view.col, p.view.row});
        // A record id is attached only to fresh positions that have a record from this set; the
        // others get a null recordId.
        if (p.view.fresh && found != setRecords_.end()) p.recordId = found->second;
        // Positions that are not fresh are binned as WAIT, but an MES rejection still wins. With
        // the default bins, a fresh FAIL goes to 2, a stale PASS to 4 and a rejected part to 5.
        p.bin = bins_.Of(p.view.fresh ? p.view.verdict : QStringLiteral("WAIT"),
                         p.mesRejected);
    }
    setRecords_.clear();
    return outcome;
}

}  // namespace control
