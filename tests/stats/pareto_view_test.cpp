// The Pareto window fed from a small records fixture: counts largest first in both tables, the
// range passed to the source, and a range without data said plainly.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <thread>

#include "stats/pareto_view.h"
#include "stats/stats_texts.h"

namespace {

using K = stats::FailureClass;

// A range end the user never touched is read at the moment Show is pressed, not when the view was
// built. Once the end field has been set, its value is passed to the source as it stands.
TEST(ParetoView, ShowEndsTheRangeNowUnlessTheUserChoseTo) {
    std::int64_t askedTo = -1;
    stats::ParetoView view(
        [&](std::int64_t, std::int64_t to) {
            askedTo = to;
            return std::vector<stats::FailureRow>{};
        },
        true);
    // Taken before the wait, so an end read at press time must exceed it by more than a second.
    const std::int64_t opened = QDateTime::currentMSecsSinceEpoch();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // failures recorded after it opened
    view.ShowPressed();
    EXPECT_GT(askedTo, opened + 1000);
    const QDateTime chosen = QDateTime::currentDateTime().addDays(-2);
    view.To().setDateTime(chosen);
    view.ShowPressed();
    EXPECT_EQ(askedTo, view.To().dateTime().toMSecsSinceEpoch());
    // Two days back lies before the opening time, so this also shows that the chosen end replaced
    // the current time.
    EXPECT_LT(askedTo, opened);
}

// Five rows, one of them at 5000, outside the asked range of 0 to 2000. The source hands back all
// five, so the total of 4 and the counts below show that the view drops the late row itself.
TEST(ParetoView, ShowsTheSourcesFailuresLargestFirst) {
    std::vector<stats::FailureRow> fixture = {
        {"A", 0, 0, 0, 5, K::High, 1000}, {"A", 0, 1, 1, 5, K::Low, 1100}, {"A", 0, 1, 1, -1, K::Similarity, 1200},
        {"A", 0, 1, 1, 2, K::High, 1300}, {"A", 0, 0, 0, 5, K::High, 5000},
    };
    std::int64_t askedFrom = -1, askedTo = -1;
    stats::ParetoView view(
        [&](std::int64_t from, std::int64_t to) {
            askedFrom = from;
            askedTo = to;
            // The second argument is the failed-part count that the status line reports at its
            // end; an emptied fixture reports zero.
            return stats::FailureSet(fixture, fixture.empty() ? 0 : 3);  // the view keeps to the range
        },
        true);
    view.ShowRange(0, 2000);
    EXPECT_EQ(askedFrom, 0);
    EXPECT_EQ(askedTo, 2000);
    EXPECT_EQ(view.Result().total, 4);
    // Three channels remain in range: 5 twice (at 1000 and 1100), and -1 and 2 once each, so 5
    // heads the table.
    ASSERT_EQ(view.ChannelTable().rowCount(), 3);
    EXPECT_EQ(view.ChannelTable().item(0, 0)->text(), "5");
    EXPECT_EQ(view.ChannelTable().item(0, 1)->text(), "2");
    EXPECT_EQ(view.ChannelTable().item(1, 0)->text(), "similarity");  // ties in channel order
    // By the last row, column 5 reaches 100.0%, with all four in-range failures counted.
    EXPECT_EQ(view.ChannelTable().item(2, 5)->text(), "100.0%");
    // The rows at 1100, 1200 and 1300 share one position and the row at 1000 has another; the row
    // at 5000 is left out.
    ASSERT_EQ(view.PositionTable().rowCount(), 2);
    EXPECT_EQ(view.PositionTable().item(0, 0)->text(), "A R0C1");  // named as every text names it
    EXPECT_EQ(view.PositionTable().item(0, 1)->text(), "3");
    // Reasons, not parts: the failed parts stand beside them.
    EXPECT_TRUE(view.StatusText().startsWith("4 failure reasons between")) << view.StatusText().toStdString();
    EXPECT_TRUE(view.StatusText().endsWith("Failed parts: 3.")) << view.StatusText().toStdString();

    // With the fixture emptied, the source returns no rows, and the tables are rebuilt empty
    // rather than keeping the earlier rows.
    fixture.clear();
    view.ShowRange(0, 2000);
    EXPECT_EQ(view.ChannelTable().rowCount(), 0);
    EXPECT_TRUE(view.StatusText().startsWith("No failures recorded between"));
}

// On the test screen the view must fit the available area with 40 pixels left for its status line,
// and Escape must hide it.
TEST(ParetoView, FitsTheScreenAndClosesOnEsc) {
    stats::ParetoView view([](std::int64_t, std::int64_t) { return std::vector<stats::FailureRow>{}; }, false);
    view.show();
    const QRect available = view.screen()->availableGeometry();
    EXPECT_LE(view.width(), available.width());
    EXPECT_LE(view.height() + 40, available.height()) << "its status line above the screen's edge";
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
}

// Each header section is checked against the pixel width of its own text in the header's font,
// once per language, after show so that the sections have been laid out.
TEST(ParetoView, HeadersAreWideEnoughForTheirTextInBothLanguages) {
    for (bool english : {true, false}) {
        stats::ParetoView view([](std::int64_t, std::int64_t) { return std::vector<stats::FailureRow>{}; }, english);
        view.show();
        for (QTableWidget* table : {&view.ChannelTable(), &view.PositionTable()}) {
            QHeaderView* header = table->horizontalHeader();
            for (int c = 0; c < table->columnCount(); ++c) {
                const QString text = table->horizontalHeaderItem(c)->text();
                EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(text))
                    << text.toStdString();
            }
        }
    }
}

}  // namespace
