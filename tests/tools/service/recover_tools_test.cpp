// The quick recovery tool against the simulated head: the modes, what each switch writes and
// leaves, its messages, its pauses, and a head that goes away before the switch is confirmed.
#include <QComboBox>
#include <QPushButton>

#include "tool_fixture.h"
#include "tools/service/recover_tools.h"

namespace servicetest {
namespace {

using service::CRecoverTools;
using namespace std::chrono_literals;

constexpr char kOneToOneNote[] = "切换一拖一无需插入扩展板！";
constexpr char kOneToNNote[] = "切换一拖N需插入扩展板，并且测试头数量必须与设置的测头数量一致！";

struct RecoverFixture : ToolFixture<CRecoverTools> {
    QComboBox* Mode() const { return Control<QComboBox>(CRecoverTools::kIdMode); }
    QPushButton* SwitchButton() const { return Control<QPushButton>(CRecoverTools::kIdSwitchButton); }
    bool EnabledControls() override { return Mode()->isEnabled() && SwitchButton()->isEnabled(); }

    std::vector<std::uint8_t> Table() const { return head->Memory(0, 256); }
    // Switches to combo item s and waits for the outcome message.
    std::vector<std::string> Switch(int s) {
        Mode()->setCurrentIndex(s);
        const std::size_t before = messages.Texts().size();
        SwitchButton()->click();
        EXPECT_TRUE(Pump([&] { return messages.Texts().size() >= before + 2 && !window->WorkPending(); }));
        const auto all = messages.Texts();
        return std::vector<std::string>(all.begin() + static_cast<long>(before), all.end());
    }
    // Fills the unit table with a pattern so that untouched entries are told apart.
    std::vector<std::uint8_t> FillTable() {
        std::vector<std::uint8_t> table(256);
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(0x80 + i % 97);
        head->SetMemory(0, table);
        return table;
    }
    void ExpectRecoveryConfig(int columns, int rows, const headlink::ConfigRecord& before) {
        const auto c = head->Config();
        EXPECT_EQ(c.VIEWDATARANGE_MAX, 2000);
        EXPECT_EQ(c.VIEWDATARANGE_MIN, 0);
        EXPECT_EQ(c.TYPE, 1);
        EXPECT_EQ(c.PERCENTAGE, 10);
        EXPECT_EQ(c.ALLOWEDTHRES_HIGH, 100);
        EXPECT_EQ(c.ALLOWEDTHRES_LOW, 100);
        EXPECT_EQ(c.GUIOVERD, 0);
        EXPECT_EQ(c.EXPANDBOARDNUM, 1);
        EXPECT_EQ(c.EXPANDBOARDADDRESS, (std::array<std::uint8_t, 8>{0x70, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(c.EXPANDBOARDCOL, columns);
        EXPECT_EQ(c.EXPANDBOARDROW, rows);
        // Kept as read.
        EXPECT_EQ(c.options, before.options);
        EXPECT_EQ(c.locks, before.locks);
        EXPECT_EQ(c.BAR, before.BAR);
        EXPECT_EQ(c.MASK, before.MASK);
        EXPECT_EQ(c.barFlags, before.barFlags);
    }
    std::string DeviceType() const {
        headlink::BlockInfo info{head->Block(headlink::BLOCK_INFO)};
        return info.DeviceType();
    }
};

TEST_F(RecoverFixture, ListsTheModesAndShowsTheHeadsCurrentOne) {
    Open();
    EXPECT_EQ(Title(), "设备已连接");
    ASSERT_EQ(Mode()->count(), 8);
    const char* items[] = {"一拖一", "一拖二", "一拖三", "一拖四", "一拖五", "一拖六", "一拖七", "一拖八"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Mode()->itemText(i), QString::fromUtf8(items[i]));
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Mode()->currentIndex(), 1);  // the factory head has two columns

    bus->Unplug(headId);
    ASSERT_TRUE(Pump([&] { return Title() == "Disconnected"; }));
    EXPECT_FALSE(Mode()->isEnabled());
    EXPECT_FALSE(SwitchButton()->isEnabled());
}

TEST_F(RecoverFixture, OneToEightWritesEightEntriesAndLeavesTheRest) {
    const auto table = FillTable();
    const auto before = head->Config();
    const auto tail = head->Block(headlink::BLOCK_CONFIG);
    Open();
    ASSERT_TRUE(Ready());

    EXPECT_EQ(Switch(7), (std::vector<std::string>{kOneToNNote, "切换成功!"}));
    const auto after = Table();
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(after[4 * k], 16 * k) << k;  // column k, row 0
        EXPECT_EQ(after[4 * k + 1], 40) << k;
        EXPECT_EQ(after[4 * k + 2], 0) << k;
        EXPECT_EQ(after[4 * k + 3], k) << k;
    }
    EXPECT_TRUE(std::equal(after.begin() + 32, after.end(), table.begin() + 32));
    ExpectRecoveryConfig(8, 1, before);
    const auto block = head->Block(headlink::BLOCK_CONFIG);
    EXPECT_TRUE(std::equal(block.begin() + 56, block.end(), tail.begin() + 56));
    EXPECT_EQ(DeviceType(), "ZentarioV2");
    EXPECT_EQ(head->RestartCount(), 0);
}

TEST_F(RecoverFixture, OneToNOverALargerGridKeepsTheOldEntriesFromN) {
    head = headsim::SimHead::MakeStation(3, 4);
    const auto table = Table();
    Open();
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Mode()->currentIndex(), 3);

    EXPECT_EQ(Switch(2), (std::vector<std::string>{kOneToNNote, "切换成功!"}));
    const auto after = Table();
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 4 * k, after.begin() + 4 * k + 4),
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(16 * k), 40, 0, static_cast<std::uint8_t>(k)}));
    EXPECT_TRUE(std::equal(after.begin() + 12, after.end(), table.begin() + 12));
    EXPECT_EQ(head->Config().EXPANDBOARDCOL, 3);
    EXPECT_EQ(head->Config().EXPANDBOARDROW, 1);
}

TEST_F(RecoverFixture, OneToOneClearsTheGridAndLeavesTheTable) {
    const auto table = FillTable();
    const auto before = head->Config();
    Open();
    ASSERT_TRUE(Ready());

    EXPECT_EQ(Switch(0), (std::vector<std::string>{kOneToOneNote, "切换成功!"}));
    EXPECT_EQ(Table(), table);
    ExpectRecoveryConfig(0, 0, before);
    EXPECT_EQ(DeviceType(), "ZentarioV2");

    // The next start-up shows a one-to-one head with no selection.
    bus->Unplug(headId);
    ASSERT_TRUE(Pump([&] { return Title() == "Disconnected"; }));
    bus->Plug(headId);
    ASSERT_TRUE(Pump([&] { return Title() == "设备已连接"; }));
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Mode()->currentIndex(), -1);
}

TEST_F(RecoverFixture, NoSelectionDoesNothing) {
    Open();
    ASSERT_TRUE(Ready());
    Mode()->setCurrentIndex(-1);
    head->ClearTrace();
    SwitchButton()->click();
    EXPECT_FALSE(Pump([&] { return !messages.Texts().empty() || !head->Trace().empty(); }, 200));
}

TEST_F(RecoverFixture, PausesBetweenAndInsideTheUnitRoundsAndCloseWaitsForTheSwitch) {
    Open(true, std::make_shared<headlink::ScaledClock>(1.0));
    ASSERT_TRUE(Ready());
    const auto since = [](const Sent& a, const Sent& b) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(b.first - a.last);
    };
    // The start-up beep lasts P = 200 ms before the probe.
    auto sent = SentCommands(*head);
    for (std::size_t i = 1; i < sent.size(); ++i)
        if (sent[i].code == headlink::CMD_PROBE_STATE) {
            EXPECT_GE(since(sent[i - 1], sent[i]), 200ms);
        }

    head->ClearTrace();
    Mode()->setCurrentIndex(1);
    SwitchButton()->click();
    window->reject();  // asked while the switch runs: the window waits for it
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(Pump([&] { return !window->isVisible(); }));
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{kOneToNNote, "切换成功!"}));

    sent = SentCommands(*head);
    std::vector<std::size_t> reads, writes;
    std::size_t configWrite = 0, typeRead = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].code == headlink::CMD_READ_MEM && sent[i].Address() == 0) reads.push_back(i);
        if (sent[i].code == headlink::CMD_WRITE_MEM && sent[i].Address() == 192) writes.push_back(i);
        if (sent[i].code == headlink::CMD_WRITE_BLOCK && sent[i].Block() == headlink::BLOCK_CONFIG) configWrite = i;
        if (sent[i].code == headlink::CMD_READ_BLOCK && sent[i].Block() == headlink::BLOCK_INFO) typeRead = i;
    }
    ASSERT_EQ(reads.size(), 2u);
    ASSERT_EQ(writes.size(), 2u);
    // 150 ms, then 20 ms inside the lock, before the first table read.
    EXPECT_GE(since(sent[configWrite], sent[reads[0]]), 170ms);
    for (int k = 0; k < 2; ++k) {
        // 20 ms between the table read and its write.
        EXPECT_EQ(sent[reads[k] + 4].code, headlink::CMD_WRITE_MEM);
        EXPECT_GE(since(sent[reads[k] + 3], sent[reads[k] + 4]), 20ms);
    }
    // 150 ms after one unit's round, 150 ms and 20 ms before the next.
    EXPECT_GE(since(sent[writes[0]], sent[reads[1]]), 320ms);
    EXPECT_GE(since(sent[writes[1]], sent[typeRead]), 150ms);
}

TEST_F(RecoverFixture, AHeadGoneBeforeTheConfirmationIsReportedAsItIs) {
    const struct {
        const char* when;
        int item;
        std::function<bool(const headlink::Report&)> breakAt;
        std::string message;
        int columns;     // EXPANDBOARDCOL afterwards (the 1 x 1 head starts with 1)
        int newEntries;  // unit table entries written; the others stay as they were
        bool once = false;
    } cases[] = {
        // One-to-one: the device type read-back fails, so the config record is not written.
        {"one-to-one read-back", 0, NthBlockRead(headlink::BLOCK_INFO, 2), "切换不成功!", 1, 0},
        // One-to-one: the config record write is lost: not a success.
        {"one-to-one config write", 0, NthCommand(headlink::CMD_WRITE_BLOCK, 2), "切换不成功!", 1, 0, true},
        // One-to-N: the layout is written, only the device type is not confirmed.
        {"one-to-three read-back", 2, NthBlockRead(headlink::BLOCK_INFO, 2),
         "切换不成功!\n一拖三的配置和测试单元表已写入测试头，但设备类型未能确认为“ZentarioV2”。", 3, 3},
        // One-to-N: one lost report in the second unit's table read stops the switch: nothing
        // is written from a mirror that read did not fill.
        {"one-to-three second unit", 2, NthCommand(headlink::CMD_READ_MEM, 5), "切换不成功!", 3, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        head = headsim::SimHead::MakeStation(1, 1);
        bus = std::make_shared<headsim::SimBus>();
        transport = std::make_shared<BreakingTransport>(bus);
        const auto table = Table();
        Open();
        ASSERT_TRUE(Ready());
        transport->BreakAt(c.breakAt, c.once);
        const auto shown = Switch(c.item);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1], c.message);
        EXPECT_EQ(head->Config().EXPANDBOARDCOL, c.columns);
        const auto after = Table();
        for (std::size_t k = 0; k < 64; ++k) {
            const auto entry = std::vector<std::uint8_t>(after.begin() + 4 * k, after.begin() + 4 * k + 4);
            const auto expected = static_cast<int>(k) < c.newEntries
                                      ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(16 * k), 40, 0, static_cast<std::uint8_t>(k)}
                                      : std::vector<std::uint8_t>(table.begin() + 4 * k, table.begin() + 4 * k + 4);
            EXPECT_EQ(entry, expected) << k;
        }
        window.reset();
    }
}

}  // namespace
}  // namespace servicetest
