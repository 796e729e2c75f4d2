// Windows of our own fit the screen's available area with their frame, and Esc closes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "uikit/window_fit.h"

namespace {

TEST(WindowFit, AWindowTooLargeForTheScreenShrinksToItsAvailableArea) {
    const QRect laptop(0, 0, 1366, 728);  // 1366 x 768 less a 40 px panel
    const struct {
        QSize wanted, fitted;
    } cases[] = {
        {{1100, 800}, {1100, 688}},  // the statistics window: 72 px too high before
        {{1000, 750}, {1000, 688}},  // the Pareto window
        {{600, 400}, {600, 400}},    // fits: unchanged
        {{2000, 2000}, {1350, 688}},
    };
    for (const auto& c : cases) EXPECT_EQ(uikit::FittedSize(c.wanted, laptop), c.fitted) << c.wanted.width();
    EXPECT_EQ(uikit::FittedSize({1000, 750}, QRect(0, 0, 10, 10)), QSize(1, 1)) << "never empty";
}

TEST(WindowFit, FittedWindowsLieOnTheScreenAndEscClosesThem) {
    QWidget window;
    uikit::FitToScreen(&window, {5000, 5000});
    uikit::CloseOnEscape(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.geometry())) << window.geometry().height();
    EXPECT_LE(window.height() + uikit::kFrameHeight, available.height());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
