// The status bar's CFX texts in both languages.
#include <gtest/gtest.h>

#include "app/cfx_keeper.h"

namespace {

TEST(CfxStatusText, SaysOkWaitingOrAwayWithWhyInBothLanguages) {
    using State = cfx::Publisher::State;
    struct Case {
        State state;
        long long waiting, setAside;
        const char* reason;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {State::Ok, 0, 0, "", "CFX ok", "CFX 正常"},
        {State::Waiting, 12, 0, "", "CFX 12 waiting", "CFX 12 条等待中"},
        {State::Away, 3, 0, "amqp://b:5672: Connection refused",
         "CFX away (amqp://b:5672: Connection refused)",
         "CFX 断开（amqp://b:5672: Connection refused）"},
        {State::Ok, 0, 2, "", "CFX ok, 2 set aside", "CFX 正常，2 条被拒收"},
    };
    for (const Case& c : cases) {
        cfx::Publisher::Status s;
        s.state = c.state;
        s.waiting = c.waiting;
        s.setAside = c.setAside;
        s.reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(app::CfxStatusText(s, true), QString::fromUtf8(c.english));
        EXPECT_EQ(app::CfxStatusText(s, false), QString::fromUtf8(c.chinese));
    }
}

}  // namespace
