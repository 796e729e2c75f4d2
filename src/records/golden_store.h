#pragma once
// Golden panels and golden runs in the local database (bound values only). A golden panel is a
// serial registered for a device type with its reference; retiring keeps it, marked, so the
// runs made with it still say what they were compared with.
#include <QSqlDatabase>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "records/golden_check.h"
#include "records/golden_due.h"
#include "records/schema.h"

namespace records {

struct GoldenPanel {
    QString serial;
    QString deviceType;
    QString station;
    QString operatorName;
    std::int64_t registeredMs = 0;
    std::int64_t retiredMs = 0;  // 0: in use
    int cycles = 0;
    GoldenReference reference;
};

struct GoldenRun {
    QString id;
    QString station;
    QString operatorName;
    std::int64_t timeMs = 0;
    QString serial;
    QString deviceType;
    QString fixture;
    int col = 0, row = 0;
    int cycles = 0;
    bool ok = false;
    int channel = -1;
    double deviationPercent = 0;
    QString result;  // GoldenText
};

// Each returns an empty text on success, else what went wrong.
// A serial already in use for the device type is refused (retire it first).
QString RegisterGolden(QSqlDatabase& db, const GoldenPanel& panel);
// Retires the serial's panel in use for the device type; refused when there is none.
QString RetireGolden(QSqlDatabase& db, const QString& serial, const QString& deviceType, std::int64_t ms);
std::vector<GoldenPanel> GoldenPanels(QSqlDatabase& db, bool withRetired, QString* error);
// The panel in use with this serial for the device type (any device type when it is empty).
std::optional<GoldenPanel> GoldenInUse(QSqlDatabase& db, const QString& serial, const QString& deviceType,
                                       QString* error);

QString InsertGoldenRun(QSqlDatabase& db, Engine engine, const GoldenRun& run);
// Runs whose time lies in [fromMs, toMs), oldest first; unsent ones (local) up to `limit`.
std::vector<GoldenRun> GoldenRunsBetween(QSqlDatabase& db, std::int64_t fromMs, std::int64_t toMs, QString* error);
std::vector<GoldenRun> UnsentGoldenRuns(QSqlDatabase& db, int limit, QString* error);
// The last run of the station at each position (col, row).
std::map<std::pair<int, int>, GoldenMark> LastGoldenMarks(QSqlDatabase& db, const QString& station, QString* error);

}  // namespace records
