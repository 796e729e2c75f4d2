/*
 * Runs the CFX publisher for the window. Start builds the publisher from the loaded CFX settings
 * and the records' database path, then a 500 ms timer calls Refresh. Refresh hands the current
 * faults to the publisher and shows its status on the label. Faults keeps one occurrence id per
 * fault for as long as that fault stays active, so every heartbeat reports the same occurrence,
 * and a fault that clears and returns gets a new id. Stop halts the timer and destroys the
 * publisher, and the destructor calls Stop.
 */
#include "app/cfx_keeper.h"

#include <QTextStream>
#include <QUuid>

#include "app/cfx_texts.h"
#include "app/record_keeper.h"

namespace app {

// The set-aside suffix is added after the text of any state; for example, Ok with 3 set aside
// reads "CFX ok, 3 set aside".
QString CfxStatusText(const cfx::Publisher::Status& s, bool english) {
    using State = cfx::Publisher::State;
    QString text;
    switch (s.state) {
        case State::Starting:
            text = cfx_texts::kStarting(english);
            break;
        case State::Ok:
            text = cfx_texts::kOk(english);
            break;
        case State::Waiting:
            text = cfx_texts::kWaiting(english).arg(s.waiting);
            break;
        case State::Away:
            text = cfx_texts::kAway(english).arg(s.reason);
            break;
    }
    if (s.setAside) text += cfx_texts::kSetAside(english).arg(s.setAside);
    return text;
}

// The label starts hidden and the timer is connected but not running, so nothing is published or
// shown until Start finds a configuration.
CfxKeeper::CfxKeeper(RecordKeeper& records, Sources sources, QWidget* window)
    : records_(records), sources_(std::move(sources)) {
    label_ = new QLabel(window);
    label_->setObjectName(QStringLiteral("cfxStatus"));
    label_->setTextFormat(Qt::PlainText);
    label_->setFixedHeight(22);
    label_->setStyleSheet(QStringLiteral("padding: 0 4px"));
    label_->hide();  // shown when CFX is configured
    connect(&timer_, &QTimer::timeout, this, &CfxKeeper::Refresh);
}

CfxKeeper::~CfxKeeper() {
    Stop();
}

void CfxKeeper::Start() {
    // A second Start while publishing does nothing. Without a configuration no publisher is made
    // and the label stays hidden, so Start may be called again later. A configuration problem is
    // only reported on stderr, and publishing still starts.
    if (publisher_) return;
    cfx::Publisher::Options options;
    options.config = cfx::LoadCfxConfig();
    if (!options.config.Configured()) return;
    if (!options.config.problem.isEmpty())
        QTextStream(stderr) << "CFX: " << options.config.problem << "\n";
    options.localPath = records_.Settings().databasePath;
    publisher_ = std::make_unique<cfx::Publisher>(options);
    // The faults are handed over before the publisher starts, so it has them from its first
    // moment.
    publisher_->SetFaults(Faults());
    publisher_->Start();
    label_->show();
    timer_.start(500);
    Refresh();
}

// After Stop, Refresh returns at once; the label keeps its last text and stays visible.
void CfxKeeper::Stop() {
    timer_.stop();
    publisher_.reset();
}

std::vector<cfx::Fault> CfxKeeper::Faults() {
    std::vector<cfx::Fault> faults;
    // An inactive fault is reset, which drops its occurrence id. An active one gets a new id only
    // when it has none, has its texts refreshed, and is added to the result as a copy.
    auto keep = [&](cfx::Fault& f, bool active, const char* code, const char* cause,
                    const QString& description) {
        if (!active) {
            f = cfx::Fault{};
            return;
        }
        if (f.occurrenceId.isEmpty())
            f.occurrenceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        f.code = QLatin1String(code);
        f.cause = QLatin1String(cause);
        f.description = description;
        faults.push_back(f);
    };
    keep(headLost_, sources_.headLost && sources_.headLost(), "HEAD_LOST", "ElectricalFailure",
         QStringLiteral("test head disconnected"));
    const records::RecordWriter* writer = records_.Writer();
    // With no writer at all, the records count as stored and no fault is raised.
    const bool notStored =
        writer && writer->CurrentStatus().state == records::RecordWriter::State::NotStored;
    keep(notStored_, notStored, "RECORDS_NOT_STORED", "SoftwareFailure",
         notStored ? QStringLiteral("records not stored: ") + writer->CurrentStatus().reason
                   : QString());
    return faults;
}

void CfxKeeper::Refresh() {
    if (!publisher_) return;
    publisher_->SetFaults(Faults());
    const cfx::Publisher::Status s = publisher_->CurrentStatus();
    // When no english source is given, the text is English.
    const QString text = CfxStatusText(s, !sources_.english || sources_.english());
    label_->setToolTip(text);
    label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, 320));
    // The label turns red while the publisher is away or while any item is set aside; otherwise it
    // goes back to the plain style.
    const bool trouble = s.state == cfx::Publisher::State::Away || s.setAside > 0;
    label_->setStyleSheet(trouble
                              ? QStringLiteral("color: white; background: #c00000; padding: 0 4px")
                              : QStringLiteral("padding: 0 4px"));
}

}  // namespace app
