/*
 * Feeds golden-panel checks and per-position fixture contact counters from the record keeper's
 * gate callbacks, and turns their state into words and colours for the grid cells. Start reads the
 * stored marks, triggers, counters and panels on a worker thread, then merges them on the UI
 * thread with a queued call, keeping whichever time is later so events noted since the start win.
 * After that, TakeScan takes fixture scans, Bound starts a check when a golden serial is bound,
 * Judged feeds each frame's fresh readings into the samplers and finishes checks and
 * registrations, and Vet tags, holds and counts part records. Each state change ends in Refresh,
 * which rebuilds every cell's words and tells the observer only when they differ. A one-second
 * timer also calls Refresh so due states follow the clock.
 */
#include "app/trust_keeper.h"

#include <QDateTime>
#include <QMenu>
#include <QTextStream>
#include <memory>

#include "app/record_keeper.h"
#include "app/trust_dialogs.h"
#include "app/trust_texts.h"
#include "records/presence_rule.h"
#include "records/serial_scanner.h"
#include "uikit/message_presenter.h"

namespace app {
namespace {

const QColor kDue(230, 150, 0);        // amber: a warning
const QColor kBlocking(192, 0, 0);     // red: PASS is blocked, a check failed, a position stopped
// Green goes with severity 1, for a golden result that passed.
const QColor kGoldenOk(0, 140, 60);
// Blue goes with severity 1, for a check still taking cycles.
const QColor kRunning(0, 90, 200);

// Row comes first and both indices are printed as given: col 2, row 0 gives "R0C2".
QString PositionName(int col, int row) { return QStringLiteral("R%1C%2").arg(row).arg(col); }

}  // namespace

// The timer is only set up here. Start starts it, so nothing refreshes before the gate is
// installed.
TrustKeeper::TrustKeeper(RecordKeeper& records, uikit::MessagePresenter& messages, QWidget* window)
    : records_(records), messages_(messages), window_(window) {
    // Due checks follow the clock too (a new shift, golden/everyHours).
    refresh_.setInterval(1000);
    connect(&refresh_, &QTimer::timeout, this, &TrustKeeper::Refresh);
}

TrustKeeper::~TrustKeeper() {
    // Clearing the gate first stops the record keeper from calling into this object while it is
    // torn down.
    records_.SetGate({});
    if (loader_.joinable()) loader_.join();  // its answer, queued to this object, goes with it
}

// Milliseconds since the epoch, the same scale as the stored marks, triggers and record end times.
std::int64_t TrustKeeper::Now() const { return QDateTime::currentMSecsSinceEpoch(); }

bool TrustKeeper::English() const { return records_.English(); }

QString TrustKeeper::DeviceType() const { return records_.Tracker().Context().deviceType; }

QString TrustKeeper::SerialAt(int col, int row) const { return records_.Tracker().Serial(col, row); }

// Opens the UI thread's connection lazily and keeps it. On failure it logs and drops the object,
// so the next call tries again.
bool TrustKeeper::OpenDb() {
    if (db_ && db_->IsOpen()) return true;
    db_ = std::make_unique<records::LocalDatabase>();
    const auto opened = db_->Open(records_.Settings().databasePath, false);
    if (opened.ok) return true;
    QTextStream(stderr) << "golden panels and fixture counters unavailable: " << opened.error << "\n";
    db_.reset();
    return false;
}

void TrustKeeper::ReloadSettings() {
    // The fixture from the settings replaces the current one. ReloadSettings clears neither the
    // counters nor the triggers.
    settings_ = records::LoadTrustSettings();
    fixture_ = settings_.fixtureId;
}

void TrustKeeper::Start() {
    // A second call does nothing, so only one loader thread is ever started.
    if (started_) return;
    started_ = true;
    ReloadSettings();
    // The stored state is read on a thread of its own (opening the file may wait for the writer
    // bringing its tables up to date); what happens meanwhile is counted here and merged.
    struct Stored {
        std::map<Position, records::GoldenMark> marks;
        records::StoredTriggers triggers;
        std::map<records::ContactKey, records::ContactCounters::Count> counts;
        std::vector<records::GoldenPanel> panels;
        QString error;
    };
    // Path, station, fixture and start time are copied into the lambda, so the worker reads no
    // member while the UI thread goes on. `this` is only used to post the answer back.
    loader_ = std::thread([this, path = records_.Settings().databasePath, station = records_.Settings().station,
                           fixture = fixture_, startMs = Now()] {
        auto stored = std::make_shared<Stored>();
        {
            // The worker opens its own connection rather than db_, which belongs to the UI thread.
            // It is closed at the end of the block, before the answer is posted.
            records::LocalDatabase db;
            const auto opened = db.Open(path, false);
            if (!opened.ok) {
                stored->error = opened.error;
            } else {
                stored->marks = records::LastGoldenMarks(db.Db(), station, &stored->error);
                stored->triggers = records::LoadGoldenTriggers(db.Db(), station, fixture, &stored->error);
                stored->counts = records::LoadContactCounters(db.Db(), &stored->error, startMs);
                stored->panels = records::GoldenPanels(db.Db(), false, &stored->error);
            }
        }
        // With this object as context, the lambda runs on the object's own thread. The shared_ptr
        // keeps the loaded data alive until then.
        QMetaObject::invokeMethod(this, [this, stored] {
            if (!stored->error.isEmpty())
                QTextStream(stderr) << "golden panels and fixture counters: " << stored->error << "\n";
            for (const auto& [at, mark] : stored->marks) marks_.emplace(at, mark);  // a check made since stands
            records::GoldenTriggers& t = triggers_.station;
            const records::GoldenTriggers& s = stored->triggers.station;
            // A trigger noted live since the start is later than the stored one, so taking the
            // maximum keeps it. For example, stored 1000 and live 5000 gives 5000.
            t.setupChangedMs = std::max(t.setupChangedMs, s.setupChangedMs);
            t.countersResetMs = std::max(t.countersResetMs, s.countersResetMs);
            t.fixtureResetMs = std::max(t.fixtureResetMs, s.fixtureResetMs);
            t.fixtureChangedMs = std::max(t.fixtureChangedMs, s.fixtureChangedMs);
            // operator[] inserts a default time for a unit not seen live, and the maximum then
            // takes the stored one.
            for (const auto& [unit, ms] : stored->triggers.setupByUnit)
                triggers_.setupByUnit[unit] = std::max(triggers_.setupByUnit[unit], ms);
            for (const auto& [at, ms] : stored->triggers.fixtureResetByPosition)
                triggers_.fixtureResetByPosition[at] = std::max(triggers_.fixtureResetByPosition[at], ms);
            counters_.Merge(stored->counts);
            // A ReloadPanels done meanwhile read newer rows than the worker did, so its list is
            // kept.
            if (!panelsReloaded_) panels_ = stored->panels;
            loaded_ = true;
            // Refresh runs so that due states computed before the load gave marks and triggers are
            // redrawn.
            Refresh();
        }, Qt::QueuedConnection);
    });
    // The gate is installed right after the worker starts. Scans, records and frames that arrive
    // before the load finishes land in the live state and are merged later.
    RecordKeeper::Gate gate;
    gate.takeScan = [this](const QString& serial) { return TakeScan(serial); };
    // A serial counts as reusable exactly when GoldenFor accepts it as a current golden panel.
    gate.reusable = [this](const QString& serial) { return GoldenFor(serial).has_value(); };
    gate.bound = [this](int col, int row, const QString& serial) { Bound(col, row, serial); };
    gate.vet = [this](records::TestRecord& r) { return Vet(r); };
    gate.judged = [this](const display::FrameData& frame) { Judged(frame); };
    gate.changed = [this](const records::ChangeEntry& change) { Changed(change); };
    records_.SetGate(std::move(gate));
    refresh_.start();
    Refresh();
}

// The new observer gets the current words at once, not only at the next change.
void TrustKeeper::SetWordsObserver(std::function<void(const display::CellWords&)> observer) {
    wordsObserver_ = std::move(observer);
    if (wordsObserver_) wordsObserver_(words_);
}

// panels_ and the flag are set even when the read reports an error, so the start load no longer
// replaces them.
void TrustKeeper::ReloadPanels() {
    if (!OpenDb()) return;
    QString error;
    panels_ = records::GoldenPanels(db_->Db(), false, &error);
    panelsReloaded_ = true;
    if (!error.isEmpty()) QTextStream(stderr) << "cannot read the golden panels: " << error << "\n";
}

// Reads fresh rows on each call rather than returning panels_. It gives an empty list when no
// database opens, and discards any read error.
std::vector<records::GoldenPanel> TrustKeeper::Panels(bool withRetired) {
    if (!OpenDb()) return {};
    QString error;
    return records::GoldenPanels(db_->Db(), withRetired, &error);
}

// The first panel is returned whose serial matches and whose reference is not empty. The device
// type must also match, unless the current type is empty, in which case any type is accepted.
std::optional<records::GoldenPanel> TrustKeeper::GoldenFor(const QString& serial) const {
    if (serial.isEmpty()) return std::nullopt;
    const QString type = DeviceType();
    for (const records::GoldenPanel& p : panels_)
        if (p.serial == serial && (type.isEmpty() || p.deviceType == type) && !p.reference.empty()) return p;
    return std::nullopt;
}

// --- the gate ---

bool TrustKeeper::TakeScan(const QString& serial) {
    // An empty prefix turns scan taking off. Returning false leaves the scan to the record keeper.
    if (settings_.scanPrefix.isEmpty() || !serial.startsWith(settings_.scanPrefix)) return false;
    // The whole scan, prefix included, cut to the serial length limit, becomes the fixture id.
    const QString fixture = serial.left(records::kMaxSerialLength);
    // Scanning the same fixture again logs nothing and reloads nothing; it only refreshes.
    if (fixture != fixture_) {
        records_.LogChange(-1, QString::fromLatin1(records::kFixtureChangedWhat), fixture_, fixture);
        fixture_ = fixture;
        records::SaveFixtureId(fixture);
        // Resets made for this fixture before count from now on.
        if (OpenDb()) {
            QString error;
            const records::StoredTriggers stored =
                records::LoadGoldenTriggers(db_->Db(), records_.Settings().station, fixture_, &error);
            // Only the fixture-reset times depend on the fixture, so only those are replaced.
            // Setup and counter triggers stay as they are.
            triggers_.fixtureResetByPosition = stored.fixtureResetByPosition;
            triggers_.station.fixtureResetMs = stored.station.fixtureResetMs;
        }
    }
    Refresh();
    return true;
}

// A non-golden serial drops any check running at that position. A golden one restarts the check
// with a fresh sampler and clears the position's last result.
void TrustKeeper::Bound(int col, int row, const QString& serial) {
    const Position at{col, row};
    std::optional<records::GoldenPanel> panel = GoldenFor(serial);
    if (!panel) {
        checks_.erase(at);  // another panel took the position
        return;
    }
    // emplace does not replace an existing key, so any old check is erased first.
    checks_.erase(at);
    checks_.emplace(at, Check{std::move(*panel), records::GoldenSampler(settings_.golden.cycles)});
    results_.erase(at);
    Refresh();
}

// Returning false refuses the record. Golden panels are refused first, so their time is counted
// only by FinishCheck. With no fixture set, no position is ever stopped and the record keeps its
// own fixture field.
bool TrustKeeper::Vet(records::TestRecord& r) {
    const Position at{r.col, r.row};
    if (GoldenFor(r.serial)) return false;  // a golden panel's time in the fixture: its run is its record
    if (!fixture_.isEmpty()) {
        // A stopped position tests no more: nothing it reads is a part's test.
        if (Level(r.col, r.row) == records::ContactLevel::Stop) return false;
        r.fixture = fixture_;
    }
    if (r.verdict == QLatin1String("PASS") && PassBlocked()) r.verdict = QStringLiteral("HOLD");
    // The record is counted under r.fixture, which equals fixture_ whenever a fixture is set.
    counters_.Add(r.fixture, r.col, r.row, r.endMs);
    results_.erase(at);  // a part after the golden panel: its result has been seen
    Refresh();
    return true;
}

void TrustKeeper::Judged(const display::FrameData& frame) {
    bool changed = frame.rows != rows_ || frame.cols != cols_;
    rows_ = frame.rows;
    cols_ = frame.cols;
    // The local grid covers the full maximum size, and cells outside the frame stay false.
    // Comparing whole arrays therefore also catches a position dropping out of the frame.
    std::array<std::array<bool, engine::kMaxGridRows>, engine::kMaxGridCols> inUse{};
    for (int col = 0; col < frame.cols; ++col)
        for (int row = 0; row < frame.rows; ++row) {
            const engine::UnitChannelRecord& u = frame.records[col][row];
            // A position is in use when its setup is not pending and it reports at least one
            // channel.
            inUse[col][row] = !u.setupPending && u.channelCount > 0;
        }
    changed = changed || inUse != inUse_;
    inUse_ = inUse;
    const std::int64_t now = Now();
    // offer returns true when the sampler took a cycle, or when an empty socket threw away cycles
    // it already had. The reset sampler keeps the number of cycles it wants.
    auto offer = [&](int col, int row, records::GoldenSampler& sampler) {
        if (col >= frame.cols || row >= frame.rows) return false;
        const engine::UnitChannelRecord& u = frame.records[col][row];
        if (!u.freshReadings || u.setupPending) return false;
        // An empty socket (the golden panel scanned before it was put in, or taken out) is no
        // golden reading: the cycles start again once a panel is there.
        if (records::LooksEmpty(records_.Settings().presence, u)) {
            const bool had = sampler.Taken() > 0;
            sampler = records::GoldenSampler(sampler.Wanted());
            return had;
        }
        // The channel count is clamped to kMaxChannels before the readings are offered.
        return sampler.Offer(u.readings.data(), std::min<int>(u.channelCount, engine::kMaxChannels), now);
    };
    // Finished positions are collected first, because FinishCheck erases from checks_ while the
    // loop walks it.
    std::vector<Position> done;
    for (auto& [at, check] : checks_) {
        if (offer(at.first, at.second, check.sampler)) changed = true;
        if (check.sampler.Done()) done.push_back(at);
    }
    for (const Position& at : done) FinishCheck(at);
    if (registration_ && offer(registration_->col, registration_->row, registration_->sampler)) {
        changed = true;
        // Done is checked only after an offer changed the sampler, so a registration can finish
        // only on a frame that fed it.
        if (registration_->sampler.Done()) FinishRegistration();
    }
    // Refresh also runs when a check finished, even if nothing else marked the frame as changed.
    if (changed || !done.empty()) Refresh();
}

void TrustKeeper::Changed(const records::ChangeEntry& change) {
    // The trigger times the change sets feed DueAt, so a noted change can make a position due
    // again.
    triggers_.Note(change);
    Refresh();
}

void TrustKeeper::FinishCheck(const Position& at) {
    auto it = checks_.find(at);
    if (it == checks_.end()) return;
    // The sampled cycles are compared with the panel's stored reference, and the run record is
    // built from that result.
    const records::GoldenResult result = records::CompareGolden(it->second.panel.reference, it->second.sampler.Cycles());
    records::GoldenRun run;
    run.id = records::NewRecordId();
    run.station = records_.Settings().station;
    run.operatorName = records_.Settings().operatorName;
    run.timeMs = Now();
    run.serial = it->second.panel.serial;
    run.deviceType = it->second.panel.deviceType;
    run.fixture = fixture_;
    run.col = at.first;
    run.row = at.second;
    run.cycles = it->second.sampler.Taken();
    run.ok = result.ok;
    run.channel = result.channel;
    run.deviationPercent = result.deviationPercent;
    run.result = records::GoldenText(result);
    // The check is erased before storing, so a failed insert cannot leave a finished check behind.
    // A failure is only logged.
    checks_.erase(it);
    if (!OpenDb()) {
        QTextStream(stderr) << "golden run not stored: no records database\n";
    } else if (const QString e = records::InsertGoldenRun(db_->Db(), records::Engine::Local, run); !e.isEmpty()) {
        QTextStream(stderr) << e << "\n";
    }
    // The mark and the result are set even when the run was not stored.
    marks_[at] = {run.timeMs, run.ok};
    // The golden panel was pressed onto the pins as any part is.
    if (Level(at.first, at.second) != records::ContactLevel::Stop) counters_.Add(fixture_, at.first, at.second, run.timeMs);
    // The result stays on the cell until a part's record at the position is vetted or a new check
    // is bound there.
    results_[at] = {run.result, run.ok};
    // The golden panel's time at the position is no part: what comes next starts afresh.
    records_.ReleasePosition(at.first, at.second);
}

// --- registration, retiring, resets ---

QString TrustKeeper::StartRegistration(int col, int row, const QString& given) {
    const bool en = English();
    const QString serial = given.trimmed();
    // Checks run in order and the first one that fails gives the refusal text.
    if (registration_) return trust_texts::kBusyRegistering(en);
    if (serial.isEmpty()) return trust_texts::kNeedSerial(en);
    if (records::HasControlCharacter(serial)) return trust_texts::kControlCharacter(en);
    const QString type = DeviceType();
    // panels_ holds no retired panels, so a retired serial can be registered again for the same
    // type.
    for (const records::GoldenPanel& p : panels_)
        if (p.serial == serial && p.deviceType == type) return trust_texts::kAlreadyGolden(en).arg(serial, type);
    // The position must have been in use in the last judged frame.
    if (!InUse(col, row)) return trust_texts::kNoReadings(en).arg(PositionName(col, row));
    registration_ = Registration{col, row, serial.left(records::kMaxSerialLength), type,
                                 records::GoldenSampler(settings_.golden.cycles)};
    // An empty text means accepted. The cycles are taken later, in Judged.
    return QString();
}

int TrustKeeper::RegistrationTaken() const { return registration_ ? registration_->sampler.Taken() : 0; }

void TrustKeeper::FinishRegistration() {
    // The registration is moved out and reset first, so Registering() is already false when the
    // observer runs.
    const Registration reg = std::move(*registration_);
    registration_.reset();
    records::GoldenPanel panel;
    panel.serial = reg.serial;
    panel.deviceType = reg.deviceType;
    panel.station = records_.Settings().station;
    panel.operatorName = records_.Settings().operatorName;
    panel.registeredMs = Now();
    panel.cycles = reg.sampler.Taken();
    panel.reference = records::MakeGoldenReference(reg.sampler.Cycles(), settings_.golden);
    // When no database opens, this text is the error passed to the observer.
    QString error = OpenDb() ? records::RegisterGolden(db_->Db(), panel) : QStringLiteral("no records database");
    if (error.isEmpty()) {
        records_.LogChange(-1, QString::fromLatin1(records::kGoldenRegisteredWhat), QString(),
                           QStringLiteral("%1 %2: %3 cycles at %4, %5 channels")
                               .arg(panel.serial, panel.deviceType)
                               .arg(panel.cycles)
                               .arg(PositionName(reg.col, reg.row))
                               .arg(panel.reference.size()));
        ReloadPanels();
        records_.ReleasePosition(reg.col, reg.row);  // the reference readings were no part's test
    }
    // The observer is called on failure too, with the panel's serial and the reason.
    if (registrationObserver_) registrationObserver_(panel.serial, error);
}

// On success the panel list is reloaded and any running check of that serial is dropped, whatever
// its device type. Results already shown stay on their cells.
QString TrustKeeper::Retire(const QString& serial, const QString& deviceType) {
    if (!OpenDb()) return QStringLiteral("no records database");
    const QString error = records::RetireGolden(db_->Db(), serial, deviceType, Now());
    if (!error.isEmpty()) return error;
    records_.LogChange(-1, QString::fromLatin1(records::kGoldenRetiredWhat), QStringLiteral("%1 %2").arg(serial, deviceType),
                       QStringLiteral("retired"));
    ReloadPanels();
    for (auto it = checks_.begin(); it != checks_.end();)
        it = it->second.panel.serial == serial ? checks_.erase(it) : std::next(it);
    Refresh();
    return QString();
}

QString TrustKeeper::ResetCounter(int col, int row, const QString& given) {
    const bool en = English();
    const QString reason = given.trimmed();
    if (reason.isEmpty()) return trust_texts::kNeedReason(en);
    if (fixture_.isEmpty()) return trust_texts::kNoFixture(en);
    if (!OpenDb()) return QStringLiteral("no records database");
    records::FixtureReset reset;
    reset.id = records::NewRecordId();
    reset.station = records_.Settings().station;
    reset.fixture = fixture_;
    // A negative col means every position of the fixture, and then both col and row are stored as
    // -1.
    reset.col = col < 0 ? -1 : col;
    reset.row = col < 0 ? -1 : row;
    reset.timeMs = Now();
    reset.operatorName = records_.Settings().operatorName;
    reset.reason = reason;
    // For an all-positions reset, the recorded count is the sum over every counter of the current
    // fixture.
    if (col < 0) {
        for (const auto& [key, count] : counters_.All())
            if (key.fixture == fixture_) reset.contacts += count.contacts;
    } else {
        reset.contacts = counters_.At(fixture_, col, row).contacts;
    }
    // The reset is stored before any in-memory change, so a failed insert leaves counters and
    // triggers as they were.
    if (const QString error = records::InsertFixtureReset(db_->Db(), reset); !error.isEmpty()) return error;
    counters_.Reset(fixture_, reset.col, reset.row, reset.timeMs);
    if (col < 0) triggers_.station.fixtureResetMs = reset.timeMs;
    else triggers_.fixtureResetByPosition[{col, row}] = reset.timeMs;
    const QString where = col < 0 ? QStringLiteral("%1 all positions").arg(fixture_)
                                  : QStringLiteral("%1 %2").arg(fixture_, PositionName(col, row));
    // The log index is row-major. For example, 4 columns, col 1 and row 2 give 9. std::max keeps
    // the width at least 1 before any frame has set cols_.
    records_.LogChange(col < 0 ? -1 : row * std::max(cols_, 1) + col, QString::fromLatin1(records::kFixtureResetWhat),
                       QStringLiteral("%1: %2 contacts").arg(where).arg(reset.contacts),
                       QStringLiteral("0: %1").arg(reason));
    Refresh();
    return QString();
}

// --- state and words ---

records::GoldenDue TrustKeeper::DueAt(int col, int row) const {
    auto it = marks_.find({col, row});
    // A position that was never checked uses a default-constructed mark.
    const records::GoldenMark mark = it == marks_.end() ? records::GoldenMark{} : it->second;
    return records::GoldenDueAt(mark, triggers_.At(col, row, cols_), settings_.everyHours, Now());
}

bool TrustKeeper::PassBlocked() const {
    if (!settings_.goldenRequired) return false;
    // The full maximum grid is scanned, and inUse_ is false outside the last frame.
    for (int col = 0; col < engine::kMaxGridCols; ++col)
        for (int row = 0; row < engine::kMaxGridRows; ++row)
            if (inUse_[col][row] && DueAt(col, row) != records::GoldenDue::No) return true;
    return false;
}

records::ContactCounters::Count TrustKeeper::Contacts(int col, int row) const { return counters_.At(fixture_, col, row); }

records::ContactLevel TrustKeeper::Level(int col, int row) const {
    // Without a fixture every position is Normal, so no warning or stop is shown and Vet refuses
    // nothing for its count.
    if (fixture_.isEmpty()) return records::ContactLevel::Normal;
    return records::LevelOf(Contacts(col, row).contacts, settings_.limits);
}

// For each cell, a running check wins over a shown result, which wins over a due check. A contact
// line is then added after that. Because of >=, the highest severity picks the fill and a later
// line wins a tie. For example, a golden OK (1) plus a contact warning (2) gives amber and two
// lines.
void TrustKeeper::Refresh() {
    const bool en = English();
    display::CellWords words;
    for (int col = 0; col < cols_; ++col)
        for (int row = 0; row < rows_; ++row) {
            const Position at{col, row};
            QStringList lines;
            QColor fill;
            int severity = 0;  // 1 running or OK, 2 warning, 3 blocking
            auto add = [&](const QString& text, const QColor& colour, int level) {
                lines << text;
                if (level >= severity) {
                    severity = level;
                    fill = colour;
                }
            };
            if (auto check = checks_.find(at); check != checks_.end()) {
                add(trust_texts::kGoldenRunning(en).arg(check->second.sampler.Taken()).arg(check->second.sampler.Wanted()),
                    kRunning, 1);
            } else if (auto result = results_.find(at); result != results_.end()) {
                add(result->second.text, result->second.ok ? kGoldenOk : kBlocking, result->second.ok ? 1 : 3);
            } else if (InUse(col, row) && DueAt(col, row) != records::GoldenDue::No) {
                add(trust_texts::kGoldenDue(en), settings_.goldenRequired ? kBlocking : kDue,
                    settings_.goldenRequired ? 3 : 2);
            }
            const records::ContactLevel level = Level(col, row);
            if (level != records::ContactLevel::Normal) {
                // The stop limit is shown when it is set above zero; otherwise the warn limit is
                // shown.
                const long long limit = settings_.limits.stopAt > 0 ? settings_.limits.stopAt : settings_.limits.warnAt;
                const trust_texts::Text& text = level == records::ContactLevel::Stop ? trust_texts::kContactsStopped
                                                                                 : trust_texts::kContacts;
                add(text(en).arg(records::GroupedNumber(Contacts(col, row).contacts), records::GroupedNumber(limit)),
                    level == records::ContactLevel::Stop ? kBlocking : kDue,
                    level == records::ContactLevel::Stop ? 3 : 2);
            }
            // Cells with no lines are left out of the words.
            if (!lines.isEmpty()) words.cells[col][row] = {lines.join(QLatin1Char('\n')), fill};
        }
    // The observer is told only when the words differ, so most timer ticks cost no repaint.
    if (words == words_) return;
    words_ = words;
    if (wordsObserver_) wordsObserver_(words_);
}

// --- menu ---

bool TrustKeeper::OnCommand(int command) {
    // Returns true only for this class's two commands; any other command is left to other
    // handlers.
    switch (command) {
        case kCmdGoldenPanels: OpenGoldenPanels(*this, messages_, window_); return true;
        case kCmdFixtureMaintenance: OpenFixtureMaintenance(*this, window_); return true;
        default: return false;
    }
}

// Each action carries its command id as data and is written into actions under that id, replacing
// any earlier entry.
void TrustKeeper::AddMenuItems(QMenu* file, bool english, std::map<int, QAction*>& actions) {
    if (!file) return;
    for (const auto& [command, text] : {std::pair{int(kCmdGoldenPanels), trust_texts::kMenuGolden},
                                        std::pair{int(kCmdFixtureMaintenance), trust_texts::kMenuFixture}}) {
        QAction* a = file->addAction(text(english));
        a->setData(command);
        actions[command] = a;
    }
}

}  // namespace app
