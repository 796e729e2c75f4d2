// History buckets for the chart, the failure Pareto on a small records fixture, CSV lines.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "stats/channel_history.h"
#include "stats/csv_line.h"
#include "stats/failure_pareto.h"

namespace {

// Samples at 0 ms and 50 ms share the first bucket, so its mean is (10 + 20) / 2 = 15. The sample
// at 150 ms is alone in the 100 ms bucket.
TEST(ChannelHistory, BucketMeansOverTheSpan) {
    stats::ChannelHistory history(1000, 10);  // 100 ms buckets, one second kept
    std::array<std::uint16_t, 64> r{};
    for (auto [t, v] : {std::pair{0, 10}, {50, 20}, {150, 40}}) {
        r[3] = std::uint16_t(v);
        // The last argument is the channel count: Add files channels 0 to 3 only.
        history.Add(t, r, 4);
    }
    const auto early = history.Points(3, 160);
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0].timeMs, 0);
    EXPECT_DOUBLE_EQ(early[0].value, 15);
    EXPECT_DOUBLE_EQ(early[1].value, 40);
    history.Add(1250, r, 4);
    // At 1260 ms the one-second span starts after 260 ms, so only the bucket at 1200 ms is left.
    // It holds the value 40 still in r[3].
    const auto late = history.Points(3, 1260);  // the first buckets have left the span
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].timeMs, 1200);
    // Channel 5 lies beyond the four channels filed, and 64 lies beyond the reading array; neither
    // gives points.
    EXPECT_TRUE(history.Points(5, 1260).empty());  // beyond the count: nothing filed
    EXPECT_TRUE(history.Points(64, 1260).empty());
    // Twenty more adds, 100 ms apart, would open twenty buckets; the history holds at most the ten
    // it was built with.
    for (int t = 2000; t < 4000; t += 100) history.Add(t, r, 4);
    EXPECT_EQ(history.Buckets(), 10);  // never more buckets than asked for
}

// The unit number is derived as row * 4 + col.
stats::FailureRow Row(const char* station, int row, int col, int channel, stats::FailureClass kind, std::int64_t t) {
    return stats::FailureRow{station, row, col, row * 4 + col, channel, kind, t};
}

TEST(FailurePareto, LargestFirstPerChannelAndPosition) {
    using K = stats::FailureClass;
    // Inside 100 to 500 ms for station A there are eight rows. Two of them are malformed: channel
    // 70, and a similarity row carrying a channel. That leaves total 6 and skipped 2. Channel 5
    // has three failures (two High, one Low), and position (1,1) also has three, which is 3 / 6 =
    // 0.5 of the total.
    const std::vector<stats::FailureRow> rows = {
        Row("A", 0, 0, 5, K::High, 100), Row("A", 0, 1, 5, K::Low, 110),  Row("A", 1, 1, 5, K::High, 120),
        Row("A", 1, 1, 2, K::Low, 130),  Row("A", 1, 1, -1, K::Similarity, 140),
        Row("A", 0, 0, 2, K::High, 150), Row("B", 0, 0, 9, K::High, 160),  // other station
        Row("A", 0, 0, 9, K::High, 999),                                    // after the range
        Row("A", 0, 0, 70, K::High, 170), Row("A", 0, 0, 3, K::Similarity, 180),  // malformed
    };
    // The range arguments are start time, end time and station; an empty station takes every
    // station.
    const stats::ParetoResult p = stats::BuildPareto(rows, {100, 500, "A"});
    EXPECT_EQ(p.total, 6);
    EXPECT_EQ(p.skipped, 2);
    ASSERT_EQ(p.byChannel.size(), 3u);
    EXPECT_EQ(p.byChannel[0].channel, 5);
    EXPECT_EQ(p.byChannel[0].count, 3);
    EXPECT_EQ(p.byChannel[0].high, 2);
    EXPECT_EQ(p.byChannel[0].low, 1);
    EXPECT_EQ(p.byChannel[1].channel, 2);
    EXPECT_DOUBLE_EQ(p.byChannel.back().cumulativeShare, 1.0);
    ASSERT_EQ(p.byPosition.size(), 3u);
    EXPECT_EQ(p.byPosition[0].row, 1);
    EXPECT_EQ(p.byPosition[0].col, 1);
    EXPECT_EQ(p.byPosition[0].count, 3);
    EXPECT_EQ(p.byPosition[0].similarity, 1);
    EXPECT_DOUBLE_EQ(p.byPosition[0].cumulativeShare, 0.5);

    // Without a station filter, the 999 ms row and station B's row count too: 10 rows minus the 2
    // malformed leaves 8. Station B's (0,0) stays apart from A's (0,0).
    const stats::ParetoResult all = stats::BuildPareto(rows, {0, 1000, ""});
    EXPECT_EQ(all.total, 8);
    EXPECT_EQ(all.byPosition.size(), 4u);  // station B's (0,0) is its own position

    const stats::ParetoResult none = stats::BuildPareto(rows, {2000, 3000, ""});
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.byChannel.empty());
    EXPECT_EQ(stats::FormatPareto(none), "No failures recorded in this range.\n");
    EXPECT_EQ(stats::BuildPareto(rows, {500, 100, ""}).total, 0);  // reversed range holds nothing
}

// Parsing is case-sensitive: lower-case "high" is rejected, while the exact name of each class
// comes back as that class.
TEST(FailurePareto, ClassNamesRoundTrip) {
    for (auto k : {stats::FailureClass::High, stats::FailureClass::Low, stats::FailureClass::Similarity})
        EXPECT_EQ(stats::ParseFailureClass(stats::FailureClassName(k)), k);
    EXPECT_FALSE(stats::ParseFailureClass("high"));
}

// Only fields holding a comma, a quote or a line break are quoted, with inner quotes doubled. The
// empty field stays empty, and the line ends in CRLF.
TEST(CsvLine, QuotesOnlyWhereNeeded) {
    const std::vector<std::string> fields = {"12", "a,b", "say \"hi\"", "two\nlines", ""};
    EXPECT_EQ(stats::CsvLine(fields), "12,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\r\n");
}

}  // namespace

namespace {

// The shape of the records' failure rows: texts that know toStdString().
struct Text {
    // FailureRowsFrom reads the station and class texts through toStdString(), as it would from
    // the records' rows.
    std::string s;
    std::string toStdString() const { return s; }
};
struct RecordsRow {
    Text station;
    int row, col, unit, channel;
    Text kind;
    std::int64_t timeMs;
};

// An unknown class such as BROKEN still gives a row. BuildPareto then counts it as skipped rather
// than as a failure.
TEST(FailurePareto, RowsFromTheRecordsKeepUnknownClassesOut) {
    const std::vector<RecordsRow> records = {{{"A"}, 1, 2, 6, 4, {"LOW"}, 10}, {{"A"}, 1, 2, 6, 4, {"BROKEN"}, 11}};
    const std::vector<stats::FailureRow> rows = stats::FailureRowsFrom(records);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, stats::FailureClass::Low);
    EXPECT_EQ(rows[0].station, "A");
    const stats::ParetoResult p = stats::BuildPareto(rows, {0, 100, ""});
    EXPECT_EQ(p.total, 1);
    EXPECT_EQ(p.skipped, 1);
}

}  // namespace
