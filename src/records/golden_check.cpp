/*
 * Builds a golden panel's per-channel reference from registration cycles, compares a later check's
 * cycles against it, and turns the results into text. GoldenSampler collects the cycles that both
 * steps use. MakeGoldenReference produces the reference; GoldenReferenceText stores it and
 * GoldenReferenceFromText reads it back. CompareGolden's result feeds GoldenText. Channel counts
 * must agree throughout: cycles of differing lengths give an empty reference or a mismatch result.
 */
#include "records/golden_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace records {

GoldenReference MakeGoldenReference(const std::vector<GoldenCycle>& cycles, const GoldenOptions& options) {
    if (cycles.empty() || cycles.front().empty()) return {};
    const std::size_t channels = cycles.front().size();
    for (const GoldenCycle& c : cycles)
        if (c.size() != channels) return {};
    GoldenReference reference(channels);
    const double n = static_cast<double>(cycles.size());
    for (std::size_t k = 0; k < channels; ++k) {
        double sum = 0;
        for (const GoldenCycle& c : cycles) sum += c[k];
        const double mean = sum / n;
        double squares = 0;
        for (const GoldenCycle& c : cycles) squares += (c[k] - mean) * (c[k] - mean);
        // This is the sample standard deviation (divided by n-1). A single cycle gives sigma 0,
        // which leaves the band to the percent share and kMinBand.
        const double sigma = cycles.size() > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
        reference[k].mean = mean;
        // Example: mean 400 with 5 % gives 20, sigma 1.5 times 6 gives 9, so the band is 20. Mean
        // 10 with sigma 0.5 gives 0.5, 3 and 2, so the band is 3.
        reference[k].band = std::max({std::abs(mean) * options.bandPercent / 100.0, options.noiseSigmas * sigma,
                                      GoldenOptions::kMinBand});
    }
    return reference;
}

GoldenResult CompareGolden(const GoldenReference& reference, const std::vector<GoldenCycle>& cycles) {
    GoldenResult result;
    result.referenceChannels = static_cast<int>(reference.size());
    result.checkedChannels = cycles.empty() ? 0 : static_cast<int>(cycles.front().size());
    // Bands made here are at least kMinBand, and bands read back from text must be positive, so
    // dividing by the band stays finite.
    bool even = !cycles.empty() && !reference.empty();
    for (const GoldenCycle& c : cycles) even = even && c.size() == reference.size();
    if (!even) {
        result.mismatch = true;
        return result;
    }
    // Only ratios above 1 are recorded, so a channel exactly on the band edge passes. With mean
    // 400 and band 20, a check mean of 420 gives ratio 1.0 and passes, while 421 gives 1.05 and
    // fails.
    double worst = 1.0;  // beyond the band means a ratio above 1
    for (std::size_t k = 0; k < reference.size(); ++k) {
        double sum = 0;
        for (const GoldenCycle& c : cycles) sum += c[k];
        const double deviation = sum / static_cast<double>(cycles.size()) - reference[k].mean;
        const double ratio = std::abs(deviation) / reference[k].band;
        if (ratio > worst) {
            worst = ratio;
            result.channel = static_cast<int>(k);
            // A mean below 1 is taken as 1 to avoid dividing by zero. A deviation of 21 on a mean
            // of 400 gives 5.25.
            result.deviationPercent = 100.0 * deviation / std::max(std::abs(reference[k].mean), 1.0);
        }
    }
    result.ok = result.channel < 0;
    return result;
}

QString GoldenText(const GoldenResult& result) {
    if (result.mismatch)
        return QStringLiteral("GOLDEN FAIL %1/%2 CH").arg(result.checkedChannels).arg(result.referenceChannels);
    if (result.ok) return QStringLiteral("GOLDEN OK");
    const long percent = std::lround(result.deviationPercent);
    // The sign says which way the channel went, also when it rounds to 0.
    const QString sign = result.deviationPercent < 0 ? QStringLiteral("-") : QStringLiteral("+");
    // The sign and the magnitude are formatted separately. For -0.4, lround gives 0 and the text
    // reads "GOLDEN FAIL CH3 -0 %".
    return QStringLiteral("GOLDEN FAIL CH%1 %2%3 %").arg(result.channel).arg(sign).arg(std::labs(percent));
}

QString GoldenReferenceText(const GoldenReference& reference) {
    QStringList items;
    for (const GoldenBand& b : reference)
        items << QStringLiteral("[%1,%2]").arg(b.mean, 0, 'f', 2).arg(b.band, 0, 'f', 2);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool GoldenReferenceFromText(const QString& text, GoldenReference* reference) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return false;
    GoldenReference out;
    for (const QJsonValue& v : doc.array()) {
        const QJsonArray pair = v.toArray();
        // A single bad element rejects the whole text, and *reference is left untouched on any
        // failure.
        if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble() || !(pair[1].toDouble() > 0)) return false;
        out.push_back({pair[0].toDouble(), pair[1].toDouble()});
    }
    if (out.empty()) return false;
    *reference = std::move(out);
    return true;
}

bool GoldenSampler::Offer(const std::uint16_t* readings, int count, std::int64_t nowMs) {
    if (Done() || count <= 0) return false;
    GoldenCycle cycle(readings, readings + count);
    // A repeat of the last sample is dropped only within minGapMs of it; a differing reading is
    // taken at once. The first pass is always taken because cycles_ is empty.
    if (!cycles_.empty() && cycle == cycles_.back() && nowMs - lastMs_ < minGapMs_) return false;
    cycles_.push_back(std::move(cycle));
    lastMs_ = nowMs;
    return true;
}

}  // namespace records
