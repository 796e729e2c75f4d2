// The LOGO keyword tool against the simulated head: connection states, the start-up run, the
// set button with its read-back, and a head that goes away in the middle of an exchange.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "tool_fixture.h"
#include "tools/service/logo_set.h"

namespace servicetest {
namespace {

using service::CLogoSet;

// Specialises the tool fixture for CLogoSet; EnabledControls is true only when both the keyword
// edit and the set button are enabled, and Ready() waits on it.
struct LogoFixture : ToolFixture<CLogoSet> {
    QLineEdit* Keyword() const { return Control<QLineEdit>(CLogoSet::kIdKeyword); }
    QPushButton* SetButton() const { return Control<QPushButton>(CLogoSet::kIdSetButton); }
    bool EnabledControls() override { return Keyword()->isEnabled() && SetButton()->isEnabled(); }

    // Reads the 64-byte BLOCK_INFO straight from the simulated head, not through the tool, so
    // tests see what the head really holds.
    std::array<std::uint8_t, 64> Info() const { return head->Block(headlink::BLOCK_INFO); }
    // The keyword occupies bytes 32 to 47 of BLOCK_INFO; those 16 bytes are copied out for
    // comparison.
    std::array<std::uint8_t, 16> StoredKeyword() const {
        std::array<std::uint8_t, 16> field{};
        const auto info = Info();
        std::copy_n(info.begin() + 32, 16, field.begin());
        return field;
    }
    // Types a keyword and presses the set button; returns the message it got.
    std::string Set(const QString& text) {
        Keyword()->setText(text);
        // Counts messages before the click so the wait ends only on a message this click produced,
        // not on one left from start-up.
        const std::size_t before = messages.Texts().size();
        SetButton()->click();
        // If no new message arrives within Pump's default 4000 ms, a placeholder string is
        // returned that no expected text matches.
        if (!Pump([&] { return messages.Texts().size() > before; })) return "(no message)";
        return messages.Texts().back();
    }
};

// Builds the expected 16-byte field with headlink's own text encoding, so padding rules come from
// the same place the tool uses.
std::array<std::uint8_t, 16> Field(const std::string& text) { return headlink::TextField(text); }

// The window opens with no head on the bus, so the first checks see the disconnected state before
// PlugIn adds the head.
TEST_F(LogoFixture, PluggingTheHeadInConnectsBeepsAndShowsTheKeyword) {
    head->SetLogoKeyword("nordlab");
    Open(false);
    EXPECT_EQ(Title(), "USB Disconnected");
    EXPECT_FALSE(Keyword()->isEnabled());
    EXPECT_FALSE(SetButton()->isEnabled());
    EXPECT_TRUE(Keyword()->text().isEmpty());

    PlugIn();
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Title(), "设备已连接");
    EXPECT_EQ(Keyword()->text(), "NORDLAB");  // stored lower case, shown upper case

    // The start-up run: buzzer on, probe, outputs on, buzzer off.
    std::vector<std::string> io;
    // SentCommands groups the head's trace into commands; only IO writes and probes are kept, in
    // the order they went out.
    for (const Sent& s : SentCommands(*head)) {
        if (s.code == headlink::CMD_WRITE_IO)
            io.push_back("IO " + std::to_string(s.IoByte(8)) + std::to_string(s.IoByte(9)) +
                         std::to_string(s.IoByte(1)));
        if (s.code == headlink::CMD_PROBE_STATE) io.push_back("PROBE");
    }
    // Bytes 8, 9 and 1 of each record written.
    EXPECT_EQ(io, (std::vector<std::string>{"IO 010", "IO 110", "PROBE", "IO 111", "IO 111", "IO 011"}));
    // Checked on the head itself: after the last record, byte 8 of the head's IO state is back to
    // 0.
    EXPECT_EQ(head->Io().bytes[8], 0);
}

// The title's language follows the ENGLISH option in the config record the head holds when the
// tool connects.
TEST_F(LogoFixture, TitleFollowsTheLanguageFlagAndTheRemoval) {
    auto config = head->Config();
    config.options |= headlink::ConfigRecord::ENGLISH;
    head->SetConfig(config);
    Open();
    EXPECT_EQ(Title(), "USB Connected");
    ASSERT_TRUE(Ready());

    // Removal is handled asynchronously, so Pump waits for the new title; the keyword is then
    // cleared and the controls disabled.
    bus->Unplug(headId);
    ASSERT_TRUE(Pump([&] { return Title() == "设备未连接"; }));
    EXPECT_FALSE(EnabledControls());
    EXPECT_TRUE(Keyword()->text().isEmpty());

    // Clearing the option before plugging back in means the reconnection reads a record without
    // the flag.
    config.options = 0;
    head->SetConfig(config);
    bus->Plug(headId);
    ASSERT_TRUE(Pump([&] { return Title() == "设备已连接"; }));
    ASSERT_TRUE(Ready());
}

TEST_F(LogoFixture, SettingStoresUpToSixteenUpperCaseBytesAndReadsThemBack) {
    // The rest of BLOCK_INFO, device type included, is written back as read.
    auto info = head->Block(headlink::BLOCK_INFO);
    // Gives each of bytes 0 to 31 its own value (0xC0 to 0xDF), so any byte the write changes
    // outside the keyword shows up in the Info() comparison.
    for (int i = 0; i < 32; ++i) info[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xC0 + i);
    head->SetBlock(headlink::BLOCK_INFO, info);
    head->SetLogoKeyword("OLDKEYWORD");
    Open();
    ASSERT_TRUE(Ready());
    ASSERT_EQ(Keyword()->text(), "OLDKEYWORD");

    const struct {
        const char* typed;
        std::string stored;
    } cases[] = {
        {"", ""},                                        // sixteen zero bytes
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},    // cut to 16
        {"kestrel", "KESTREL"},                          // upper-cased before it is stored
        {"Blue-Harbor 2", "BLUE-HARBOR 2"},              // only a..z change
    };
    // Cases run in order on the same head, each overwriting the keyword the previous one stored;
    // the first replaces OLDKEYWORD with zeros.
    for (const auto& c : cases) {
        EXPECT_EQ(Set(QString::fromUtf8(c.typed)), "设置成功") << c.typed;
        EXPECT_EQ(StoredKeyword(), Field(c.stored)) << c.typed;
        // Expected block: the filled bytes 0 to 31 and bytes 48 to 63 as read, with only bytes 32
        // to 47 replaced by the new field.
        auto expected = info;
        std::copy_n(Field(c.stored).begin(), 16, expected.begin() + 32);
        EXPECT_EQ(Info(), expected) << c.typed;
        // Controls must be enabled again after each set, or the next case could not type and
        // click.
        EXPECT_TRUE(EnabledControls());
    }
}

// Each case builds a fresh head, bus and BreakingTransport, because without `once` a broken
// transport fails every later report.
TEST_F(LogoFixture, AHeadGoneMidwayReportsFailure) {
    const struct {
        const char* when;
        std::function<bool(const headlink::Report&)> breakAt;
        bool written;
    } cases[] = {
        // The block read before the write fails: nothing is written.
        {"before the write", NthBlockRead(headlink::BLOCK_INFO, 1), false},
        // The write went out, the read-back fails: an earlier reply proves nothing.
        {"after the write", NthBlockRead(headlink::BLOCK_INFO, 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // The fixture's own head, bus and transport are replaced before Open so each case starts
        // connected and unbroken.
        head = headsim::SimHead::MakeFactory();
        head->SetLogoKeyword("KESTREL");
        bus = std::make_shared<headsim::SimBus>();
        transport = std::make_shared<BreakingTransport>(bus);
        Open();
        ASSERT_TRUE(Ready());
        // Clearing the trace leaves only the set's own commands for the write check below.
        head->ClearTrace();
        // The matcher starts counting when installed, after start-up, so n = 1 is the set's first
        // BLOCK_INFO read and n = 2 its read-back.
        transport->BreakAt(c.breakAt);
        EXPECT_EQ(Set("KESTREL"), "设置失败");
        EXPECT_TRUE(transport->Broken());
        bool wrote = false;
        // Any CMD_WRITE_BLOCK in the cleared trace means the write reached the head before the
        // break.
        for (const Sent& s : SentCommands(*head)) wrote = wrote || s.code == headlink::CMD_WRITE_BLOCK;
        EXPECT_EQ(wrote, c.written);
        // The window goes before the next case replaces the bus and transport it holds.
        window.reset();
    }
}

// A watcher whose Start always returns false, so the tool never receives device events.
struct RefusingWatcher : headlink::DeviceWatcher {
    bool Start(headlink::DeviceEventHandler) override { return false; }
    void Stop() override {}
};

// Built by hand because Open passes the bus as the watcher; the head is added first so the tool
// can still find it by itself.
TEST_F(LogoFixture, AWatcherThatCannotStartIsReportedAndTheToolStillConnects) {
    headId = bus->AddHead(head);
    window = std::make_unique<CLogoSet>(bus, std::make_shared<RefusingWatcher>(), messages,
                                        service::ToolOptions{std::chrono::milliseconds(50),
                                                             std::make_shared<headlink::ScaledClock>(0.0)});
    window->OnInitDialog();
    const auto shown = messages.Shown();
    ASSERT_EQ(shown.size(), 1u);
    // Compared verbatim, including the run of spaces, with an empty caption rather than none.
    EXPECT_EQ(shown[0].text, "RegisterDeviceNotification   failed");
    EXPECT_EQ(shown[0].caption, std::optional<std::string>(""));
    EXPECT_EQ(shown[0].icon, engine::MessageIcon::Warning);
    EXPECT_FALSE(shown[0].ownedByMainWindow);
    // Without device events the tool still connects to the head already on the bus.
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Title(), "设备已连接");
}

}  // namespace
}  // namespace servicetest
