#pragma once
// Connects the station state to the statistics: attaches the inbox to the state, drains it on
// the user-interface thread every 50 ms into the rolling windows and passes each filing on to
// the open statistics windows (for their history charts).
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

#include "engine/station_state.h"
#include "stats/channel_figures.h"
#include "stats/readings_inbox.h"
#include "stats/station_statistics.h"
#include "stats/stats_prefs.h"

namespace stats {

class StatisticsFeed : public QObject {
public:
    static constexpr int kDrainMs = 50;

    // Attaches to `state`, which must outlive the feed.
    StatisticsFeed(engine::StationState& state, const StatsPrefs& prefs, QObject* parent = nullptr);
    // Detaches from the state and tells every listener it is gone.
    ~StatisticsFeed() override;

    struct Listener {
        std::function<void(const FiledReadings&)> filed;
        std::function<void()> gone;  // the feed is being destroyed
    };
    int Listen(Listener listener);
    void Forget(int id);

    // Drains what the filing thread handed over (the timer does this every kDrainMs).
    void DrainNow();

    const StationStatistics& Statistics() const { return statistics_; }
    engine::StationState& State() { return state_; }
    const StatsPrefs& Prefs() const { return prefs_; }
    // A new window length starts every window afresh; both are written to the settings file.
    void SetPrefs(const StatsPrefs& prefs);
    FlagRules Rules() const { return FlagRules{1.33, prefs_.noiseShare}; }
    std::uint64_t Dropped() const { return inbox_.Dropped(); }

private:
    engine::StationState& state_;
    StatsPrefs prefs_;
    ReadingsInbox inbox_;
    StationStatistics statistics_;
    QTimer timer_;
    std::map<int, Listener> listeners_;
    int nextId_ = 1;
};

}  // namespace stats
