/*
 * Serves per-channel figures to a Qt table view. SetRows replaces the rows and sorts them again by
 * the stored column and order. data() answers the display, check, alignment and colour roles from
 * those rows. setData and SetCharted change the chart selection, a bitset keyed by channel number,
 * and call the chartedChanged_ callback. CellText is the single source of shown text.
 */
#include "stats/statistics_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <optional>

#include "stats/history_chart.h"
#include "stats/stats_texts.h"

namespace stats {

namespace {

// An empty value shows as "-". For example, 3.14159 with 2 decimals shows "3.14".
QString Number(std::optional<double> v, int decimals) {
    return v ? QString::number(*v, 'f', decimals) : QStringLiteral("-");
}

// The value a column sorts by; none sorts last.
std::optional<double> SortKey(const ChannelRow& r, int column) {
    const ChannelFigures& f = r.figures;
    switch (column) {
        // Mode sorts by its numeric value, not by the text CellText shows for it.
        case StatisticsModel::kChannel: return r.channel;
        case StatisticsModel::kMode: return r.limits.mode;
        case StatisticsModel::kQuiet: return f.quietCount;
        case StatisticsModel::kTouched: return f.touchedCount;
        case StatisticsModel::kMean: return f.mean;
        case StatisticsModel::kSigma: return f.sigma;
        case StatisticsModel::kPeakToPeak: return f.peakToPeak;
        case StatisticsModel::kDrift: return f.drift;
        case StatisticsModel::kPpk:
            // Only the Value state gives a key. Any other state sorts the row last.
            return f.ppkState == PpkState::Value ? std::optional<double>(f.ppk) : std::nullopt;
        case StatisticsModel::kSignal: return f.signal;
        case StatisticsModel::kSnr:
            return f.snrState == SnrState::Value ? std::optional<double>(f.snr) : std::nullopt;
        case StatisticsModel::kFlags:
            // Sorts by how many of the five flags are raised, from 0 to 5.
            return int(f.lowCapability) + int(f.noisy) + int(f.limitsCrossed) + int(f.aboveAlways) + int(f.aboveMostly);
        default: return std::nullopt;
    }
}

// Any one raised flag tints the whole row in data().
bool Flagged(const ChannelFigures& f) {
    return f.lowCapability || f.noisy || f.limitsCrossed || f.aboveAlways || f.aboveMostly;
}

}  // namespace

StatisticsModel::StatisticsModel(bool english, QObject* parent) : QAbstractTableModel(parent), english_(english) {}

void StatisticsModel::SetRows(std::vector<ChannelRow> rows, const FlagRules& rules) {
    rules_ = rules;
    // The row count changes when the unit's channel count does. Rows then appear or vanish, which
    // only a reset can express.
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        SortRows();
        endResetModel();
        return;
    }
    // The same channels with new figures: a layout change keeps the view's scroll position
    // and selection where a reset would lose them.
    emit layoutAboutToBeChanged();
    rows_ = std::move(rows);
    SortRows();
    emit layoutChanged();
    // A layout change only moves rows. dataChanged over the whole table makes the view repaint the
    // new figures. It is skipped when the table is empty, where there is no last index.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

void StatisticsModel::SetCharted(std::bitset<64> charted) {
    charted_ = charted;
    // Only the channel column shows the check box and the chart colour, so only that column is
    // repainted.
    if (!rows_.empty()) emit dataChanged(index(0, kChannel), index(rowCount() - 1, kChannel));
    if (chartedChanged_) chartedChanged_();
}

// The table is flat: a valid parent has no children.
int StatisticsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int StatisticsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString StatisticsModel::CellText(int row, int column) const {
    // A row out of range gives an empty string.
    if (row < 0 || row >= int(rows_.size())) return {};
    const ChannelRow& r = rows_[std::size_t(row)];
    const ChannelFigures& f = r.figures;
    switch (column) {
        case kChannel: return QString::number(r.channel);
        case kMode:
            // Modes 0, 4 and 8 have their own texts. Every other value shows the masked text.
            switch (r.limits.mode) {
                case 0: return QString::fromUtf8(texts::kModeBoth(english_));
                case 4: return QString::fromUtf8(texts::kModeLowOnly(english_));
                case 8: return QString::fromUtf8(texts::kModeHighOnly(english_));
                default: return QString::fromUtf8(texts::kModeMasked(english_));
            }
        case kQuiet: return QString::number(f.quietCount);
        case kTouched: return QString::number(f.touchedCount);
        case kMean: return Number(f.mean, 1);
        case kSigma: return Number(f.sigma, 2);
        case kPeakToPeak: return Number(f.peakToPeak, 0);
        case kDrift: return Number(f.drift, 1);
        case kPpk:
            switch (f.ppkState) {
                case PpkState::Value: return QString::number(f.ppk, 'f', 2);
                case PpkState::NotJudged: return QString::fromUtf8(texts::kNotJudged(english_));
                case PpkState::NoReadings: return QStringLiteral("-");
                case PpkState::NoSpread: return QString::fromUtf8(texts::kNotDefined(english_));
                case PpkState::LimitsCrossed: return QString::fromUtf8(texts::kLimitsCrossed(english_));
            }
            // Reached only if the state holds a value outside its listed cases.
            return {};
        case kSignal: return Number(f.signal, 1);
        case kSnr:
            switch (f.snrState) {
                case SnrState::Value: return QString::number(f.snr, 'f', 1);
                case SnrState::NotJudged: return QString::fromUtf8(texts::kNotJudged(english_));
                case SnrState::NeedsTouch: return QString::fromUtf8(texts::kNeedsTouch(english_));
                case SnrState::NoQuiet: return QString::fromUtf8(texts::kNoRestLevel(english_));
                case SnrState::NoNoise: return QString::fromUtf8(texts::kNotDefined(english_));
            }
            return {};
        case kFlags: {
            QStringList flags;
            // Each flag text is filled with its threshold. For example, a noiseShare of 0.05 fills
            // in 5.
            if (f.lowCapability) flags << QString::fromUtf8(texts::kFlagPpk(english_)).arg(rules_.leastPpk);
            if (f.noisy) flags << QString::fromUtf8(texts::kFlagNoise(english_)).arg(rules_.noiseShare * 100);
            if (f.limitsCrossed) flags << QString::fromUtf8(texts::kLimitsCrossed(english_));
            if (f.aboveAlways) flags << QString::fromUtf8(texts::kAboveAlways(english_));
            // Fills in touched and all filings. For example, 18 touched and 2 quiet give 18 and
            // 20.
            if (f.aboveMostly)
                flags << QString::fromUtf8(texts::kAboveMostly(english_)).arg(f.touchedCount).arg(f.quietCount + f.touchedCount);
            return flags.join(QStringLiteral("; "));
        }
        default: return {};
    }
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const ChannelRow& r = rows_[std::size_t(index.row())];
    if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
    // The check state comes from the channel's bit, not the row, so the selection follows the
    // channel through any sort.
    if (role == Qt::CheckStateRole && index.column() == kChannel)
        return charted_.test(std::size_t(r.channel)) ? Qt::Checked : Qt::Unchecked;
    // Numbers align right; the mode and flag texts keep the default alignment.
    if (role == Qt::TextAlignmentRole && index.column() != kFlags && index.column() != kMode)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole && Flagged(r.figures)) return QBrush(QColor(255, 215, 200));
    // This test comes before the grey for unjudged channels, so a charted channel's number keeps
    // its chart colour.
    if (role == Qt::ForegroundRole && index.column() == kChannel && charted_.test(std::size_t(r.channel)))
        return QBrush(ChannelColour(r.channel));
    if (role == Qt::ForegroundRole && !r.figures.judged) return QBrush(QColor(110, 110, 110));
    return {};
}

bool StatisticsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the channel column's check box can be changed. Every other edit is refused.
    if (role != Qt::CheckStateRole || index.column() != kChannel || index.row() >= int(rows_.size())) return false;
    const auto channel = std::size_t(rows_[std::size_t(index.row())].channel);
    charted_.set(channel, value.toInt() == Qt::Checked);
    emit dataChanged(index, index);
    if (chartedChanged_) chartedChanged_();
    return true;
}

Qt::ItemFlags StatisticsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Without this flag the view neither draws the channel's check box nor lets the user toggle
    // it.
    if (index.column() == kChannel) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // texts::kColumns is indexed by the Column value, so the two must list the columns in the same
    // order.
    if (role == Qt::DisplayRole) return QString::fromUtf8(texts::kColumns[section](english_));
    // What goes into the capability figure, where the column is.
    if (role == Qt::ToolTipRole && section == kPpk) return QString::fromUtf8(texts::kPpkTip(english_)).arg(rules_.leastPpk);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void StatisticsModel::sort(int column, Qt::SortOrder order) {
    // The column and order are stored so that later SetRows calls keep the user's sort.
    sortColumn_ = column;
    sortOrder_ = order;
    emit layoutAboutToBeChanged();
    SortRows();
    emit layoutChanged();
}

void StatisticsModel::SortRows() {
    const int column = sortColumn_;
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    // Example in ascending Ppk order, with channel 0 at 1.5, channel 1 without a value and channel
    // 2 at 0.9: the order is 2, 0, 1. In descending order it is 0, 2, 1.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const ChannelRow& a, const ChannelRow& b) {
        const auto ka = SortKey(a, column), kb = SortKey(b, column);
        // Returns true only when a has a key and b has none, so rows without a key go last in both
        // directions.
        if (ka.has_value() != kb.has_value()) return ka.has_value();  // undefined last either way
        // Rows with equal keys, or both without one, stay in ascending channel order whichever way
        // the column sorts.
        if (!ka || *ka == *kb) return a.channel < b.channel;
        return ascending ? *ka < *kb : *ka > *kb;
    });
}

}  // namespace stats
