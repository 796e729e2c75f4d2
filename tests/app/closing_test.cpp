// Closing the main window from any state: the head's last commands are the closing sequence,
// and a head that does not answer neither freezes the window nor keeps the program alive.
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "app/texts.h"
#include "link/protocol.h"
#include "window_fixture.h"

namespace apptest {
namespace {

using headlink::IoRecord;

// The command codes the host sent, in order.
std::vector<std::uint8_t> CommandsSent(const headsim::SimHead& head) {
    std::vector<std::uint8_t> codes;
    for (const auto& e : head.Trace())
        if (e.direction == headsim::TraceEntry::Direction::ToHead && e.bytes[1] == 0xAA && e.bytes[2] == 0x55)
            codes.push_back(e.bytes[3]);
    return codes;
}

void ExpectClosedHead(const headsim::SimHead& head) {
    const auto io = head.Io();
    for (int byte : {IoRecord::kBuzzer, IoRecord::kFailLamp, IoRecord::kOutput5, IoRecord::kPassLamp,
                     IoRecord::kOutputEnable})
        EXPECT_EQ(io.bytes[static_cast<std::size_t>(byte)], 0) << "IO byte " << byte;
    EXPECT_EQ(io.bytes[IoRecord::kOutput9], 1);
    EXPECT_EQ(head.LcdLine1(), " SENSOR TESTER  ");
    EXPECT_EQ(head.LcdLine2(), app::texts::kLcdClosed);
}

TEST_F(WindowFixture, ClosingDuringTheBringUpCancelsItAndClosesTheHeadLast) {
    head->SetPollInterval(std::chrono::milliseconds(2));  // a bring-up of some hundred milliseconds
    Open();
    window->close();  // at once: the bring-up has only just begun
    ASSERT_TRUE(Pump([&] { return window->Closed(); }));
    window.reset();  // every thread joined: nothing can reach the head any more

    const std::vector<std::uint8_t> sent = CommandsSent(*head);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), headlink::CMD_READ_RAW), 0) << "closed before measuring";
    EXPECT_EQ(sent.back(), headlink::CMD_LCD_TEXT) << "the closing sequence came last";
    ExpectClosedHead(*head);
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(WindowFixture, ClosingWithASilentHeadKeepsTheWindowPaintingAndEndsInTime) {
    // The program's own times: the 1000 ms closing wait and the 1 s read time-out.
    options.closeWait = std::chrono::milliseconds(1000);
    const auto timeout = std::chrono::milliseconds(1000);
    head = headsim::SimHead::MakeStation(3, 3, 40);
    Open();
    window->Link().SetReadTimeout(timeout);
    ASSERT_TRUE(Pump([&] { return window->Engine().Measuring() && window->State().Snapshot().GUIROW == 3; }));
    head->SetSilent(true);
    QTest::qWait(300);  // the measurement now waits out one time-out after another

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worstGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstGap = std::max(worstGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    window->close();
    const qint64 returned = clock.elapsed();
    ASSERT_TRUE(Pump([&] { return window->Closed(); }, 15000));
    tick.stop();
    window.reset();
    const qint64 ended = clock.elapsed();
    std::printf("close to end with a silent 3 x 3 head: %lld ms (close() returned after %lld ms, "
                "longest event-loop gap %lld ms)\n",
                static_cast<long long>(ended), static_cast<long long>(returned), static_cast<long long>(worstGap));

    // Bounds with room for a loaded or sanitized run; a window joining the workers on its own
    // thread froze for seconds.
    EXPECT_LT(returned, 400);
    EXPECT_LT(worstGap, 1000) << "the window kept handling events";
    EXPECT_LE(ended, (options.closeWait + timeout).count() + 1500);
    EXPECT_EQ(head->LcdLine2(), app::texts::kLcdClosed) << "the LCD text needs no reply";
    EXPECT_TRUE(messages.Shown().empty()) << "a failed closing sequence is nobody's error";
}

}  // namespace
}  // namespace apptest
