// The window under reply faults: a command's read that fails writes nothing back and says so,
// and a head that stops answering at start-up is shown as disconnected until it comes back.
#include "app/menus.h"
#include "app/texts.h"
#include "window_fixture.h"

namespace apptest {
namespace {

using headsim::FaultKind;

class AnalogReadFault : public WindowFixture, public ::testing::WithParamInterface<FaultKind> {};

TEST_P(AnalogReadFault, WritesNothingBackAndSaysSo) {
    Open();
    ASSERT_TRUE(Measuring());
    window->State().Locked([](engine::StationData& d) {
        d.display.selectedRow = 0;
        d.display.selectedCol = 1;
        d.unitFirmware[1] = 0x0110;
    });
    const std::uint16_t record = headlink::UnitAreaAddress(1, headlink::kUnitParameterOffset);
    const auto before = head->Memory(record, 26);
    // The gain command reads unit 1's parameter record first; that read goes wrong (a late
    // reply comes after the reader gave up, before the link's quiet wait after it ends).
    head->SetLateDelay(std::chrono::milliseconds(250));
    head->AddReplyFault({GetParam(), headlink::CMD_READ_MEM});
    window->OnCommand(app::kCmdGainFirst + 2);
    EXPECT_EQ(head->Memory(record, 26), before) << "no record written back from a failed read";
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_EQ(messages.Texts().back(), app::texts::kWriteFailed);
    // The next try goes through.
    window->OnCommand(app::kCmdGainFirst + 2);
    EXPECT_EQ(head->Memory(record + 22, 1)[0], 3);
}

INSTANTIATE_TEST_SUITE_P(Faults, AnalogReadFault,
                         ::testing::Values(FaultKind::Lost, FaultKind::Late, FaultKind::Duplicated,
                                           FaultKind::Garbled, FaultKind::WrongCommand),
                         [](const auto& p) {
                             std::string name = headsim::FaultName(p.param);
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(WindowFixture, AHeadThatNeverAnswersIsShownDisconnectedUntilItComesBack) {
    head->SetSilent(true);
    Open();
    ASSERT_TRUE(Pump([&] { return Title() == QString::fromUtf8(app::texts::kTitleRemoved); }, 10000));
    EXPECT_EQ(window->Status().Pane(0).text, "未连接");
    for (int m = 0; m < 4; ++m) EXPECT_FALSE(MenuEnabled(m));
    EXPECT_FALSE(window->Engine().Measuring());
    EXPECT_TRUE(messages.Texts().empty()) << "a silent head is no firmware or board verdict";

    head->SetSilent(false);
    bus->Unplug(headId);
    bus->Plug(headId);
    EXPECT_TRUE(Measuring());
}

}  // namespace
}  // namespace apptest
