#include "headsim/sensor_socket.h"

namespace headsim {

bool SensorSockets::Pull(int unit) {
    std::lock_guard lock(mutex_);
    if (unit < 0 || unit >= head_->UnitCount() || out_.count(unit)) return false;
    SimUnit u = head_->Unit(unit);
    out_[unit] = u;
    for (auto& b : u.baseline) b = static_cast<std::uint16_t>(b / kOpenFixtureDivisor);
    u.stuckChannels.clear();
    u.allZero = false;
    head_->SetUnit(unit, u);
    return true;
}

bool SensorSockets::Insert(int unit) {
    std::lock_guard lock(mutex_);
    auto it = out_.find(unit);
    if (it == out_.end()) return false;
    SimUnit u = head_->Unit(unit);
    // Only the sensor goes back: the unit's wiring and what it last did stay as they are.
    u.baseline = it->second.baseline;
    u.stuckChannels = it->second.stuckChannels;
    u.allZero = it->second.allZero;
    ++u.wear.contacts;  // a panel pressed onto the pins: one contact cycle
    head_->SetUnit(unit, u);
    out_.erase(it);
    return true;
}

bool SensorSockets::Empty(int unit) const {
    std::lock_guard lock(mutex_);
    return out_.count(unit) != 0;
}

}  // namespace headsim
