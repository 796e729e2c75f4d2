// The main window against the simulated head: connection states, device changes, keys, closing.
#include <QKeyEvent>
#include <QTest>

#include "app/texts.h"
#include "link/head_constants.h"
#include "window_fixture.h"

namespace apptest {
namespace {

TEST_F(WindowFixture, StartingWithoutAHeadShowsTheDisconnectedState) {
    Open(false);
    EXPECT_EQ(Title(), "USB Disconnected");
    for (int m = 0; m < 4; ++m) EXPECT_FALSE(MenuEnabled(m)) << m;
    // While no head is there, pane 0 is white text on red and pane 1 is hatched. GUIROW 0 means
    // the grid has no rows.
    const auto pane = window->Status().Pane(0);
    EXPECT_EQ(pane.text, "未连接");
    EXPECT_EQ(pane.background, headlink::MakeColour(255, 0, 0));
    EXPECT_EQ(pane.textColour, headlink::MakeColour(255, 255, 255));
    EXPECT_EQ(window->Status().Pane(1).mode, engine::PaneBackground::Hatched);
    EXPECT_EQ(window->Status().Pane(2).text, "未连接");
    EXPECT_EQ(window->State().Snapshot().GUIROW, 0);

    // Plugging the head in connects and brings the station up; pane 1 is hatched no more.
    headId = bus->AddHead(head);
    // The unplug and plug after AddHead give the window an arrival event for the new head, the
    // same as plugging in a cable.
    bus->Unplug(headId);
    bus->Plug(headId);
    ASSERT_TRUE(Measuring());
    EXPECT_EQ(Title(), "设备已连接");
    EXPECT_EQ(window->Status().Pane(1).mode, engine::PaneBackground::None);
}

TEST_F(WindowFixture, TheWindowShowsIcon128AndTheStatusTextInItsFontHeight) {
    Open();
    ASSERT_TRUE(Measuring());
    EXPECT_FALSE(window->windowIcon().isNull());
    // One pixel of the 48-pixel icon is compared with the icon's green, to tell that the right
    // icon was loaded.
    EXPECT_EQ(window->windowIcon().pixmap(48).toImage().pixelColor(10, 30), QColor(40, 200, 70));

    const QFontMetrics metrics(window->Status().font());
    EXPECT_EQ(metrics.height(), app::CStatusBarEx::kFontHeight);
    // The text's ink stays inside its pane: no row of the bar outside the panes is touched.
    const QImage bar = window->Status().grab().toImage();
    // Every row of the bar is scanned within pane 0's columns. Any pixel that is neither the
    // pane's fill nor the 0xF0F0F0 bar background counts as ink.
    const QRect pane = window->Status().PaneRect(0);
    const QColor fill = bar.pixelColor(pane.left() + 1, pane.top() + 1);
    // inkTop starts below the bar and inkBottom above it, so a bar with no ink at all still passes
    // both checks.
    int inkTop = bar.height(), inkBottom = -1;
    for (int y = 0; y < bar.height(); ++y)
        for (int x = pane.left(); x <= pane.right(); ++x)
            if (bar.pixelColor(x, y) != fill && bar.pixelColor(x, y) != QColor(0xF0, 0xF0, 0xF0)) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    EXPECT_GE(inkTop, pane.top());
    EXPECT_LE(inkBottom, pane.bottom());
}

TEST_F(WindowFixture, ConnectedStationMeasuresAndShowsItsState) {
    Open();
    ASSERT_TRUE(Measuring());
    EXPECT_EQ(Title(), "设备已连接");
    EXPECT_EQ(window->Status().Pane(0).text, "已连接");
    EXPECT_EQ(window->MenuBarId(), app::kMenuBarChinese);
    for (int m = 0; m < 4; ++m) EXPECT_TRUE(MenuEnabled(m)) << m;
    // The setting command stays disabled while measuring, even though all four menus are enabled.
    EXPECT_FALSE(window->Menus().actions.at(app::kCmdSetting)->isEnabled());
    EXPECT_FALSE(window->Status().ProgressShown());
    // Pump waits until unit (1, 1) has a first reading above zero, which shows that the
    // measurement has reached it.
    ASSERT_TRUE(Pump([&] { return window->State().Snapshot().Record(1, 1)->readings[0] > 0; }));
}

TEST_F(WindowFixture, PullingTheHeadOutStopsAndEmptiesTheGraph) {
    Open();
    ASSERT_TRUE(Measuring());
    bus->Unplug(headId);
    // The window reacts to the unplug through the event loop, so the new title is waited for. The
    // engine's stop is waited for separately below, since it can finish later.
    ASSERT_TRUE(Pump([&] { return Title() == "Disconnected"; }));
    EXPECT_EQ(window->Status().Pane(1).mode, engine::PaneBackground::Hatched);
    EXPECT_EQ(window->State().Snapshot().GUIROW, 0);
    EXPECT_EQ(window->State().Snapshot().GUICOL, 0);
    for (int m = 0; m < 4; ++m) EXPECT_FALSE(MenuEnabled(m)) << m;
    ASSERT_TRUE(Pump([&] { return !window->Engine().Measuring(); }));

    bus->Plug(headId);
    ASSERT_TRUE(Measuring());
    EXPECT_EQ(Title(), "设备已连接");
}

// A foreign device coming and going must neither stop the measurement nor start a second one, so
// MaxConcurrentMeasurements stays 1.
TEST_F(WindowFixture, UnrelatedDevicesComingAndGoingChangeNothing) {
    Open();
    ASSERT_TRUE(Measuring());
    const int keyboard = bus->AddForeign(headsim::ForeignDevice{});
    bus->Unplug(keyboard);
    bus->Plug(keyboard);
    bus->Unplug(keyboard);
    // The bus's events are waited for, then the window's queue of device events is emptied. The
    // 100 ms wait gives any late reaction time to show before the checks.
    bus->WaitForEvents();
    ASSERT_TRUE(Pump([&] { return !window->DeviceEventsPending(); }));
    QTest::qWait(100);
    EXPECT_EQ(Title(), "设备已连接");
    EXPECT_TRUE(window->Engine().Measuring());
    EXPECT_EQ(window->State().Snapshot().GUIROW, 2);
    EXPECT_EQ(window->Engine().MaxConcurrentMeasurements(), 1);
}

TEST_F(WindowFixture, SpaceClearsLatchesAndEscapeKeepsTheWindowOpen) {
    Open();
    ASSERT_TRUE(Measuring());
    window->State().Locked([](engine::StationData& d) { d.Record(1, 0)->excessLatches.fill(1); });
    // Space resets every excess latch of unit (1, 0); element 3 stands for all of them.
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_EQ(window->State().Snapshot().Record(1, 0)->excessLatches[3], 0);
    // Escape and Return are the keys that close a dialog by default; the window must stay visible
    // after both.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowFixture, ClosingSwitchesTheOutputsOffAndShowsClosed) {
    Open();
    ASSERT_TRUE(Measuring());
    window->close();
    // Closing finishes through the event loop, so Closed() is waited for before the head's outputs
    // and LCD are read.
    ASSERT_TRUE(Pump([&] { return window->Closed(); }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Engine().Measuring());
    const auto io = head->Io();
    EXPECT_EQ(io.bytes[8], 0);
    EXPECT_EQ(io.bytes[6], 0);
    EXPECT_EQ(io.bytes[7], 0);
    EXPECT_EQ(io.bytes[5], 0);
    EXPECT_EQ(io.bytes[1], 0);
    EXPECT_EQ(io.bytes[9], 1);
    EXPECT_EQ(head->LcdLine1(), " SENSOR TESTER  ");
    EXPECT_EQ(head->LcdLine2(), app::texts::kLcdClosed);
}

TEST_F(WindowFixture, AHeadRestartIsFollowedByANewBringUp) {
    Open();
    ASSERT_TRUE(Measuring());
    // After the restart the engine must stop and then bring the station up again, with still only
    // one measurement running.
    window->Link().Restart();
    ASSERT_TRUE(Pump([&] { return head->RestartCount() == 1 && !window->Engine().Measuring(); }));
    ASSERT_TRUE(Measuring());
    EXPECT_EQ(window->Engine().MaxConcurrentMeasurements(), 1);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(WindowFixture, AHeadThisUserMayNotOpenIsExplained) {
    headsim::ForeignDevice locked;
    locked.vendorId = headlink::kHeadVendorId;
    locked.productId = headlink::kHeadProductId;
    locked.openable = false;
    // A device with the head's vendor and product ids that cannot be opened leaves the window
    // disconnected. Exactly one message names the missing permission.
    bus->AddForeign(locked);
    Open(false);
    EXPECT_EQ(Title(), "USB Disconnected");
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, app::texts::kNoPermission);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(WindowFixture, AHeadWithoutFaultsLosesNoCycleToTheQuietWindow) {
    // Everything the window does beside the measurement (records asking the device type,
    // the painter) must leave the stream in step: no cycle may be voided.
    Open();
    ASSERT_TRUE(Measuring());
    // The predicate is never true, so this simply runs the event loop for 1500 ms of measurement.
    Pump([] { return false; }, 1500);
    EXPECT_EQ(window->Engine().VoidedCycles(), 0);
    EXPECT_EQ(window->Engine().FailureRun(), 0);
}

}  // namespace
}  // namespace apptest
