#pragma once
// Export of the records whose end lies in a time range: CSV (one row per record, fixed columns
// then one column per channel slot with its last reading, ready for a spreadsheet) or JSON
// Lines (one object per record with everything it holds).
#include <QIODevice>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "records/test_record.h"
#include "records/time_range.h"

namespace records {

enum class ExportFormat { Csv, JsonLines };

// The CSV header: the fixed columns, then ch0 ... ch63.
QStringList CsvColumns();
QString CsvRow(const TestRecord& r);
QByteArray JsonLine(const TestRecord& r);  // without the newline

struct ExportResult {
    long long count = 0;  // records written
    QString error;        // empty on success
};

// Writes the header (CSV) and every record of [fromMs, toMs), oldest first, a day at a time so
// a large range never sits in memory as a whole.
ExportResult ExportRecords(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs,
                           ExportFormat format, QIODevice& out);
// The same for the records of a range (see time_range.h): every record, confirmed or not.
ExportResult ExportRecords(QSqlDatabase& db, const TimeRange& range, ExportFormat format, QIODevice& out);

QString IsoTime(std::int64_t ms);

}  // namespace records
