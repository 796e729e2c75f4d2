/*
 * Reads and writes the three statistics keys in the station settings. Loading starts from the
 * struct's defaults and keeps a stored value only when it converts and lies in its range, so any
 * values SaveStatsPrefs writes within those ranges load back unchanged.
 */
#include "stats/stats_prefs.h"

#include "prefs/station_settings.h"
#include "stats/unit_window.h"

namespace stats {

StatsPrefs LoadStatsPrefs() {
    StatsPrefs p;
    const auto settings = prefs::OpenSettings();
    bool ok = false;
    const int length = settings->value("stats/windowLength", p.windowLength).toInt(&ok);
    if (ok && length >= 1 && length <= kMaxWindowLength) p.windowLength = length;
    const double share = settings->value("stats/noiseShare", p.noiseShare).toDouble(&ok);
    // A share of zero or below is refused as well as one above 1: a stored 0.3 is kept, while 1.5
    // or 0 leaves the default 0.25.
    if (ok && share > 0 && share <= 1) p.noiseShare = share;
    const int minutes = settings->value("stats/historyMinutes", p.historyMinutes).toInt(&ok);
    if (ok && minutes >= 1 && minutes <= 60) p.historyMinutes = minutes;
    return p;
}

void SaveStatsPrefs(const StatsPrefs& p) {
    const auto settings = prefs::OpenSettings();
    settings->setValue("stats/windowLength", p.windowLength);
    settings->setValue("stats/noiseShare", p.noiseShare);
    settings->setValue("stats/historyMinutes", p.historyMinutes);
}

}  // namespace stats
