#pragma once
// Questions asked of either database (local SQLite or the line's PostgreSQL): yield tables and
// the failure reasons of a time range. Grouping columns come from a fixed list; every value
// from outside is bound.
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <vector>

#include "records/time_range.h"

namespace records {

enum YieldGroup : unsigned {
    ByStation = 1,
    ByPosition = 2,
    ByDay = 4,
    ByShift = 8,
};

struct YieldRow {
    QString station;      // empty unless grouped by station
    int row = -1, col = -1;  // -1 unless grouped by position
    int day = 0;          // yyyymmdd, 0 unless grouped by day
    int shift = 0;        // 1..3, 0 unless grouped by shift
    long long tested = 0, passed = 0, failed = 0;
};

// What a count takes in. A LOAD record (a unit without a judged channel) counts as tested,
// neither passed nor failed, unless excludeLoad leaves it out; records marked not confirmed
// (closing kept them without an act saying they were tested) count only withUnconfirmed.
struct CountRules {
    bool withUnconfirmed = false;
    bool excludeLoad = false;
};

// Tested, passed and failed per group over a range: whole production days from the per-day
// tallies, a range with an instant from the records themselves.
std::vector<YieldRow> QueryYield(QSqlDatabase& db, const TimeRange& range, unsigned groups,
                                 QString* error, CountRules rules = {});
// Over the production days [fromDay, toDay] (yyyymmdd).
std::vector<YieldRow> QueryYield(QSqlDatabase& db, int fromDay, int toDay, unsigned groups,
                                 QString* error, bool withUnconfirmed = false);

// One failure reason seen in a record: which station, position and unit, which channel (-1:
// the similarity), its class ("HIGH", "LOW", "SIMILARITY") and when the part ended.
struct FailureRow {
    QString station;
    int row = 0, col = 0, unit = 0;
    int channel = -1;
    QString kind;
    std::int64_t timeMs = 0;
};

// Every failure reason of the records whose end lies in [fromMs, toMs), oldest first (records
// not confirmed too).
std::vector<FailureRow> FailureReasonsBetween(QSqlDatabase& db, std::int64_t fromMs,
                                              std::int64_t toMs, QString* error);
// Every failure reason of the records of a range, oldest first. A part keeps the reasons it
// failed on while on the fixture even when it ended PASS.
std::vector<FailureRow> FailureReasonsIn(QSqlDatabase& db, const TimeRange& range, QString* error,
                                         bool withUnconfirmed = false);
// The failed parts (records with verdict FAIL) of a range, of one station or (empty) all; -1
// with `error` when the database cannot tell.
long long CountFailedParts(QSqlDatabase& db, const TimeRange& range, const QString& station,
                           QString* error, bool withUnconfirmed = false);

}  // namespace records
