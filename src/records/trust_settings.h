#pragma once
// The station's golden-panel and fixture settings, in the per-user settings file:
//   [golden]  required (false), everyHours (0: none), cycles (20), bandPercent (5)
//   [fixture] id, scanPrefix, warnAt, stopAt (0: none)
// A value out of range falls back to its default.
#include <QString>

#include "records/fixture_counters.h"
#include "records/golden_check.h"

namespace records {

struct TrustSettings {
    bool goldenRequired = false;  // a missing or failed check blocks PASS; off: it only warns
    int everyHours = 0;
    GoldenOptions golden;
    QString fixtureId;   // fixture/id: the fixture on the station (a fixture scan sets it)
    QString scanPrefix;  // fixture/scanPrefix: a scanned serial starting with it names a fixture
    ContactLimits limits;
};

TrustSettings LoadTrustSettings();
// Keeps the fixture scanned last as the station's fixture/id.
void SaveFixtureId(const QString& id);

}  // namespace records
