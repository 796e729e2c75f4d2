#pragma once
// Golden-panel comparison as plain numbers: a known-good panel's reference (per channel the mean
// of N cycles and the band it must stay in) and a later check of the same panel against it.
// No database, no window: the callers feed readings and store what comes out.
#include <QString>
#include <cstdint>
#include <vector>

namespace records {

// One channel of a golden panel's reference.
struct GoldenBand {
    double mean = 0;
    double band = 0;  // a check's mean may differ from `mean` by at most this many counts
    bool operator==(const GoldenBand&) const = default;
};
using GoldenReference = std::vector<GoldenBand>;
using GoldenCycle = std::vector<std::uint16_t>;  // one cycle's readings, channel 0 first

struct GoldenOptions {
    int cycles = 20;           // golden/cycles: cycles taken for a reference and for a check
    double bandPercent = 5.0;  // golden/bandPercent: the band as a share of the channel's mean
    // The band is never narrower than this many standard deviations of the registration's
    // own noise, nor than kMinBand counts, so a quiet panel with a low reading is not failed
    // by its noise alone.
    double noiseSigmas = 6.0;
    static constexpr double kMinBand = 2.0;
};

// The reference from the registration's cycles (each as long as the first; shorter ones are
// refused). Empty when there are no cycles or they differ in length.
GoldenReference MakeGoldenReference(const std::vector<GoldenCycle>& cycles, const GoldenOptions& options);

struct GoldenResult {
    bool ok = false;
    // The channel furthest outside its band (relative to the band), -1 when none is; its
    // deviation from the reference mean in percent of that mean.
    int channel = -1;
    double deviationPercent = 0;
    // The check had another channel count than the reference (or no cycles): never OK.
    bool mismatch = false;
    int referenceChannels = 0, checkedChannels = 0;
};

// The mean of the check's cycles per channel against the reference.
GoldenResult CompareGolden(const GoldenReference& reference, const std::vector<GoldenCycle>& cycles);

// "GOLDEN OK", "GOLDEN FAIL CH7 +12 %" (channels counted from 0, as every text of the station
// does), "GOLDEN FAIL 38/40 CH" for a channel-count mismatch. The same in both languages: it
// is the station's verdict word, as PASS and FAIL are.
QString GoldenText(const GoldenResult& result);

// The reference as stored: [[mean,band],...] with two decimals; and back (false for text that
// is not such a list).
QString GoldenReferenceText(const GoldenReference& reference);
bool GoldenReferenceFromText(const QString& text, GoldenReference* reference);

// Takes one sample per measurement cycle from the judging passes, which come far more often
// than cycles: a pass counts when its readings differ from the last sample taken, or when
// `minGapMs` has passed since (a panel so steady that two cycles read the same).
class GoldenSampler {
public:
    explicit GoldenSampler(int cycles = 20, std::int64_t minGapMs = 200) : wanted_(cycles), minGapMs_(minGapMs) {}
    // True when the pass was taken as a cycle.
    bool Offer(const std::uint16_t* readings, int count, std::int64_t nowMs);
    bool Done() const { return static_cast<int>(cycles_.size()) >= wanted_; }
    int Taken() const { return static_cast<int>(cycles_.size()); }
    int Wanted() const { return wanted_; }
    const std::vector<GoldenCycle>& Cycles() const { return cycles_; }

private:
    int wanted_;
    std::int64_t minGapMs_;
    std::int64_t lastMs_ = 0;
    std::vector<GoldenCycle> cycles_;
};

}  // namespace records
