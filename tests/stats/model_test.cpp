// The statistics table: sorting keeps undefined figures last, cells say why a figure is missing,
// flagged rows are tinted, the chart check boxes choose channels.
#include <gtest/gtest.h>

#include <QBrush>

#include "stats/statistics_model.h"

namespace {

// Builds a row the way the figures would: an unjudged mode gives NotJudged, a missing Ppk gives
// NoSpread, and a Ppk under 1.33 sets lowCapability.
stats::ChannelRow Row(int channel, std::optional<double> ppk, std::uint8_t mode = 0) {
    stats::ChannelRow r;
    r.channel = channel;
    r.limits.mode = mode;
    r.figures.judged = stats::IsJudgedMode(mode);
    r.figures.ppkState = !r.figures.judged ? stats::PpkState::NotJudged
                         : ppk            ? stats::PpkState::Value
                                          : stats::PpkState::NoSpread;
    r.figures.ppk = ppk.value_or(0);
    r.figures.lowCapability = ppk && *ppk < 1.33;
    return r;
}

TEST(StatisticsModel, SortsUndefinedLastAndExplainsMissingFigures) {
    stats::StatisticsModel model(true);
    model.SetRows({Row(0, 2.0), Row(1, std::nullopt), Row(2, 0.5), Row(3, 3.0, 1)}, {});
    using M = stats::StatisticsModel;
    auto order = [&] {
        std::vector<int> channels;
        for (const auto& r : model.Rows()) channels.push_back(r.channel);
        return channels;
    };
    // Ascending: 0.5 (channel 2) comes before 2.0 (channel 0). Descending flips only those two;
    // the undefined channel 1 and the masked channel 3 stay last either way.
    model.sort(M::kPpk, Qt::AscendingOrder);
    EXPECT_EQ(order(), (std::vector<int>{2, 0, 1, 3}));
    model.sort(M::kPpk, Qt::DescendingOrder);
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1, 3}));
    // The sort survives new figures.
    model.SetRows({Row(0, 1.0), Row(1, 4.0)}, {});
    EXPECT_EQ(order(), (std::vector<int>{1, 0}));

    model.SetRows({Row(0, 0.5), Row(1, std::nullopt), Row(2, 3.0, 1)}, {});
    model.sort(M::kChannel, Qt::AscendingOrder);
    // Ppk is shown with two decimals. A missing value says why it is missing, either "not defined"
    // or "not judged", instead of showing a blank.
    EXPECT_EQ(model.CellText(0, M::kPpk), "0.50");
    EXPECT_EQ(model.CellText(0, M::kFlags), "Ppk < 1.33");
    EXPECT_EQ(model.CellText(1, M::kPpk), "not defined");
    EXPECT_EQ(model.CellText(2, M::kPpk), "not judged");
    EXPECT_EQ(model.CellText(2, M::kMode), "masked");
    // Only the low-capability row is tinted; the row with no Ppk is not.
    EXPECT_TRUE(model.data(model.index(0, M::kMean), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(1, M::kMean), Qt::BackgroundRole).isValid());

    // A channel above its limit in most cycles is flagged with how often.
    stats::ChannelRow mostly = Row(4, 2.0);
    mostly.figures.aboveMostly = true;
    mostly.figures.touchedCount = 3;
    mostly.figures.quietCount = 1;
    model.SetRows({mostly}, {});
    EXPECT_EQ(model.CellText(0, M::kFlags), "above limit in 3 of 4 cycles");
    EXPECT_TRUE(model.data(model.index(0, M::kMean), Qt::BackgroundRole).isValid());
}

// The capability column is named for what it is, and its tooltip says what goes into it.
TEST(StatisticsModel, TheCapabilityColumnIsAPpkAndSaysWhatGoesIn) {
    // The Ppk header reads the same in both languages. Only the tooltip's words are translated;
    // its formula start and the 1.33 limit stay the same.
    for (const bool english : {true, false}) {
        const stats::StatisticsModel model(english);
        using M = stats::StatisticsModel;
        EXPECT_EQ(model.headerData(M::kPpk, Qt::Horizontal, Qt::DisplayRole).toString(), "Ppk");
        const QString tip = model.headerData(M::kPpk, Qt::Horizontal, Qt::ToolTipRole).toString();
        EXPECT_TRUE(tip.startsWith("Ppk = min(")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(english ? "quiet readings" : "静止读数")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(english ? "overall standard deviation" : "总体标准差")) << tip.toStdString();
        EXPECT_TRUE(tip.contains("1.33")) << tip.toStdString();
        // The sigma column carries no tooltip at all.
        EXPECT_FALSE(model.headerData(M::kSigma, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }
}

// Charted is indexed by channel number, not by table row: checking row 1 sets channel 9.
TEST(StatisticsModel, CheckBoxesChooseChartedChannels) {
    stats::StatisticsModel model(false);
    model.SetRows({Row(5, 1.0), Row(9, 1.0)}, {});
    int changes = 0;
    model.OnChartedChanged([&] { ++changes; });
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.Charted().test(9));
    EXPECT_FALSE(model.Charted().test(5));
    // Only column 0 holds a check box. A check on any other column is refused and does not call
    // the change callback, so changes stays at 1.
    EXPECT_FALSE(model.setData(model.index(1, 3), Qt::Checked, Qt::CheckStateRole));  // not a check box
    EXPECT_EQ(changes, 1);
    // A model built with false shows the Chinese headers.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("通道"));
}

}  // namespace
