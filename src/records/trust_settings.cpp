/*
 * Reads the golden-panel and fixture settings into a TrustSettings, keeping each struct default
 * when a stored value is missing or out of range, and writes back the id of the fixture scanned
 * last.
 */
#include "records/trust_settings.h"

#include "prefs/station_settings.h"
#include "records/serial_scanner.h"

namespace records {

TrustSettings LoadTrustSettings() {
    const auto s = prefs::OpenSettings();
    TrustSettings t;
    t.goldenRequired = s->value(QStringLiteral("golden/required"), false).toBool();
    const int hours = s->value(QStringLiteral("golden/everyHours"), 0).toInt();
    // Up to a leap year of hours; 0, a negative or e.g. 9000 (over 8784) leaves everyHours at 0,
    // no periodic check.
    if (hours > 0 && hours <= 24 * 366) t.everyHours = hours;
    const int cycles = s->value(QStringLiteral("golden/cycles"), t.golden.cycles).toInt();
    if (cycles >= 2 && cycles <= 10000) t.golden.cycles = cycles;
    const double band = s->value(QStringLiteral("golden/bandPercent"), t.golden.bandPercent).toDouble();
    if (band > 0 && band <= 100) t.golden.bandPercent = band;
    // A fixture name goes into every record: one with a control character is not used.
    const QString id = s->value(QStringLiteral("fixture/id")).toString().trimmed();
    // Trimmed before the check and cut to kMaxSerialLength characters, so a 70-character id keeps
    // its first 64.
    if (!HasControlCharacter(id)) t.fixtureId = id.left(kMaxSerialLength);
    t.scanPrefix = s->value(QStringLiteral("fixture/scanPrefix")).toString();
    if (HasControlCharacter(t.scanPrefix)) t.scanPrefix.clear();
    // A negative stored count becomes 0, the value the header calls no limit.
    t.limits.warnAt = std::max(0LL, s->value(QStringLiteral("fixture/warnAt"), 0).toLongLong());
    t.limits.stopAt = std::max(0LL, s->value(QStringLiteral("fixture/stopAt"), 0).toLongLong());
    return t;
}

void SaveFixtureId(const QString& id) {
    prefs::OpenSettings()->setValue(QStringLiteral("fixture/id"), id);
}

}  // namespace records
