// The simulated head's drift and worn contacts on request (see contact_wear.h).
#include "headsim/sim_head.h"

namespace headsim {

void SimHead::SetDrift(int unit, int channel, double countsPerRead) {
    std::lock_guard lock(mutex_);
    // An out-of-range channel is ignored without an error (SetStuckChannel throws instead), and
    // the return comes before the unit is even looked up.
    if (channel < 0 || channel >= 64) return;
    UnitAtLocked(unit).unit.wear.driftPerRead[static_cast<std::size_t>(channel)] = countsPerRead;
}

void SimHead::SetContactWear(int unit, long long onset, double dropoutPerContact) {
    std::lock_guard lock(mutex_);
    SensorWear& wear = UnitAtLocked(unit).unit.wear;
    // Sets both wear parameters and leaves the contact count as it is.
    wear.wearOnset = onset;
    wear.dropoutPerContact = dropoutPerContact;
}

void SimHead::AddContacts(int unit, long long cycles) {
    std::lock_guard lock(mutex_);
    // Cycles accumulate, so repeated calls add up.
    UnitAtLocked(unit).unit.wear.contacts += cycles;
}

}  // namespace headsim
