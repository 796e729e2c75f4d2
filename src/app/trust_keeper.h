#pragma once
// The window side of golden-panel checks and fixture contact counters: it sits behind the
// record keeper's gate (RecordKeeper::Gate) and keeps, per grid position, whether a golden check
// is due, the check under way and its result, and the position's contact counter; it blocks
// PASS while `golden/required` says so, puts its words on the cells and runs the two dialogs'
// acts. The rules themselves are plain code in records/ (golden_check, golden_due,
// fixture_counters); this class only feeds them and stores what they decide.
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "display/cell_words.h"
#include "display/frame_data.h"
#include "engine/station_limits.h"
#include "records/fixture_store.h"
#include "records/golden_store.h"
#include "records/local_database.h"
#include "records/trust_settings.h"

class QMenu;
class QAction;
class QWidget;

namespace uikit {
class MessagePresenter;
}

namespace app {

class RecordKeeper;

class TrustKeeper : public QObject {
public:
    enum Command : int { kCmdGoldenPanels = 33111, kCmdFixtureMaintenance = 33112 };

    TrustKeeper(RecordKeeper& records, uikit::MessagePresenter& messages, QWidget* window);
    ~TrustKeeper() override;

    // After the record keeper started: reads the settings and the stored state, installs the gate.
    void Start();
    void AddMenuItems(QMenu* file, bool english, std::map<int, QAction*>& actions);
    bool OnCommand(int command);

    // The words for the cells whenever they change (on the UI thread).
    void SetWordsObserver(std::function<void(const display::CellWords&)> observer);
    const display::CellWords& Words() const { return words_; }

    // --- state, for the dialogs and tests ---
    bool English() const;
    const records::TrustSettings& Settings() const { return settings_; }
    const QString& Fixture() const { return fixture_; }
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    records::GoldenDue DueAt(int col, int row) const;
    // `golden/required` and a position in use whose check is due: no part is recorded as passed.
    bool PassBlocked() const;
    records::ContactCounters::Count Contacts(int col, int row) const;
    records::ContactLevel Level(int col, int row) const;
    std::vector<records::GoldenPanel> Panels(bool withRetired);
    QString DeviceType() const;
    // The serial bound to the position now (scanned for it), empty when none.
    QString SerialAt(int col, int row) const;

    // --- acts of the dialogs; each returns an empty text or why it was refused ---
    // Takes the reference of the panel at (col, row) over the next cycles and registers it.
    QString StartRegistration(int col, int row, const QString& serial);
    bool Registering() const { return registration_.has_value(); }
    int RegistrationTaken() const;
    // Called when a registration ends: an empty text on success, else why it failed.
    void SetRegistrationObserver(std::function<void(const QString& serial, const QString& error)> observer) {
        registrationObserver_ = std::move(observer);
    }
    QString Retire(const QString& serial, const QString& deviceType);
    // col -1: every position of the fixture.
    QString ResetCounter(int col, int row, const QString& reason);
    // Re-reads the golden and fixture settings (tests, and after the settings file changed).
    void ReloadSettings();
    // What the records file held at the start has been read (off the UI thread).
    bool Loaded() const { return loaded_; }

private:
    struct Check {
        records::GoldenPanel panel;
        records::GoldenSampler sampler;
    };
    struct Registration {
        int col = 0, row = 0;
        QString serial, deviceType;
        records::GoldenSampler sampler;
    };
    struct Result {
        QString text;
        bool ok = false;
    };
    using Position = std::pair<int, int>;  // (col, row)

    bool TakeScan(const QString& serial);
    std::optional<records::GoldenPanel> GoldenFor(const QString& serial) const;
    void Bound(int col, int row, const QString& serial);
    bool Vet(records::TestRecord& record);
    void Judged(const display::FrameData& frame);
    void Changed(const records::ChangeEntry& change);
    void FinishCheck(const Position& at);
    void FinishRegistration();
    void ReloadPanels();
    void Refresh();
    bool OpenDb();
    std::int64_t Now() const;

    RecordKeeper& records_;
    uikit::MessagePresenter& messages_;
    QWidget* window_;
    records::TrustSettings settings_;
    QString fixture_;
    std::unique_ptr<records::LocalDatabase> db_;  // the UI thread's own connection
    std::vector<records::GoldenPanel> panels_;    // in use
    std::map<Position, records::GoldenMark> marks_;
    records::StoredTriggers triggers_;
    records::ContactCounters counters_;
    std::map<Position, Check> checks_;
    std::map<Position, Result> results_;
    std::optional<Registration> registration_;
    int rows_ = 0, cols_ = 0;
    // Positions whose unit is loaded, [col][row]: a plain grid, since every judging pass fills it.
    std::array<std::array<bool, engine::kMaxGridRows>, engine::kMaxGridCols> inUse_{};
    bool InUse(int col, int row) const {
        return col >= 0 && row >= 0 && col < engine::kMaxGridCols && row < engine::kMaxGridRows && inUse_[col][row];
    }
    display::CellWords words_;
    std::function<void(const display::CellWords&)> wordsObserver_;
    std::function<void(const QString&, const QString&)> registrationObserver_;
    QTimer refresh_;
    bool started_ = false;
    bool loaded_ = false;
    bool panelsReloaded_ = false;  // a registration or retirement read them anew before the load came
    std::thread loader_;           // reads the stored state at the start, so the window never waits
};

}  // namespace app
