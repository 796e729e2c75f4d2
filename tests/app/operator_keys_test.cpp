// What the operator does from the keyboard and what is asked before every limit changes.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "app/texts.h"
#include "app/record_keeper.h"
#include "display/color_bar.h"
#include "display/grid_labels.h"

#include <set>
#include "window_fixture.h"

namespace apptest {
namespace {

// Fixture for the keyboard tests. The station measures, the fresh readings of all units add up to
// 4, and the bar graph holds keyboard focus, so key clicks reach it.
struct OperatorKeys : WindowFixture {
    void SetUp() override {
        Open();
        ASSERT_TRUE(Measuring());
        ASSERT_TRUE(Pump([&] { return window->State().failCount.load() >= 0 && Fresh() == 4; }));
        window->activateWindow();
        // The window is activated first so that the focus set on the bar can take effect. Focus
        // arrives through the event loop, hence the Pump.
        window->Bar().setFocus();
        ASSERT_TRUE(Pump([&] { return window->Bar().hasFocus(); }));
    }
    // Sums freshReadings over every unit. Record takes the column first, then the row.
    int Fresh() {
        const auto d = window->State().Snapshot();
        int n = 0;
        for (int col = 0; col < d.GUICOL; ++col)
            for (int row = 0; row < d.GUIROW; ++row) n += d.Record(col, row)->freshReadings;
        return n;
    }
    // Returned as (row, column), the order that the expectations below compare with.
    std::pair<int, int> Selected() {
        const auto d = window->State().Snapshot().display;
        return {d.selectedRow, d.selectedCol};
    }
    // The bar graph as on the screen now.
    QImage Screen() { return window->Bar().grab().toImage(); }
    // Closes the next popup menu once it shows; true when one showed.
    std::shared_ptr<bool> CloseNextMenu() {
        // Shared so that the flag outlives this call and is seen by both the timer's lambda and
        // the test.
        auto shown = std::make_shared<bool>(false);
        // Parented to the window, so it goes with the window even if no menu ever shows. It polls
        // every 10 ms and deletes itself after closing the first popup menu it finds.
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

// Compares only the low 24 bits, so alpha is ignored, and returns on the first match.
bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) return true;
    return false;
}

TEST_F(OperatorKeys, ArrowsMoveTheFramedSelectionWithinTheGrid) {
    // The frame colour is searched for with Pump because the repaint after the keys may come a
    // tick later.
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

// Down moves the selection to row 1 first. Each key must open a menu, and opening it must leave
// that selection in place.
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
    // A false answer refuses the question. The unit count is searched with spaces around it, so "
    // 4 " cannot match inside a longer number.
    messages.answer = false;
    window->OnCommand(app::kCmdOneKey);
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_NE(messages.Asked()[0].text.find(" 4 "), std::string::npos) << messages.Asked()[0].text;
    EXPECT_FALSE(window->OneKey().Running());
    QTest::qWait(50);
    EXPECT_TRUE(messages.Texts().empty()) << "refused: nothing done, nothing reported";

    // One unit's read failed: three units are asked for, and a yes starts it.
    messages.answer = true;
    // The engine is stopped before unit (1, 1) is marked stale, so no new reading can refresh it
    // before One Key counts. Four units less one stale unit gives 3.
    window->Engine().RequestStop();
    ASSERT_TRUE(Pump([&] { return !window->Engine().Measuring(); }));
    window->State().MarkStale(1, 1);
    window->OnCommand(app::kCmdOneKey);
    ASSERT_EQ(messages.Asked().size(), 2u);
    EXPECT_NE(messages.Asked()[1].text.find(" 3 "), std::string::npos) << messages.Asked()[1].text;
    // One Key goes through every unit, so its done message is given up to 5000 ms.
    ASSERT_TRUE(Pump([&] {
        const auto t = messages.Texts();
        return !t.empty() && t.back() == app::texts::kOneKeyDone;
    }, 5000));
}

// A unit that fails now is named with its reason, and by default keeps its baseline: One Key
// must not turn a FAIL into a PASS unless the operator chooses so knowingly.
TEST_F(OperatorKeys, OneKeyNamesTheFailingUnitAndLeavesItOutByDefault) {
    // With the engine stopped, unit R0C1 is made to fail. Its first channel in MODE_BOTH reads
    // 60000, and PEARSONEN is set to 0.
    window->Engine().RequestStop();
    ASSERT_TRUE(Pump([&] { return !window->Engine().Measuring(); }));
    int channel = -1;
    window->State().Locked([&](engine::StationData& d) {
        engine::UnitChannelRecord& r = *d.Record(1, 0);  // row 0, column 1
        for (int c = 0; c < r.channelCount && channel < 0; ++c)
            if (r.MASK[c] == engine::MODE_BOTH) channel = c;
        r.readings[channel] = 60000;
        r.PEARSONEN = 0;
    });
    ASSERT_GE(channel, 0);
    auto reference = [&](int col, int row) { return window->State().Snapshot().Record(col, row)->REFERENCE; };
    auto readings = [&](int col, int row) { return window->State().Snapshot().Record(col, row)->readings; };
    // The failing unit's baseline before any choice, used to tell whether One Key overwrote it.
    const auto failingBefore = reference(1, 0);
    const bool english = window->Link().Config().English();

    struct Case {
        int choice;            // -1: Cancel (also Esc)
        bool started, failingTaken;
    };
    // Cancel starts nothing. Choice 0 re-baselines only the passing units. Choice 1 takes the
    // failing unit too, so its reference on that channel becomes the 60000 reading.
    for (const Case c : {Case{-1, false, false}, Case{0, true, false}, Case{1, true, true}}) {
        const std::size_t asked = messages.Asked().size();
        const std::size_t shown = messages.Texts().size();
        messages.choice = c.choice;
        window->OnCommand(app::kCmdOneKey);
        ASSERT_EQ(messages.Asked().size(), asked + 1);
        const std::string text = messages.Asked().back().text;
        // For example, channel 3 must appear as "R0C1 CH3 HIGH 60000>" in the question.
        EXPECT_NE(text.find("R0C1 CH" + std::to_string(channel) + " HIGH 60000>"), std::string::npos) << text;
        // rfind from position 0 checks that the text starts with the count line, in the language
        // the head's config selects.
        EXPECT_EQ(text.rfind(english ? "1 unit fails now: " : "1 个单元现在不合格：", 0), 0u) << text;
        EXPECT_EQ(messages.Offered().back(),
                  english ? (std::vector<std::string>{"Only the passing units", "All units", "Cancel"})
                          : (std::vector<std::string>{"仅合格的单元", "全部单元", "取消"}));
        EXPECT_EQ(messages.Preferred().back(), 0) << "Enter alone keeps the failing unit out";
        if (!c.started) {
            QTest::qWait(50);
            EXPECT_FALSE(window->OneKey().Running());
            EXPECT_EQ(messages.Texts().size(), shown);
            continue;
        }
        ASSERT_TRUE(Pump([&] {
            const auto t = messages.Texts();
            return t.size() > shown && t.back() == app::texts::kOneKeyDone;
        }, 5000));
        EXPECT_EQ(reference(0, 0), readings(0, 0)) << "a passing unit is re-baselined";
        if (c.failingTaken)
            EXPECT_EQ(reference(1, 0)[channel], 60000);
        else
            EXPECT_EQ(reference(1, 0), failingBefore);
    }
}

// The mnemonic letter of a menu text ("C&amera" -> 'A'); 0 without one.
QChar Mnemonic(const QString& text) {
    // Returns the upper-cased character after the first '&' that is not followed by another '&'. i
    // + 1 < size keeps that next character in range.
    for (int i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('&') && text[i + 1] != QLatin1Char('&')) return text[i + 1].toUpper();
    return QChar();
}

// In each language, every item in the set must have a mnemonic. No other item in the same menu,
// separators aside, may share its letter; case does not matter, since Mnemonic upper-cases.
TEST_F(OperatorKeys, TheItemsWeAddedTakeLettersFreeInTheirMenuInBothLanguages) {
    const std::set<int> added = {app::kCmdStatistics, app::kCmdFailurePareto,
                                 app::RecordKeeper::kCmdRecordNow, app::RecordKeeper::kCmdResetCounters,
                                 app::RecordKeeper::kCmdExportRecords, app::RecordKeeper::kCmdRecordDetails};
    for (int bar : {app::kMenuBarEnglish, app::kMenuBarChinese}) {
        window->SetMenuBar(bar);
        QApplication::processEvents();
        for (QMenu* menu : window->Menus().menus) {
            ASSERT_NE(menu, nullptr);
            for (QAction* ours : menu->actions()) {
                // Items are recognised by the command id stored in their data.
                if (!added.count(ours->data().toInt())) continue;
                const QChar letter = Mnemonic(ours->text());
                EXPECT_FALSE(letter.isNull()) << ours->text().toStdString();
                for (QAction* other : menu->actions())
                    if (other != ours && !other->isSeparator())
                        EXPECT_NE(Mnemonic(other->text()), letter)
                            << ours->text().toStdString() << " and " << other->text().toStdString();
            }
        }
    }
}

TEST_F(OperatorKeys, ShiftArrowsChooseAChannelOfTheSelectedUnitAndCtrlMStepsItsMode) {
    display::CColorBar& bar = window->Bar();
    QTest::keyClick(&bar, Qt::Key_Right);  // unit R0C1
    QTest::keyClick(&bar, Qt::Key_Left, Qt::ShiftModifier);
    // After 81 Shift+Left clicks the first slot is reached from any start, and the two Shift+Right
    // clicks below then select slot 2.
    for (int k = 0; k < 80; ++k) QTest::keyClick(&bar, Qt::Key_Left, Qt::ShiftModifier);  // to the first
    QTest::keyClick(&bar, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&bar, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(Pump([&] { return window->State().Snapshot().display.selectedSlot == 2; }));
    const auto d = window->State().Snapshot();
    EXPECT_EQ(std::make_pair(d.display.selectedRow, d.display.selectedCol), std::make_pair(0, 1));
    // The mode is read on the channel that CHANNELORDER places at slot 2, not on channel 2 itself.
    const int channel = d.Record(1, 0)->CHANNELORDER[2];
    const std::uint8_t before = d.Record(1, 0)->MASK[channel];
    QTest::keyClick(&bar, Qt::Key_M);  // a scanner's letter: nothing
    EXPECT_EQ(window->State().Snapshot().Record(1, 0)->MASK[channel], before);
    QTest::keyClick(&bar, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(window->State().Snapshot().Record(1, 0)->MASK[channel], display::NextChannelMode(before));
    // A few ticks later the keyboard's choice still holds (the hit test keeps it).
    QTest::qWait(50);
    EXPECT_EQ(window->State().Snapshot().display.selectedSlot, 2);
}

TEST_F(OperatorKeys, RowAndColumnNumbersStandAtTheGridsEdges) {
    // The label rectangles come from the layout for the screen's size and a 2 x 2 grid. A pixel
    // just inside each label's top-left corner must show the label colour. Pump retries until a
    // paint with the labels has happened.
    ASSERT_TRUE(Pump([&] {
        const QImage screen = Screen();
        const auto layout = display::FrameLayout::Make(screen.width(), screen.height(), 2, 2, true);
        const display::Rect row1 = display::RowLabel(layout, 1), col1 = display::ColumnLabel(layout, 1);
        return !row1.Empty() && !col1.Empty() &&
               (screen.pixel(row1.left + 1, row1.top + 1) & 0xffffff) == (qRgb(60, 60, 70) & 0xffffff) &&
               (screen.pixel(col1.left + 1, col1.top + 1) & 0xffffff) == (qRgb(60, 60, 70) & 0xffffff);
    }));
}

}  // namespace
}  // namespace apptest
