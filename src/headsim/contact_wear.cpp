/*
 * Turns a unit's wear state into readings. DropoutChance derives a per-read drop-out probability
 * from the contacts past the onset, WornSample uses it to choose between an open-fixture reading
 * and a noisy, drifted one, and AdvanceDrift moves every channel's offset once per raw read.
 */
#include "headsim/contact_wear.h"

#include <algorithm>
#include <cmath>

#include "headsim/sensor_socket.h"

namespace headsim {

double DropoutChance(const SensorWear& wear) {
    // Example: onset 1000, 1020 contacts and 0.001 per contact give 20 × 0.001 = 0.02; the result
    // is capped at 1.
    if (wear.dropoutPerContact <= 0 || wear.contacts <= wear.wearOnset) return 0.0;
    return std::min(1.0, static_cast<double>(wear.contacts - wear.wearOnset) * wear.dropoutPerContact);
}

std::uint16_t WornSample(std::uint16_t baseline, double noise, const SensorWear& wear, int channel,
                         std::mt19937& rng) {
    // A channel outside 0..63 uses the nearest drift slot instead of indexing past the array.
    const auto k = static_cast<std::size_t>(std::clamp(channel, 0, 63));
    double value = baseline;
    const double chance = DropoutChance(wear);
    // The drop-out draw is made only when a drop-out is possible.
    if (chance > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(rng) < chance) {
        value /= SensorSockets::kOpenFixtureDivisor;  // the pin lost its panel for this read
    } else {
        std::uniform_real_distribution<double> spread(-1.0, 1.0);
        value = value * (1.0 + noise * spread(rng)) + wear.driftOffset[k];
    }
    if (!(value > 0.0)) return 0;  // also catches NaN from a nonsense noise setting
    return static_cast<std::uint16_t>(std::lround(std::min(value, 65535.0)));
}

void AdvanceDrift(SensorWear& wear) {
    for (std::size_t k = 0; k < wear.driftOffset.size(); ++k) wear.driftOffset[k] += wear.driftPerRead[k];
}

}  // namespace headsim
