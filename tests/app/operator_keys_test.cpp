// What the operator does from the keyboard and what is asked before every limit changes.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "app/texts.h"
#include "display/color_bar.h"
#include "window_fixture.h"

namespace apptest {
namespace {

struct OperatorKeys : WindowFixture {
    void SetUp() override {
        Open();
        ASSERT_TRUE(Measuring());
        ASSERT_TRUE(Pump([&] { return window->State().failCount.load() >= 0 && Fresh() == 4; }));
        window->activateWindow();
        window->Bar().setFocus();
        ASSERT_TRUE(Pump([&] { return window->Bar().hasFocus(); }));
    }
    int Fresh() {
        const auto d = window->State().Snapshot();
        int n = 0;
        for (int col = 0; col < d.GUICOL; ++col)
            for (int row = 0; row < d.GUIROW; ++row) n += d.Record(col, row)->freshReadings;
        return n;
    }
    std::pair<int, int> Selected() {
        const auto d = window->State().Snapshot().display;
        return {d.selectedRow, d.selectedCol};
    }
    // The bar graph as on the screen now.
    QImage Screen() { return window->Bar().grab().toImage(); }
    // Closes the next popup menu once it shows; true when one showed.
    std::shared_ptr<bool> CloseNextMenu() {
        auto shown = std::make_shared<bool>(false);
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, shown] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                *shown = true;
                menu->close();
                timer->deleteLater();
            }
        });
        timer->start(10);
        return shown;
    }
};

bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) return true;
    return false;
}

TEST_F(OperatorKeys, ArrowsMoveTheFramedSelectionWithinTheGrid) {
    constexpr QRgb kFocusFrame = qRgb(0, 90, 200);
    display::CColorBar& bar = window->Bar();
    QTest::keyClick(&bar, Qt::Key_Right);
    EXPECT_EQ(Selected(), std::make_pair(0, 1));
    QTest::keyClick(&bar, Qt::Key_Right);  // the grid ends here
    EXPECT_EQ(Selected(), std::make_pair(0, 1));
    QTest::keyClick(&bar, Qt::Key_Down);
    EXPECT_EQ(Selected(), std::make_pair(1, 1));
    QTest::keyClick(&bar, Qt::Key_Left);
    QTest::keyClick(&bar, Qt::Key_Up);
    QTest::keyClick(&bar, Qt::Key_Up);
    EXPECT_EQ(Selected(), std::make_pair(0, 0));
    // The selection stays where the keys put it, tick after tick, and shows as a frame.
    ASSERT_TRUE(Pump([&] { return HasColour(Screen(), kFocusFrame); }));
    EXPECT_EQ(Selected(), std::make_pair(0, 0));
    const QImage framed = Screen();
    EXPECT_EQ(framed.pixel(3, 3) & 0xffffff, kFocusFrame & 0xffffff);  // unit (0, 0)'s corner
}

TEST_F(OperatorKeys, MenuKeyAndShiftF10OpenTheSelectedUnitsContextMenu) {
    display::CColorBar& bar = window->Bar();
    QTest::keyClick(&bar, Qt::Key_Down);
    for (auto [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier},
                                  std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        const auto shown = CloseNextMenu();
        QTest::keyClick(&bar, key, modifiers);
        ASSERT_TRUE(Pump([&] { return *shown; })) << key;
        EXPECT_EQ(Selected(), std::make_pair(1, 0)) << "the menu is the selected unit's";
    }
}

TEST_F(OperatorKeys, OneKeyAsksFirstNamingTheUnitsItTakes) {
    messages.answer = false;
    window->OnCommand(app::kCmdOneKey);
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_NE(messages.Asked()[0].text.find(" 4 "), std::string::npos) << messages.Asked()[0].text;
    EXPECT_FALSE(window->OneKey().Running());
    QTest::qWait(50);
    EXPECT_TRUE(messages.Texts().empty()) << "refused: nothing done, nothing reported";

    // One unit's read failed: three units are asked for, and a yes starts it.
    messages.answer = true;
    window->Engine().RequestStop();
    ASSERT_TRUE(Pump([&] { return !window->Engine().Measuring(); }));
    window->State().MarkStale(1, 1);
    window->OnCommand(app::kCmdOneKey);
    ASSERT_EQ(messages.Asked().size(), 2u);
    EXPECT_NE(messages.Asked()[1].text.find(" 3 "), std::string::npos) << messages.Asked()[1].text;
    ASSERT_TRUE(Pump([&] {
        const auto t = messages.Texts();
        return !t.empty() && t.back() == app::texts::kOneKeyDone;
    }, 5000));
}

}  // namespace
}  // namespace apptest
