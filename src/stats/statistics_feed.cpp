/*
 * Attaches the inbox to the station state on construction and drains it on a QTimer, adding each
 * filing to the rolling windows before passing it to every listener. Destruction detaches from the
 * state before the inbox goes away.
 */
#include "stats/statistics_feed.h"

namespace stats {

StatisticsFeed::StatisticsFeed(engine::StationState& state, const StatsPrefs& prefs, QObject* parent)
    : QObject(parent), state_(state), prefs_(prefs), statistics_(prefs.windowLength) {
    state_.SetReadingsObserver(&inbox_);
    connect(&timer_, &QTimer::timeout, this, &StatisticsFeed::DrainNow);
    timer_.start(kDrainMs);
}

StatisticsFeed::~StatisticsFeed() {
    // After this returns the filing thread no longer calls the inbox.
    state_.SetReadingsObserver(nullptr);
    // The map is moved out first, so a gone callback that calls Forget erases from the emptied
    // map, not from the one being iterated.
    const auto listeners = std::move(listeners_);
    for (const auto& [id, l] : listeners)
        if (l.gone) l.gone();
}

int StatisticsFeed::Listen(Listener listener) {
    listeners_[nextId_] = std::move(listener);
    // Ids start at 1 and only rise, so 0 never names a listener.
    return nextId_++;
}

void StatisticsFeed::Forget(int id) { listeners_.erase(id); }

void StatisticsFeed::DrainNow() {
    inbox_.Drain([this](const FiledReadings& f) {
        statistics_.Add(f);
        for (const auto& [id, l] : listeners_)
            if (l.filed) l.filed(f);
    });
}

void StatisticsFeed::SetPrefs(const StatsPrefs& prefs) {
    // The windows restart only when the length really changes; a change to noise share alone keeps
    // them.
    if (prefs.windowLength != prefs_.windowLength) statistics_.SetWindowLength(prefs.windowLength);
    prefs_ = prefs;
    SaveStatsPrefs(prefs_);
}

}  // namespace stats
