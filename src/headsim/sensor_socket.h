#pragma once
// Taking a sensor out of a simulated unit's socket and putting one back. An empty socket reads
// what an open fixture reads: a small stray capacitance, a tenth of the panel's readings. The
// panels taken out are kept here, so putting one back restores exactly what the unit read.
#include <map>
#include <memory>
#include <mutex>

#include "headsim/sim_head.h"

namespace headsim {

class SensorSockets {
public:
    explicit SensorSockets(std::shared_ptr<SimHead> head) : head_(std::move(head)) {}

    // False when the unit does not exist or its socket is already empty.
    bool Pull(int unit);
    // False when the unit does not exist or its sensor is in place.
    bool Insert(int unit);
    bool Empty(int unit) const;

    static constexpr int kOpenFixtureDivisor = 10;

private:
    std::shared_ptr<SimHead> head_;
    mutable std::mutex mutex_;
    std::map<int, SimUnit> out_;  // unit -> the sensor as it read before it was taken out
};

}  // namespace headsim
