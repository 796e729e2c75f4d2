/*
 * Joins the check-in gate, the check-out sender and the MES client to the window's timers and to
 * the station state's position holds. A bound serial goes into the gate, which returns a ticketed
 * question; Ask posts it, and the reply goes back into the gate under that ticket and serial.
 * After any change, Changed copies every position's hold into the station state, rearms the
 * single-shot retry timer for the gate's next due time, and calls the window's callback. Start
 * must come before SerialBound, because bound serials are ignored while there is no client.
 * StartCheckOuts starts the sender only once that client exists.
 */
#include "app/mes_station.h"

#include <QDateTime>

#include "app/mes_texts.h"

namespace app {
namespace {

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

mes::CheckOutSender::Options SenderOptions(const MesStation::Options& o) {
    mes::CheckOutSender::Options s;
    s.localPath = o.databasePath;
    s.settings = o.settings;
    s.firstRetry = o.firstRetry;
    // Check-outs never wait more than at least 60 s between tries, so the default 30000 ms becomes
    // 60000 ms. The gate keeps options_.maxRetry unchanged.
    s.maxRetry = std::max(o.maxRetry, std::chrono::milliseconds(60000));
    return s;
}

}  // namespace

MesStation::MesStation(Options options, engine::StationState& state)
    : options_(std::move(options)),
      state_(state),
      gate_(mes::CheckInGate::Options{options_.settings.whenAway, options_.firstRetry, options_.maxRetry}),
      sender_(SenderOptions(options_)) {
    // The timer is single-shot because Changed rearms it for each new due time.
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &MesStation::Retry);
    nudgeTimer_.setSingleShot(true);
    // RecordsSubmitted starts this timer only when it is idle, so a burst of submissions within
    // 300 ms ends in a single Nudge.
    connect(&nudgeTimer_, &QTimer::timeout, this, [this] { sender_.Nudge(); });
}

MesStation::~MesStation() { Stop(); }

void MesStation::Start() {
    if (!client_) client_ = std::make_unique<mes::MesClient>(options_.settings);
}

void MesStation::StartCheckOuts() {
    if (client_) sender_.Start();
}

void MesStation::Stop() {
    retryTimer_.stop();
    nudgeTimer_.stop();
    client_.reset();  // questions in flight end unanswered; their positions are released below
    sender_.Stop();
    // The holds are cleared so that no position stays held after the hand-off stops.
    state_.Locked([](engine::StationData& d) { d.holds = {}; });
}

void MesStation::SerialBound(int col, int row, const mes::CheckIn& question) {
    if (!client_) return;
    const mes::CheckInGate::Question q = gate_.Bind(col, row, question.serial, NowMs());
    // A zero ticket means the gate has nothing to ask, so nothing is stored or posted.
    if (q.ticket == 0) return;
    // The question is kept per position so that Retry can post the same check-in again.
    questions_[col][row] = question;
    Changed();
    Ask(q, question);
}

void MesStation::Ask(const mes::CheckInGate::Question& q, mes::CheckIn question) {
    const std::uint64_t ticket = q.ticket;
    const QString serial = question.serial;
    // The reply carries no position, so the ticket and serial are captured to let the gate match
    // it. Take reports whether anything shown changed.
    client_->Post(QStringLiteral("checkin"), mes::EncodeCheckIn(question), [this, ticket, serial](mes::MesClient::Reply reply) {
        if (gate_.Take(ticket, serial, reply.failure, reply.body, NowMs())) Changed();
    });
}

void MesStation::Retry() {
    if (!client_) return;
    // Changed runs even when nothing was due, which rearms the timer for the next due question.
    for (const mes::CheckInGate::Question& q : gate_.Due(NowMs())) Ask(q, questions_[q.col][q.row]);
    Changed();
}

void MesStation::Stamp(records::TestRecord& record) {
    gate_.Stamp(record);
    // The position is bounds-checked before At. It is freed only when the gate still holds this
    // record's own non-empty serial there.
    if (record.col >= 0 && record.row >= 0 && record.col < engine::kMaxGridCols && record.row < engine::kMaxGridRows &&
        gate_.At(record.col, record.row).serial == record.serial && !record.serial.isEmpty()) {
        gate_.Release(record.col, record.row);
        Changed();
    }
}

void MesStation::Reconcile(const std::function<QString(int col, int row)>& serialAt) {
    gate_.Reconcile(serialAt);
    Changed();
}

void MesStation::RecordsSubmitted() {
    if (!nudgeTimer_.isActive()) nudgeTimer_.start(300);
}

void MesStation::Changed() {
    // The holds follow the gate: the next judging pass applies them (and the head's signal).
    state_.Locked([&](engine::StationData& d) {
        for (int col = 0; col < engine::kMaxGridCols; ++col)
            for (int row = 0; row < engine::kMaxGridRows; ++row) d.holds[col][row] = gate_.Hold(col, row);
    });
    const std::int64_t due = gate_.NextDueMs();
    // A due time of 0 means nothing is pending. Otherwise the delay is clamped to 0..60000 ms, so
    // an overdue question fires at once and one due in 5 s waits 5000 ms.
    if (due == 0)
        retryTimer_.stop();
    else
        retryTimer_.start(static_cast<int>(std::clamp<std::int64_t>(due - NowMs(), 0, 60000)));
    if (changed_) changed_();
}

bool MesStation::Away() const {
    // The MES counts as away when either the gate has a reason or the sender's state is Away.
    return !gate_.AwayReason().isEmpty() || sender_.CurrentStatus().state == mes::CheckOutSender::State::Away;
}

QString MesStation::StatusText(bool english) const {
    const mes::CheckOutSender::Status out = sender_.CurrentStatus();
    QString why = gate_.AwayReason();
    // The gate's reason wins. The sender's reason shows only when the gate has none.
    if (why.isEmpty() && out.state == mes::CheckOutSender::State::Away) why = out.reason;
    QString text = why.isEmpty() ? mes_texts::kOk(english) : mes_texts::kAwayWhy(english).arg(mes_texts::Why(why, english));
    if (out.waiting > 0) text += QStringLiteral(", ") + mes_texts::kWaiting(english).arg(out.waiting);
    if (out.refused > 0) text += QStringLiteral(", ") + mes_texts::kRefused(english).arg(out.refused);
    return text;
}

}  // namespace app
