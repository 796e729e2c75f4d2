#pragma once
// The statistics' own keys in the station's settings file (group "stats").
namespace stats {

struct StatsPrefs {
    int windowLength = 100;     // stats/windowLength: cycles in each rolling window
    double noiseShare = 0.25;   // stats/noiseShare: p-p noise flagged above this share of the band
    int historyMinutes = 5;     // stats/historyMinutes: span of the history chart
};

// Values outside their ranges are replaced by the defaults, so a hand-edited file never
// breaks the window.
StatsPrefs LoadStatsPrefs();
void SaveStatsPrefs(const StatsPrefs& prefs);

}  // namespace stats
