#pragma once
// Questions asked of either database (local SQLite or the line's PostgreSQL): yield tables and
// the failure reasons of a time range. Grouping columns come from a fixed list; every value
// from outside is bound.
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <vector>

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

// Tested, passed and failed per group over the production days [fromDay, toDay] (yyyymmdd);
// records marked not confirmed only withUnconfirmed.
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

// Every failure reason of the records whose end lies in [fromMs, toMs), oldest first.
std::vector<FailureRow> FailureReasonsBetween(QSqlDatabase& db, std::int64_t fromMs,
                                              std::int64_t toMs, QString* error);

}  // namespace records
