/*
 * Connects the station to the control port. Start reads the control settings and, only when a
 * listener or a Modbus server is configured, makes the hub, feeds it the record keeper's finished
 * records and starts each server, dropping any server that cannot listen. The StationPort methods
 * answer the hub from the station state, the record keeper, the link and the engine. The status
 * label starts hidden and is shown by ShowClients or ShowProblem, the latter in red. Teardown
 * unhooks the record observer and the hub's output before the servers, then the hub, are freed.
 */
#include "app/control_station.h"

#include <QTextStream>

#include "app/control_texts.h"
#include "app/mes_station.h"
#include "control/control_texts.h"

namespace app {

ControlStation::ControlStation(Parts parts, QWidget* window) : parts_(std::move(parts)) {
    label_ = new QLabel(window);
    label_->setObjectName(QStringLiteral("controlStatus"));
    label_->setTextFormat(Qt::PlainText);
    label_->setFixedHeight(22);
    label_->setStyleSheet(QStringLiteral("padding: 0 4px"));
    label_->hide();
}

ControlStation::~ControlStation() {
    // The observer's lambda uses hub_, so it is cleared before the hub is destroyed, or a record
    // made during teardown would reach a freed hub.
    parts_.records.SetMadeObserver({});
    if (hub_) hub_->SetOutput({});
    modbus_.reset();
    server_.reset();  // before the hub it hands lines to
    hub_.reset();
}

void ControlStation::Start() {
    const control::ControlSettings settings = control::LoadControlSettings(English());
    for (const QString& p : settings.problems) QTextStream(stderr) << "station settings: " << p << "\n";
    // Every problem goes to stderr, but the label shows only the first.
    if (!settings.problems.isEmpty()) ShowProblem(settings.problems.front());
    // With neither server configured no hub exists: OnJudged does nothing and the label stays
    // hidden unless a problem was shown.
    if (!settings.listen && !settings.modbus) return;
    hub_ = std::make_unique<control::ControlHub>(*this, settings.bins, settings.token);
    // Each finished TestRecord becomes a RecordMade carrying its part end as a name rather than an
    // enum value.
    parts_.records.SetMadeObserver([this](const std::vector<records::TestRecord>& made) {
        std::vector<control::RecordMade> out;
        for (const records::TestRecord& r : made)
            out.push_back({r.row, r.col, r.id, r.verdict, records::PartEndName(r.endedBy), r.confirmed});
        hub_->OnRecordsMade(out);
    });
    QString error;
    if (settings.listen) {
        server_ = std::make_unique<control::ControlServer>();
        control::Connect(*server_, *hub_, [this](int clients) { ShowClients(clients); });
        if (server_->Listen(*settings.listen, &error)) {
            QTextStream(stderr) << "control port listening on " << settings.listen->Text() << "\n";
            // The clients count is shown only when no settings problem is already in the label, so
            // the red notice is not overwritten.
            if (settings.problems.isEmpty()) ShowClients(0);
        } else {
            // Dropping the failed server makes Port() report 0.
            server_.reset();
            QTextStream(stderr) << error << "\n";
            ShowProblem(error);
        }
    }
    if (settings.modbus) {
        modbus_ = std::make_unique<control::ModbusServer>(*hub_, *this);
        if (modbus_->Listen(*settings.modbus, &error)) {
            QTextStream(stderr) << "Modbus server listening on " << settings.modbus->Text() << "\n";
        } else {
            modbus_.reset();
            QTextStream(stderr) << error << "\n";
            ShowProblem(error);
        }
    }
}

void ControlStation::ShowClients(int clients) {
    label_->setText(control_texts::kClients(parts_.link.Config().English()).arg(clients));
    label_->setToolTip(QString());
    // Puts back the plain style in case a red problem was shown before.
    label_->setStyleSheet(QStringLiteral("padding: 0 4px"));
    label_->show();
}

void ControlStation::ShowProblem(const QString& problem) {
    label_->setText(control_texts::kNotStarted(parts_.link.Config().English())
                        .arg(label_->fontMetrics().elidedText(problem, Qt::ElideRight, 300)));
    label_->setToolTip(problem);
    label_->setStyleSheet(QStringLiteral("color: white; background: #c00000; padding: 0 4px"));
    label_->show();
}

void ControlStation::OnJudged(const display::FrameData& frame) {
    if (hub_) hub_->OnJudged(frame);
}

control::StationStatus ControlStation::Status() {
    control::StationStatus s;
    s.headConnected = parts_.link.HasHead();
    s.measuring = parts_.engine.Measuring();
    std::tie(s.rows, s.cols) =
        parts_.state.Locked([](const engine::StationData& d) { return std::pair(d.GUIROW, d.GUICOL); });
    if (records::RecordWriter* writer = parts_.records.Writer()) {
        const records::RecordWriter::Status w = writer->CurrentStatus();
        // Stored gives "stored", NotStored gives "not stored", and any other writer state gives
        // "starting".
        s.records = w.state == records::RecordWriter::State::Stored      ? QStringLiteral("stored")
                    : w.state == records::RecordWriter::State::NotStored ? QStringLiteral("not stored")
                                                                         : QStringLiteral("starting");
        s.recordsReason = w.reason;
        s.recordsWaiting = static_cast<int>(w.waiting);
    } else {
        // Without a writer the reason and waiting count keep their defaults.
        s.records = QStringLiteral("off");
    }
    return s;
}

bool ControlStation::English() { return parts_.link.Config().English(); }

QString ControlStation::MesState() {
    const MesStation* mes = parts_.records.Mes();
    if (!mes) return QStringLiteral("off");
    if (!mes->Away()) return QStringLiteral("ok");
    const QString why = mes->Gate().AwayReason();
    // A reason such as "no link" gives "away (no link)"; an empty reason gives just "away".
    return why.isEmpty() ? QStringLiteral("away") : QStringLiteral("away (%1)").arg(why);
}

bool ControlStation::MesRejected(int col, int row) {
    const MesStation* mes = parts_.records.Mes();
    // False when no MES station exists.
    return mes && mes->Gate().At(col, row).state == mes::CellState::Rejected;
}

QString ControlStation::SerialAt(int col, int row) { return parts_.records.Tracker().Serial(col, row); }

bool ControlStation::BindSerial(int col, int row, const QString& serial, QString* why) {
    // Cleared so a refusal from an earlier call cannot explain this one.
    refused_.clear();
    // The refusal's text, as the status bar shows it, while the window's own events go on.
    const RecordKeeper::Events before = parts_.records.CurrentEvents();
    RecordKeeper::Events events = before;
    // Wraps the window's handler: the refusal text is caught here and the window's own handler
    // still runs.
    events.scanRefused = [this, before](const QString& text) {
        refused_ = text;
        if (before.scanRefused) before.scanRefused(text);
    };
    parts_.records.SetEvents(events);
    parts_.records.SetScanTarget(col, row);
    // The scan target may not move to this cell; then the serial is not offered at all and the
    // call fails.
    const bool ok = parts_.records.ScanTarget() == std::pair(col, row) && parts_.records.GiveSerial(serial);
    // The window's events are restored whatever the outcome.
    parts_.records.SetEvents(before);
    // When the refusal gave no text, a generic not-taken text is used.
    if (!ok && why) *why = refused_.isEmpty() ? control::texts::kSerialNotTaken(English()) : refused_;
    if (parts_.refreshMarks) parts_.refreshMarks();
    return ok;
}

void ControlStation::BeginSet() {
    parts_.state.BeginNewSet();
    parts_.records.BeginSet();
    if (parts_.refreshMarks) parts_.refreshMarks();
}

void ControlStation::EndOfTest() { parts_.records.EndParts(records::PartEnd::EndOfTest); }

void ControlStation::Acknowledge() {
    // As Enter: the open parts recorded, then the excess marks cleared.
    parts_.records.EndParts(records::PartEnd::Acknowledged);
    // Latches are cleared after the parts are ended, the same order as Enter.
    parts_.state.Locked([](engine::StationData& d) { d.ClearExcessLatches(); });
    if (parts_.refreshMarks) parts_.refreshMarks();
}

}  // namespace app
