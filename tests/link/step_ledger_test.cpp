// The in-step ledger: an exchange counts only once a quiet window has followed it, and a break
// voids everything no window confirmed yet, but nothing a window already confirmed.
#include <gtest/gtest.h>

#include "link/step_ledger.h"
#include "link/utf.h"

namespace linktest {
namespace {

using headlink::StepLedger;
using Micros = std::chrono::microseconds;

TEST(StepLedger, AWindowConfirmsWhatCameBeforeItAndABreakVoidsWhatItDidNot) {
    StepLedger ledger;
    // Last() + 1 names the next exchange Begin() starts, so it can be asked about after Begin has
    // run.
    const auto first = ledger.Last() + 1;
    ledger.Begin();
    // Two exchanges begin before the same window, and that window confirms the first one along
    // with the second.
    ledger.Begin();
    EXPECT_FALSE(ledger.Confirmed(first)) << "no window yet";
    EXPECT_FALSE(ledger.Voided(first));
    ledger.WindowPassed();
    EXPECT_TRUE(ledger.Confirmed(first));

    // The first window is the mark here, so only the exchange begun after it falls under the
    // coming break.
    const auto second = ledger.Last() + 1;
    ledger.Begin();
    ledger.Break();  // a report came where none was asked for
    EXPECT_TRUE(ledger.Voided(second));
    ledger.WindowPassed();
    EXPECT_FALSE(ledger.Confirmed(second)) << "a later window never confirms what a break voided";

    const auto third = ledger.Last() + 1;
    ledger.Begin();
    ledger.WindowPassed();
    EXPECT_TRUE(ledger.Confirmed(third)) << "after the break the stream is in step again";
    // With nothing begun since the last window, the next number counts as confirmed already.
    EXPECT_TRUE(ledger.Confirmed(ledger.Last() + 1)) << "nothing since the mark: nothing to confirm";
}

TEST(StepLedger, TheWindowCoversTheSlowestPollIntervalSeenSeveralTimesOver) {
    struct Case {
        const char* name;
        std::vector<Micros> gaps;
        Micros window;
    };
    // In these cases the window is three times the slowest reply gap (3 × 1010 = 3030, 3 × 10000 =
    // 30000) and never under 2000 µs (3 × 130 = 390 becomes 2000). It is 30000 µs with no gap
    // seen. The 400000 µs gap is not counted, which leaves 3 × 1000.
    const Case cases[] = {
        {"unknown head: the slowest full-speed interval", {}, Micros(30000)},
        {"1 ms head", {Micros(980), Micros(1010), Micros(0)}, Micros(3030)},
        {"125 us head: never under the shortest window", {Micros(125), Micros(130)}, Micros(2000)},
        {"10 ms head", {Micros(10000), Micros(9990)}, Micros(30000)},
        {"a delayed reply is no poll interval", {Micros(1000), Micros(400000)}, Micros(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepLedger ledger;
        for (Micros gap : c.gaps) ledger.NoteReplyGap(gap);
        EXPECT_EQ(ledger.Window(), c.window);
    }
    StepLedger ledger;
    ledger.NoteReplyGap(Micros(1000));
    // Restart forgets the 1000 µs gap, so the window goes back to the 30000 µs used with no gaps.
    ledger.Restart();
    EXPECT_EQ(ledger.Window(), Micros(30000)) << "a new head's interval is unknown again";
}

TEST(Utf, ConvertsBothWaysAndReplacesWhatIsNoUnicode) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // The four-byte UTF-8 form stands for one character outside the 16-bit range, which UTF-16
    // writes as a surrogate pair.
    const Case both[] = {
        {"Maker", u"Maker"},
        {"Pr\xC3\xBC" "f", u"Pr\u00FCf"},
        {"\xE6\xB5\x8B\xE8\xAF\x95", u"\u6D4B\u8BD5"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : both) {
        EXPECT_EQ(headlink::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(headlink::Utf16ToUtf8(c.utf16), c.utf8);
    }
    // The literal is split so that the hex escape does not take the 'b' as one of its digits; the
    // single invalid byte becomes one U+FFFD.
    EXPECT_EQ(headlink::Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    // Each byte of the overlong form is replaced on its own, giving two U+FFFD.
    EXPECT_EQ(headlink::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD") << "an overlong form";
    EXPECT_EQ(headlink::Utf8ToUtf16("\xE6\xB5"), u"\uFFFD\uFFFD") << "cut short";
    // The std::u16string is built with an explicit length of 5 so that the NUL is inside it;
    // conversion stops at that NUL.
    EXPECT_EQ(headlink::Utf16ToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
    // A lone high surrogate becomes U+FFFD, which UTF-8 writes as EF BF BD.
    EXPECT_EQ(headlink::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace linktest
