#pragma once
// First-pass yield by serial: of the parts (serials) first tested in a group, how many passed
// their first attempt, passed by their second, and passed at their last. A serial belongs to the
// group (station, position, day, shift) of its first attempt within the range; its attempts are
// its records in the range, oldest first. Records without a serial count by record, as plain
// yield does, in rows of their own. Works on either database.
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <vector>

#include "records/record_queries.h"

namespace records {

struct FirstPassRow {
    QString station;
    int row = -1, col = -1;
    int day = 0, shift = 0;
    bool bySerial = true;  // false: the records without a serial, one part each
    long long parts = 0, firstPass = 0, secondPass = 0, finalPass = 0;
};

// How often a serial was tested (its confirmed records) and where last.
struct SerialTests {
    int count = 0;
    QString station;
    int row = 0, col = 0;
    std::int64_t endMs = 0;
};
SerialTests TestsOfSerial(QSqlDatabase& db, const QString& serial, QString* error);

// Over a range (see time_range.h); records marked not confirmed only withUnconfirmed.
std::vector<FirstPassRow> QueryFirstPass(QSqlDatabase& db, const TimeRange& range, unsigned groups,
                                         QString* error, bool withUnconfirmed = false);
// Over the production days [fromDay, toDay].
std::vector<FirstPassRow> QueryFirstPass(QSqlDatabase& db, int fromDay, int toDay, unsigned groups,
                                         QString* error, bool withUnconfirmed = false);

}  // namespace records
