#pragma once
// What ages a simulated station: drift (a slow offset per channel, added with every raw read)
// and worn contacts (a channel drops out, reading what an open fixture reads, with a chance that
// rises with the socket's contact cycles). Off unless asked for; plain numbers, no locking.
#include <array>
#include <cstdint>
#include <random>

namespace headsim {

struct SensorWear {
    std::array<double, 64> driftPerRead{};  // counts each raw read adds to the channel's offset
    std::array<double, 64> driftOffset{};   // the offset the drift has built up so far
    long long contacts = 0;                 // contact cycles of the socket
    long long wearOnset = 0;                // contacts before drop-outs begin
    double dropoutPerContact = 0;           // chance per channel and read that each contact past the onset adds
};

// The chance that a channel drops out in a read (0..1).
double DropoutChance(const SensorWear& wear);

// One reading of a channel whose noiseless value is `baseline`, with relative uniform noise,
// the drift offset and a drop-out by the wear's chance; 0 for a value that is not positive.
std::uint16_t WornSample(std::uint16_t baseline, double noise, const SensorWear& wear, int channel,
                         std::mt19937& rng);

// After a raw read: every drifting channel moves by its rate.
void AdvanceDrift(SensorWear& wear);

}  // namespace headsim
