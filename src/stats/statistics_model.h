#pragma once
// The statistics table: one row per channel with its figures, sortable by any column (figures
// that are not defined sort last either way), a check box per channel choosing it for the chart,
// and flagged rows tinted.
#include <QAbstractTableModel>
#include <bitset>
#include <functional>
#include <vector>

#include "stats/channel_figures.h"

namespace stats {

struct ChannelRow {
    int channel = 0;
    ChannelLimits limits;
    ChannelFigures figures;
};

class StatisticsModel : public QAbstractTableModel {
public:
    enum Column { kChannel, kMode, kQuiet, kTouched, kMean, kSigma, kPeakToPeak, kDrift, kPpk, kSignal, kSnr,
                  kFlags, kColumnCount };

    StatisticsModel(bool english, QObject* parent = nullptr);

    // Replaces the rows, keeping the chosen sort.
    void SetRows(std::vector<ChannelRow> rows, const FlagRules& rules);
    const std::vector<ChannelRow>& Rows() const { return rows_; }
    // The text a cell shows (also what the CSV export writes).
    QString CellText(int row, int column) const;

    std::bitset<64> Charted() const { return charted_; }
    void SetCharted(std::bitset<64> charted);
    void OnChartedChanged(std::function<void()> changed) { chartedChanged_ = std::move(changed); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void SortRows();
    bool english_;
    FlagRules rules_;
    std::vector<ChannelRow> rows_;
    std::bitset<64> charted_;
    std::function<void()> chartedChanged_;
    int sortColumn_ = kChannel;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace stats
