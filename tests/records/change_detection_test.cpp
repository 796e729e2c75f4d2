/*
 * Tests two change detectors. SerialScanner tells a scanner's fast burst of characters ending in
 * Enter from a person's typing or a lone Enter, and it cuts and cleans what it returns. SetupWatch
 * compares each unit's judging set-up between observed frames and reports every changed aspect as
 * before and after text. A set-up seen for the first time, whether before readings arrive or after
 * the layout changes, is learned, not reported.
 */
#include <gtest/gtest.h>

#include "records/serial_scanner.h"
#include "records/setup_watch.h"

namespace {

TEST(SerialScanner, AFastBurstEndingInEnterIsAScanAnythingElseAnAcknowledgement) {
    struct Case {
        const char* name;
        const char* typed;
        // Each case gives the typed text and its timing. serial is the scan Enter should return,
        // or nothing.
        int gapMs;       // between characters
        int enterGapMs;  // from the last character to Enter
        std::optional<QString> serial;
    };
    const std::vector<Case> cases = {
        {"scanner", "SN-00017", 5, 5, QStringLiteral("SN-00017")},
        {"person typing", "SN-00017", 120, 100, std::nullopt},
        {"plain Enter", "", 0, 0, std::nullopt},
        {"too short for a serial", "ab", 3, 3, std::nullopt},
        {"burst then a pause before Enter", "SN-00017", 5, 500, std::nullopt},
    };
    for (const Case& c : cases) {
        records::SerialScanner scanner;
        std::int64_t t = 10'000;
        // Stray slow keys before a scan do not become part of it.
        scanner.Character(QLatin1Char('z'), t);
        // The 900 ms pause separates the stray key from the burst that follows.
        t += 900;
        for (const char* p = c.typed; *p; ++p) {
            scanner.Character(QLatin1Char(*p), t);
            t += c.gapMs;
        }
        // The loop adds one gap too many after the last character. Taking it back measures
        // enterGapMs from that character, and it is skipped when nothing was typed.
        if (*c.typed) t -= c.gapMs;
        EXPECT_EQ(scanner.Enter(t + c.enterGapMs), c.serial) << c.name;
        // A second Enter right after finds nothing buffered, whether or not the first returned a
        // serial.
        EXPECT_EQ(scanner.Enter(t + c.enterGapMs + 1), std::nullopt) << c.name << ": a second Enter";
    }
}

TEST(SerialScanner, AnOverlongScanIsCutToTheBound) {
    records::SerialScanner scanner;
    // 200 characters 1 ms apart form one burst far over the bound. Enter returns exactly
    // kMaxSerialLength of them.
    for (int i = 0; i < 200; ++i) scanner.Character(QLatin1Char('0' + i % 10), i);
    EXPECT_EQ(scanner.Enter(200)->size(), records::kMaxSerialLength);
}

TEST(SerialScanner, ACutNeverSplitsAPairAndAControlCharacterSpoilsTheScan) {
    struct Case {
        const char* name;
        QString typed;
        int length;  // of the serial
        bool cut, control;
    };
    // One character whose four UTF-8 bytes QString holds as a surrogate pair, two UTF-16 units.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 63 a's plus the pair make 65 units. Cutting at 64 would leave a lone high surrogate, so the
    // whole pair goes, 63 remain and the cut is flagged. The group-separator literal is split so
    // its hex escape stops at 1d instead of swallowing the hex digits after it. Its 16 characters
    // lose that one control character, giving 15.
    const std::vector<Case> cases = {
        {"exactly the bound", QString(64, QChar(u'a')), 64, false, false},
        {"a pair ending at the bound", QString(62, QChar(u'a')) + pair, 64, false, false},
        {"a pair across the bound", QString(63, QChar(u'a')) + pair, 63, true, false},
        {"far too long", QString(300, QChar(u'a')), 64, true, false},
        {"a group separator inside", QStringLiteral("0104012345\x1d" "21ABC"), 15, false, true},
    };
    for (const Case& c : cases) {
        records::SerialScanner scanner;
        std::int64_t t = 0;
        // Each character comes 2 ms after the last, well inside a burst.
        for (QChar ch : c.typed) scanner.Character(ch, t += 2);
        const auto serial = scanner.Enter(t + 2);
        ASSERT_TRUE(serial) << c.name;
        EXPECT_EQ(serial->size(), c.length) << c.name;
        EXPECT_FALSE(serial->back().isHighSurrogate()) << c.name;
        EXPECT_EQ(scanner.LastCut(), c.cut) << c.name;
        EXPECT_EQ(scanner.LastHadControl(), c.control) << c.name;
    }
    // A person's Tab between slow keys starts nothing.
    records::SerialScanner scanner;
    scanner.Character(QChar(u'\t'), 0);
    EXPECT_FALSE(scanner.InBurst(1));
}

TEST(SetupWatch, EveryChangeOfWhatJudgesAUnitIsReportedWithBeforeAndAfter) {
    display::FrameData frame;
    frame.rows = 2;
    frame.cols = 2;
    // Readings marked fresh make the first Observe a learning look instead of a wait for data.
    for (auto& column : frame.records)
        for (auto& unit : column) unit.freshReadings = true;
    records::SetupWatch watch;
    EXPECT_TRUE(watch.Observe(frame).empty());  // the first look only learns
    EXPECT_TRUE(watch.Observe(frame).empty());
    engine::UnitChannelRecord& u = frame.records[1][1];  // unit 3
    // Hiding channel 5 is reported under channel modes, its mode value going from 0 to 1.
    u.MASK[5] = engine::MODE_HIDDEN;
    auto changes = watch.Observe(frame);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].unit, 3);
    EXPECT_EQ(changes[0].what, "channel modes");
    EXPECT_EQ(changes[0].before, "CH5=0");
    EXPECT_EQ(changes[0].after, "CH5=1");
    // Ten changed baselines are listed as the first four plus a count of the rest. The similarity
    // switch is a separate change, listed after baseline.
    for (int k = 0; k < 10; ++k) u.REFERENCE[k] = 1000;
    u.PEARSONEN = 1;
    changes = watch.Observe(frame);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].what, "baseline");
    EXPECT_EQ(changes[0].after, "CH0=1000 CH1=1000 CH2=1000 CH3=1000 +6 more");
    EXPECT_EQ(changes[1].what, "similarity");
    // Once reported, the new set-up is the reference, so an unchanged frame reports nothing.
    EXPECT_TRUE(watch.Observe(frame).empty());
}

TEST(SetupWatch, TheSetUpLoadedAtStartOrAfterALayoutChangeIsNoChange) {
    display::FrameData frame;
    frame.rows = 2;
    frame.cols = 2;
    records::SetupWatch watch;
    // Start-up: the grid is there before its units are loaded; nothing is read yet.
    EXPECT_TRUE(watch.Observe(frame).empty());
    // Values loaded without fresh readings are still being learned, so they are not change.
    for (auto& column : frame.records)
        for (auto& unit : column) {
            unit.channelCount = 40;
            unit.REFERENCE.fill(1000);
            unit.THRESHOLD_HIGH.fill(1100);
            unit.THRESHOLD_LOW.fill(900);
        }
    EXPECT_TRUE(watch.Observe(frame).empty());  // loaded, still not read
    for (auto& column : frame.records)
        for (auto& unit : column) unit.freshReadings = true;
    EXPECT_TRUE(watch.Observe(frame).empty());  // read: the first look
    // Another layout: its units' set-ups are first looks too.
    frame.cols = 3;
    // Column 2 copies unit 0, and both get new lower limits, yet nothing is reported. A new layout
    // relearns every unit, unit 0 included.
    frame.records[2][0] = frame.records[0][0];
    frame.records[2][0].THRESHOLD_LOW.fill(800);
    frame.records[0][0].THRESHOLD_LOW.fill(850);
    EXPECT_TRUE(watch.Observe(frame).empty());
    // A limit changed and read under: one change.
    frame.records[2][0].THRESHOLD_LOW[3] = 700;
    const auto changes = watch.Observe(frame);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].what, "lower limits");
    EXPECT_EQ(changes[0].unit, 2);
}

}  // namespace
