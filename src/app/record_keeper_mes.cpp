// The record keeper's side of the MES hand-off: starting it from the settings (with the policy
// in the change log), asking about every serial bound to a position, and the cells' words.
#include <QSqlQuery>
#include <QTimer>

#include "app/mes_station.h"
#include "app/mes_texts.h"
#include "app/record_keeper.h"
#include "display/unit_notes.h"
#include "records/first_pass.h"
#include "records/local_database.h"

namespace app {
namespace {

constexpr const char* kPolicyChange = "MES policy";

// The policy the change log last recorded for the station; "off" when it never did.
QString LoggedPolicy(QSqlDatabase& db, const QString& station) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT after_value FROM change_log WHERE station = ? AND what = ? "
                             "ORDER BY time_ms DESC, seq DESC LIMIT 1"));
    q.bindValue(0, station);
    q.bindValue(1, QLatin1String(kPolicyChange));
    if (q.exec() && q.next()) return q.value(0).toString();
    return QStringLiteral("off");
}

}  // namespace

void RecordKeeper::StartMes() {
    const mes::MesSettings settings = mes::LoadMesSettings();
    const bool english = English();
    for (const QString& problem : settings.problems)
        messages_.Show(engine::Message{mes_texts::kSettingProblem(english).arg(problem).toStdString(), std::nullopt,
                                       engine::MessageIcon::Warning, true},
                       window_);
    if (settings.On()) {
        MesStation::Options options;
        options.settings = settings;
        options.databasePath = settings_.databasePath;
        mes_ = std::make_unique<MesStation>(options, state_);
        mes_->SetChanged([this] {
            if (cellWordsChanged_) cellWordsChanged_();
        });
        mes_->Start();
    }
    MesAfterWriterOpened(settings.PolicyText(), 50);
}

void RecordKeeper::MesAfterWriterOpened(const QString& policy, int triesLeft) {
    if (!writer_ || closed_) return;
    // The writer opens (and upgrades) the file first; the check-outs and this connection read it
    // once that is done.
    if (!writer_->Opened() && writer_->CurrentStatus().state != records::RecordWriter::State::NotStored &&
        triesLeft > 0) {
        QTimer::singleShot(200, this, [this, policy, triesLeft] { MesAfterWriterOpened(policy, triesLeft - 1); });
        return;
    }
    if (mes_) mes_->StartCheckOuts();
    // A policy changed since the station last ran (or switched on or off) goes into the change log.
    if (!lookup_) lookup_ = std::make_unique<records::LocalDatabase>();
    if (!lookup_->IsOpen() && !lookup_->Open(settings_.databasePath, false).ok) {
        lookup_.reset();
        return;
    }
    const QString before = LoggedPolicy(lookup_->Db(), settings_.station);
    if (before != policy) LogChange(-1, QLatin1String(kPolicyChange), before, policy);
}

int RecordKeeper::AttemptOf(const QString& serial) {
    if (!lookup_) lookup_ = std::make_unique<records::LocalDatabase>();
    if (!lookup_->IsOpen() && !lookup_->Open(settings_.databasePath, false).ok) lookup_.reset();
    QString error;
    records::SerialTests tests;
    if (lookup_) tests = records::TestsOfSerial(lookup_->Db(), serial, &error);
    return tests.count + writer_->WaitingWithSerial(serial) + 1;
}

void RecordKeeper::MesBound(int col, int row, const QString& serial) {
    if (!mes_) return;
    mes::CheckIn question;
    question.station = settings_.station;
    question.operation = mes_->Settings().operation;
    question.deviceType = tracker_.Context().deviceType;
    question.serial = serial;
    question.position = std::max(gridCols_, 1) * row + col + 1;
    question.positionName = QString::fromStdString(display::PositionName(row, col));
    question.attempt = AttemptOf(serial);
    mes_->SerialBound(col, row, question);
}

void RecordKeeper::PaintCellWords(QPainter& painter, const display::FrameLayout& layout) const {
    if (mes_) mes_->PaintCells(painter, layout, English());
}

}  // namespace app
