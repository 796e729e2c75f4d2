/*
 * Compares each unit's set-up with the one last seen at its grid position and emits one change
 * entry for each aspect that differs, with before and after texts. Differences condenses array
 * changes to a few channels. seen_ and the layout size persist between Observe calls, and every
 * position is forgotten when the row or column count changes.
 */
#include "records/setup_watch.h"

#include <QStringList>

namespace records {
namespace {

// "CH3=1000 CH7=990 +5 more" for the channels where a and b differ, one side at a time.
template <typename Array>
std::pair<QString, QString> Differences(const Array& a, const Array& b, int count) {
    QStringList before, after;
    int more = 0;
    for (int k = 0; k < count; ++k) {
        if (a[k] == b[k]) continue;
        // At most four differing channels are named on each side and the rest are only counted.
        // E.g. channels 0 to 5 differ: CH0 to CH3 are listed, then "+2 more".
        if (before.size() == 4) {
            ++more;
            continue;
        }
        before << QStringLiteral("CH%1=%2").arg(k).arg(a[k]);
        after << QStringLiteral("CH%1=%2").arg(k).arg(b[k]);
    }
    if (more) {
        before << QStringLiteral("+%1 more").arg(more);
        after << QStringLiteral("+%1 more").arg(more);
    }
    return {before.join(QLatin1Char(' ')), after.join(QLatin1Char(' '))};
}

}  // namespace

std::vector<ChangeEntry> SetupWatch::Observe(const display::FrameData& frame) {
    std::vector<ChangeEntry> out;
    // Another layout puts other units at the positions: their set-ups are first looks.
    if (frame.rows != rows_ || frame.cols != cols_) {
        rows_ = frame.rows;
        cols_ = frame.cols;
        // With every position forgotten, the next fresh look at each one is a first look, and a
        // first look reports nothing.
        for (auto& column : seen_) column.fill(std::nullopt);
    }
    for (int col = 0; col < frame.cols; ++col)
        for (int row = 0; row < frame.rows; ++row) {
            const engine::UnitChannelRecord& u = frame.records[col][row];
            // Until a unit is read under its set-up, the set-up may still be loading (start-up,
            // a bring-up, a file being loaded): what it holds then is no set-up to compare.
            if (!u.freshReadings) continue;
            const Setup now{u.REFERENCE, u.THRESHOLD_HIGH, u.THRESHOLD_LOW, u.MASK, u.CHANNELORDER,
                            u.PEARSONEN, u.PEARSONTHRES, u.channelCount};
            std::optional<Setup>& was = seen_[col][row];
            if (was) {
                // Units are numbered row by row: with 4 columns, row 1, column 2 is unit 6.
                const int unit = frame.cols * row + col;
                auto add = [&](const char* what, std::pair<QString, QString> diff) {
                    ChangeEntry e;
                    e.unit = unit;
                    e.what = QString::fromLatin1(what);
                    e.before = std::move(diff.first);
                    e.after = std::move(diff.second);
                    out.push_back(std::move(e));
                };
                // All kMaxChannels slots are compared, not only the first channelCount, since
                // every slot takes part in judging.
                const int n = engine::kMaxChannels;
                if (was->channels != now.channels)
                    add("channel count", {QString::number(was->channels), QString::number(now.channels)});
                if (was->baseline != now.baseline) add("baseline", Differences(was->baseline, now.baseline, n));
                if (was->high != now.high) add("upper limits", Differences(was->high, now.high, n));
                if (was->low != now.low) add("lower limits", Differences(was->low, now.low, n));
                if (was->modes != now.modes) add("channel modes", Differences(was->modes, now.modes, n));
                if (was->order != now.order) add("channel order", Differences(was->order, now.order, n));
                if (was->pearsonEnabled != now.pearsonEnabled || was->pearsonThreshold != now.pearsonThreshold)
                    add("similarity",
                        {QStringLiteral("%1 %2").arg(was->pearsonEnabled ? "on" : "off").arg(was->pearsonThreshold),
                         QStringLiteral("%1 %2").arg(now.pearsonEnabled ? "on" : "off").arg(now.pearsonThreshold)});
            }
            // The set-up is kept whether or not it changed, so the next pass compares against this
            // one. Positions skipped for stale readings keep their older set-up.
            was = now;
        }
    return out;
}

}  // namespace records
