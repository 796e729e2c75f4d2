/*
 * Builds made-up test records and writer options for storage tests. MakeRecord fills every field
 * of a record with fixed values, and only the verdict, position, end time and station change
 * between calls. WriterOptions points a writer at a path with short retry times. When a Fault is
 * given, the writer's seam reports the Fault's current text, so a test can make commits fail and
 * then recover them while the writer runs.
 */
#pragma once
// Records made up for storage tests, and a writer on a file in a temporary folder.
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>

#include "records/record_writer.h"
#include "records/test_record.h"

namespace recordstest {

// A fresh id per call keeps records distinct even when all other arguments match. The start time
// is 5000 ms before endMs.
inline records::TestRecord MakeRecord(int col, int row, const char* verdict, std::int64_t endMs,
                                      const QString& station = QStringLiteral("ST-1")) {
    records::TestRecord r;
    r.id = records::NewRecordId();
    r.station = station;
    r.operatorName = QStringLiteral("op");
    r.programVersion = QStringLiteral("1.1.0");
    r.firmware = QStringLiteral("V2.10");
    r.deviceType = QStringLiteral("TP64");
    r.setupFingerprint = QStringLiteral("0123456789abcdef0123456789abcdef");
    r.setupText = QStringLiteral("{\"channels\":4}");
    r.startMs = endMs - 5000;
    r.endMs = endMs;
    r.row = row;
    r.col = col;
    // The unit number counts four columns per row, so col 1 of row 2 gives 9.
    r.unit = row * 4 + col;
    r.verdict = QString::fromLatin1(verdict);
    // Only the exact verdict "FAIL" counts as failed and carries a reason; any other verdict
    // leaves reasons empty.
    r.failedAnyTime = r.verdict == QLatin1String("FAIL");
    if (r.failedAnyTime) r.reasons.push_back({2, QStringLiteral("HIGH"), 1900, 1500});
    r.latched = 3;
    r.judged = 4;
    r.channels = {{1000, 990, 1010}, {1001, 991, 1011}, {1900, 1000, 1900}, {1003, 993, 1013}};
    return r;
}

// A fault the writer's seam reports while it is set.
struct Fault {
    std::mutex mutex;
    QString text;
    void Set(const QString& t) {
        std::lock_guard lock(mutex);
        text = t;
    }
    QString Get() {
        std::lock_guard lock(mutex);
        return text;
    }
};

inline records::RecordWriter::Options WriterOptions(const QString& path, Fault* fault = nullptr) {
    records::RecordWriter::Options o;
    o.path = path;
    o.station = QStringLiteral("ST-1");
    // Retries start at 20 ms and stop growing at 100 ms, so a cleared fault is retried within a
    // test's short wait.
    o.firstRetry = std::chrono::milliseconds(20);
    o.maxRetry = std::chrono::milliseconds(100);
    // The lambda keeps the raw pointer, so the Fault must outlive the writer built from these
    // options.
    if (fault) o.faultBeforeCommit = [fault] { return fault->Get(); };
    return o;
}

}  // namespace recordstest
