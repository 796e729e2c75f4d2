// One repaint's evaluation (what the frame shows against what the pass changes) and the widget:
// its tick, attachment, logo, hit test and double-click.
#include "display/color_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <tuple>

#include "display_fixtures.h"

namespace {

using namespace display_test;

TEST(FramePreparation, ShowsLatchesFromTheNextFrameAndPublishesThisPass) {
    engine::StationState state;
    state.Locked([](engine::StationData& d) {
        d = Station(1, 2);
        d.display.excessIndication = 1;
        d.records[0][0].readings[0] = 800;  // above its upper limit: FAIL, latches
        d.records[1][0].PEARSONEN = 1;
        d.records[1][0].readings[1] = 510;  // correlated with the baseline, not all equal
        d.records[1][0].REFERENCE[1] = 510;
    });
    auto frame = std::make_unique<display::FrameData>();
    display::PrepareFrame(state, *frame, nullptr);
    EXPECT_EQ(state.failCount.load(), 1);
    EXPECT_EQ(frame->failCount, 1);
    EXPECT_EQ(frame->UnitVerdict(0, 0), display::VERDICT_FAIL);
    EXPECT_EQ(frame->UnitVerdict(0, 1), display::VERDICT_PASS);
    EXPECT_EQ(frame->Unit(0, 0).excessLatches[0], 0);      // as before the pass
    EXPECT_NEAR(frame->Unit(0, 1).similarity, 1.0, 1e-9);  // computed in this pass
    EXPECT_EQ(state.Snapshot().records[0][0].excessLatches[0], 1);

    display::PrepareFrame(state, *frame, nullptr);
    EXPECT_EQ(frame->Unit(0, 0).excessLatches[0], 1);
    // The latched bar shows in the excess look (OVER colour) from this frame on.
    display::BarPainter painter;
    QImage image;
    painter.Render(*frame, 801, 401, image);
    const display::Rect bar = UnitOf(state.Snapshot(), 801, 401, 0, 0).Bar(0, 800);
    EXPECT_EQ(Px(image, bar.left, bar.top), display::MakeRgb(100, 255, 100));

    // A station emptied by a device removal: the next pass reports no failure.
    state.Locked([](engine::StationData& d) { d.SetGrid(0, 0); });
    display::PrepareFrame(state, *frame, nullptr);
    EXPECT_EQ(state.failCount.load(), 0);
}

TEST(ColorBarWidget, TickJudgesTheStationAndPublishesTheFailCount) {
    engine::StationState state;
    state.Locked([](engine::StationData& d) {
        d = Station(2, 2);
        d.records[1][0].readings[2] = 100;
        d.records[0][1].readings[2] = 900;
    });
    QWidget window;  // outlives the bar it will hold
    display::CColorBar bar(state);
    bar.resize(801, 801);
    state.failCount = 7;
    bar.Tick();
    EXPECT_EQ(state.failCount.load(), 2);
    state.Locked([](engine::StationData& d) { d.records[1][0].readings[2] = 500; });
    bar.Tick();
    EXPECT_EQ(state.failCount.load(), 1);

    // The timer drives the same tick.
    state.Locked([](engine::StationData& d) { d.records[0][1].readings[2] = 500; });
    bar.StartTimer(5);
    QEventLoop wait;
    QTimer::singleShot(60, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_EQ(state.failCount.load(), 0);

    // What reaches the screen (drawn straight into the window's backing store) and a grab
    // (drawn through a cached image): the 2 x 2 grid with its verdict boxes.
    bar.setParent(&window);
    bar.move(7, 5);
    window.resize(820, 820);
    window.show();
    QEventLoop paint;
    QTimer::singleShot(60, &paint, &QEventLoop::quit);
    paint.exec();
    const QImage screen =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shot = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(801, 801));
    const display::Rect fill = UnitOf(state.Snapshot(), 801, 801, 1, 1).VerdictFill();
    for (auto [image, dx, dy] : {std::tuple{&screen, 7, 5}, std::tuple{&shot, 0, 0}}) {
        EXPECT_EQ(Px(*image, fill.left + dx, fill.bottom - 1 + dy),
                  display::MakeRgb(100, 255, 100));
        EXPECT_EQ(Px(*image, fill.right + dx, fill.bottom - 1 + dy), kGrid);  // the box frame
        EXPECT_EQ(Px(*image, dx, dy), display::MakeRgb(100, 100, 100));       // the grid's corner
    }
}

TEST(ColorBarWidget, RepaintsOfChangedUnitsKeepTheScreenEqualToAWholeFrame) {
    engine::StationState state;
    state.Locked([](engine::StationData& d) {
        d = Station(2, 3, 16);
        d.records[2][1].readings[0] = 900;  // one failing unit: no station overlay
    });
    QWidget window;
    display::CColorBar bar(state, &window);
    bar.setGeometry(0, 0, 601, 401);
    window.resize(601, 401);
    window.show();
    bar.StartTimer(5);
    auto screenMatches = [&] {
        const QImage screen = window.screen()
                                  ->grabWindow(window.winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32)
                                  .copy(0, 0, 601, 401);
        return screen == Render(state.Snapshot(), 601, 401);
    };
    // The screen must come to equal the whole frame; a slow (sanitized, loaded) run only takes
    // more ticks to get there.
    auto settlesToTheWholeFrame = [&] {
        for (int waited = 0; waited < 3000; waited += 40) {
            QEventLoop wait;
            QTimer::singleShot(40, &wait, &QEventLoop::quit);
            wait.exec();
            if (screenMatches()) return true;
        }
        return false;
    };
    ASSERT_TRUE(settlesToTheWholeFrame());
    // Readings of single units change as the measurement goes round; one also starts failing.
    for (int step = 0; step < 4; ++step) {
        state.Locked([&](engine::StationData& d) {
            engine::UnitChannelRecord& u = d.records[step % 3][step % 2];
            for (int c = 0; c < 16; ++c)
                u.readings[c] = static_cast<std::uint16_t>(300 + (step * 71 + c * 29) % 400);
            if (step == 2) u.readings[5] = 50;
        });
        EXPECT_TRUE(settlesToTheWholeFrame()) << "step " << step;
    }
}

// The grid numbers and scan marks drawn over the frame survive the partial repaints under them:
// after units change, the screen is what a whole repaint shows.
TEST(ColorBarWidget, MarksOverTheFrameStayWholeThroughPartialRepaints) {
    engine::StationState state;
    state.Locked([](engine::StationData& d) { d = Station(2, 3, 16); });
    QWidget window;
    display::CColorBar bar(state, &window);
    bar.setGeometry(0, 0, 601, 401);
    window.resize(601, 401);
    window.show();
    bar.SetGridNumbers(true);
    display::ScanMarks marks;
    marks.serials[1][0] = QStringLiteral("SN-1");
    marks.nextCol = 2, marks.nextRow = 0;
    marks.nextWord = QStringLiteral("next scan");
    bar.SetScanMarks(marks);
    bar.StartTimer(5);
    auto screen = [&] {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(
            0, 0, 601, 401);
    };
    auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(200);
    for (int step = 0; step < 4; ++step) {
        state.Locked([&](engine::StationData& d) {
            engine::UnitChannelRecord& u = d.records[step % 3][step % 2];
            for (int c = 0; c < 16; ++c) u.readings[c] = static_cast<std::uint16_t>(300 + (step * 53 + c * 31) % 400);
        });
        wait(120);
    }
    bar.StartTimer(1 << 20);  // no more ticks: the picture holds still
    wait(100);
    const QImage partial = screen();
    bar.repaint();  // the whole window at once
    EXPECT_TRUE(partial == screen());
}

TEST(ColorBarWidget, AttachesOnceAndEditsModesByPointer) {
    engine::StationState state;
    state.Locked([](engine::StationData& d) { d = Station(1, 1); });
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* frame = new QFrame;
    layout->addWidget(frame);
    display::CColorBar bar(state);
    EXPECT_TRUE(bar.AttachToControl(frame));
    EXPECT_FALSE(bar.AttachToControl(frame));
    EXPECT_EQ(bar.parentWidget(), &dialog);
    EXPECT_EQ(layout->indexOf(&bar), 0);
    EXPECT_EQ(layout->indexOf(frame), -1);
    EXPECT_TRUE(frame->isHidden());
    EXPECT_TRUE(bar.LoadLogo());
    EXPECT_TRUE(bar.LogoAvailable());

    // The right-click path: store the click, run the hit test, read the selection.
    bar.setParent(nullptr);
    bar.resize(401, 401);
    bar.StoreMouse({75, 100});
    bar.HitTest();
    const engine::DisplayOptions picked = state.Snapshot().display;
    EXPECT_EQ(picked.selectedRow, 0);
    EXPECT_EQ(picked.selectedCol, 0);
    EXPECT_EQ(picked.selectedSlot, 1);

    // Double-clicks step the selected channel's mode: 0 -> 1 -> 2.
    for (std::uint8_t expected : {1, 2}) {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(75, 100), QPointF(75, 100),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &click);
        EXPECT_EQ(state.Snapshot().records[0][0].MASK[1], expected);
    }
}

}  // namespace
