#pragma once
// `station-records golden` and `station-records fixture`: golden panels and their runs, fixture
// contact counters with the false-FAIL indicator, read from a records database.
#include <QSqlDatabase>
#include <QTextStream>
#include <cstdint>

namespace cli {

// Each returns the exit status (0 found, 1 nothing, 3 a database error).
int GoldenReport(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs, QTextStream& out, QTextStream& err);
int FixtureReport(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs, QTextStream& out, QTextStream& err);

}  // namespace cli
