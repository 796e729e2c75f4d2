// A station run for many cycles with a golden check at every position every shift, on the
// simulated head's own sensor model (noise, drift): clean cycles never fail a golden check, and
// drift injected past the band is caught at the next check, on its channel, every time.
// STATION_GOLDEN_SOAK_CYCLES sets the cycles of each half (2 000 by default, 10 000 for the
// full report); STATION_GOLDEN_SOAK_REPORT=1 prints the figures.
#include <QtGlobal>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

#include "headsim/contact_wear.h"
#include "records/golden_check.h"

namespace {

constexpr int kPositions = 4;
constexpr int kChannels = 40;
constexpr int kCyclesPerShift = 500;

struct Position {
    headsim::SensorWear wear;  // the station's side: cable, pins, amplifier
};

int Cycles() {
    const int asked = qEnvironmentVariableIntValue("STATION_GOLDEN_SOAK_CYCLES");
#ifdef STATION_SANITIZED
    return asked > 0 ? asked : 1000;
#else
    return asked > 0 ? asked : 2000;
#endif
}

class GoldenSoak : public ::testing::Test {
protected:
    void SetUp() override {
        std::uniform_int_distribution<int> level(800, 3000);
        for (int k = 0; k < kChannels; ++k) {
            golden[k] = static_cast<std::uint16_t>(level(rng));
            production[k] = static_cast<std::uint16_t>(level(rng));
        }
        reference = records::MakeGoldenReference(Read(golden, positions[0], options.cycles), options);
    }
    // `n` cycles of a panel at a position: every read moves the position's drift on.
    std::vector<records::GoldenCycle> Read(const std::array<std::uint16_t, 64>& panel, Position& at, int n) {
        std::vector<records::GoldenCycle> cycles;
        for (int i = 0; i < n; ++i) {
            records::GoldenCycle c(kChannels);
            for (int k = 0; k < kChannels; ++k) c[k] = headsim::WornSample(panel[k], noise, at.wear, k, rng);
            headsim::AdvanceDrift(at.wear);
            cycles.push_back(std::move(c));
        }
        return cycles;
    }
    records::GoldenResult Check(Position& at) { return records::CompareGolden(reference, Read(golden, at, options.cycles)); }

    std::mt19937 rng{20261213};
    const double noise = 0.01;  // the simulated head's own: +-1 %
    records::GoldenOptions options;
    std::array<std::uint16_t, 64> golden{}, production{};
    records::GoldenReference reference;
    std::array<Position, kPositions> positions{};
};

TEST_F(GoldenSoak, CleanCyclesNeverFailAndDriftPastTheBandIsCaughtAtTheNextCheck) {
    const int cycles = Cycles();
    const bool report = qEnvironmentVariableIntValue("STATION_GOLDEN_SOAK_REPORT") > 0;
    int checks = 0, falseFails = 0;
    double worst = 0;  // the largest deviation of a clean check, in band widths
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle % kCyclesPerShift == 0)
            for (Position& p : positions) {
                const records::GoldenResult r = Check(p);
                ++checks;
                if (!r.ok) ++falseFails;
                std::vector<records::GoldenCycle> again = Read(golden, p, options.cycles);
                for (int k = 0; k < kChannels; ++k) {
                    double sum = 0;
                    for (const auto& c : again) sum += c[k];
                    worst = std::max(worst, std::abs(sum / again.size() - reference[k].mean) / reference[k].band);
                }
            }
        for (Position& p : positions) Read(production, p, 1);
    }
    EXPECT_EQ(falseFails, 0) << "of " << checks << " clean checks";

    // Drift past the band: each shift one position drifts on one channel, up or down, so that
    // by the next check it stands 1.1 to 3 band widths off; the check names it, then the
    // position is repaired.
    std::uniform_int_distribution<int> pick(0, kPositions - 1), channel(0, kChannels - 1), sign(0, 1);
    std::uniform_real_distribution<double> beyond(1.1, 3.0);
    int injected = 0, caught = 0, named = 0;
    for (int shift = 0; shift < cycles / kCyclesPerShift; ++shift) {
        const int at = pick(rng), k = channel(rng);
        const double direction = sign(rng) ? 1.0 : -1.0;
        const double offset = direction * beyond(rng) * reference[static_cast<std::size_t>(k)].band;
        positions[at].wear.driftPerRead[static_cast<std::size_t>(k)] = offset / kCyclesPerShift;
        ++injected;
        for (int cycle = 0; cycle < kCyclesPerShift; ++cycle)
            for (Position& p : positions) Read(production, p, 1);
        for (int p = 0; p < kPositions; ++p) {
            const records::GoldenResult r = Check(positions[p]);
            if (p != at) {
                EXPECT_TRUE(r.ok) << "shift " << shift << ": a clean position failed: " << records::GoldenText(r).toStdString();
                continue;
            }
            if (!r.ok) ++caught;
            if (r.channel == k && (r.deviationPercent > 0) == (direction > 0)) ++named;
        }
        positions[at] = Position{};  // repaired
    }
    EXPECT_EQ(caught, injected);
    EXPECT_EQ(named, injected);
    if (report)
        std::printf("golden soak: %d clean cycles, %d clean checks, %d false GOLDEN FAIL, worst clean deviation "
                    "%.2f band widths; %d drifts injected, %d caught at the next check, %d on their channel\n",
                    cycles, checks, falseFails, worst, injected, caught, named);
}

}  // namespace
