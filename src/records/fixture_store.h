#pragma once
// Fixture contact counters in the local database: counted from the records (and golden runs)
// that carry a fixture and ended after the last reset of their position, so a counter is as
// durable as the records themselves and exact across restarts and a killed station. Resets are
// rows of their own, with the reason; the change log gets them too (by the caller).
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "records/fixture_counters.h"
#include "records/golden_due.h"
#include "records/test_record.h"

namespace records {

struct FixtureReset {
    QString id;
    QString station;
    QString fixture;
    int col = -1, row = -1;  // col -1: every position of the fixture
    std::int64_t timeMs = 0;
    QString operatorName;
    QString reason;
    long long contacts = 0;  // the count before the reset
};

// Every counter of the file (all fixtures that have records or resets), by the rule above.
// `untilMs`: only what ended at or before it (what a running station counts from then on itself).
std::map<ContactKey, ContactCounters::Count> LoadContactCounters(QSqlDatabase& db, QString* error,
                                                                 std::int64_t untilMs = INT64_MAX);
// Stores a reset; empty text on success. The reason may not be empty.
QString InsertFixtureReset(QSqlDatabase& db, const FixtureReset& reset);
std::vector<FixtureReset> FixtureResets(QSqlDatabase& db, QString* error);

// The judged parts of [fromMs, toMs) for the false-FAIL indicator (every station of the file).
std::vector<JudgedPart> JudgedParts(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs, QString* error);

// The golden-check triggers the file knows: the last set-up change of each unit (a
// station-wide set-up change, unit -1, concerns every position), the last "Reset counters",
// the last fixture change, and the last counter reset of each position of the fixture.
struct StoredTriggers {
    GoldenTriggers station;                        // what concerns every position
    std::map<int, std::int64_t> setupByUnit;       // unit -> last set-up change
    std::map<std::pair<int, int>, std::int64_t> fixtureResetByPosition;  // (col, row)
    // The triggers of the position (col, row) of a grid `cols` wide (unit = row * cols + col).
    GoldenTriggers At(int col, int row, int cols) const;
    // A change-log entry of the running station, read as the stored ones are.
    void Note(const ChangeEntry& change);
};
StoredTriggers LoadGoldenTriggers(QSqlDatabase& db, const QString& station, const QString& fixture, QString* error);

// Which trigger a change-log entry is (by its `what`), so the entries of the running station and
// the stored ones are read the same way. Set-up: everything that changes how a unit is judged.
enum class ChangeTrigger { None, Setup, Counters, FixtureReset, FixtureChanged };
ChangeTrigger TriggerOf(const QString& what);

// The change-log words of the acts here.
inline constexpr const char* kFixtureChangedWhat = "fixture";
inline constexpr const char* kFixtureResetWhat = "fixture counter reset";
inline constexpr const char* kGoldenRegisteredWhat = "golden panel registered";
inline constexpr const char* kGoldenRetiredWhat = "golden panel retired";

}  // namespace records
