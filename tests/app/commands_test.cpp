// The main window's commands against the simulated head.
#include <QCheckBox>
#include <QMenu>
#include <QTimer>
#include <QTemporaryDir>

#include "app/texts.h"
#include "display/color_bar.h"
#include "settings/config/config_texts.h"
#include "settings/dialogs/color_setting.h"
#include "settings/dialogs/dialog_support.h"
#include "window_fixture.h"

namespace apptest {
namespace {

using app::CVareredaduzudEvavDlgDlg;

// Every test starts with the window open and the engine already measuring; the fixture stops if it
// is not.
struct Commands : WindowFixture {
    void SetUp() override {
        Open();
        ASSERT_TRUE(Measuring());
    }
    // Gathers every report the host sent to the head, in order, from the simulator's trace.
    std::vector<headlink::Report> WritesToHead() {
        std::vector<headlink::Report> out;
        for (const auto& e : head->Trace())
            if (e.direction == headsim::TraceEntry::Direction::ToHead) out.push_back(e.bytes);
        return out;
    }
    // Sets a unit's firmware version straight in the station data under its lock, without asking
    // the head.
    void SetUnitFirmware(int n, std::uint16_t v) {
        window->State().Locked([&](engine::StationData& d) { d.unitFirmware[n] = v; });
    }
    void Select(int row, int col) {
        window->State().Locked([&](engine::StationData& d) {
            d.display.selectedRow = row;
            d.display.selectedCol = col;
        });
    }
    // Text of the most recent message, or empty when none has been shown.
    std::string LastMessage() {
        const auto shown = messages.Shown();
        return shown.empty() ? std::string() : shown.back().text;
    }
};

// With firmware 0x0107, both the gain and the current commands are refused. Each shows a version
// note naming Ver1.07 and Ver1.08, and the head's memory byte keeps its factory 7.
TEST_F(Commands, AnalogSettingsFollowTheUnitFirmware) {
    Select(0, 1);
    SetUnitFirmware(1, 0x0107);
    window->OnCommand(app::kCmdGainFirst + 2);
    window->OnCommand(app::kCmdCurrentFirst + 3);
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_NE(LastMessage().find("Ver1.07"), std::string::npos);
    EXPECT_NE(LastMessage().find("Ver1.08"), std::string::npos);
    EXPECT_EQ(messages.Shown()[0].caption, std::string("版本提示"));
    EXPECT_EQ(head->Memory(640 + 768 + 22, 1)[0], 7) << "nothing written";

    // At 0x0108 both settings are written to the head and no new message appears. Discharge still
    // needs a later version.
    SetUnitFirmware(1, 0x0108);
    window->OnCommand(app::kCmdGainFirst + 2);     // gain 3
    window->OnCommand(app::kCmdCurrentFirst + 5);  // current 5
    EXPECT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(head->Memory(640 + 768 + 22, 2), (std::vector<std::uint8_t>{3, 5}));
    window->OnCommand(app::kCmdDischargeFirst + 1);  // needs 1.10
    EXPECT_NE(LastMessage().find("Ver1.10"), std::string::npos);

    // Clearing the trace means only raw reads sent after the settings are searched.
    head->ClearTrace();
    ASSERT_TRUE(Pump([&] {
        for (const auto& r : WritesToHead())
            if (r[3] == headlink::CMD_READ_RAW && r[1] == 0xAA && r[8] == 0x03 && r[9] == 0x05) return true;
        return false;
    })) << "the next raw read of unit 1 carries gain 3 and current 5";
}

TEST_F(Commands, ContextMenuNamesTheUnitAndIsRefusedByItsLock) {
    // The point is three quarters of the way across the bar, so the menu's first entry names row
    // 0, column 1.
    QMenu* menu = window->PrepareContextMenu(QPoint(window->Bar().width() * 3 / 4, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), "0行1列设置");
    EXPECT_EQ(menu->actions().first()->data().toInt(), app::kCmdUnitSetting);
    // Exactly the current unit's value is checked in each analog submenu (factory: gain 7, rest 0).
    int checked = 0;
    for (QAction* sub : menu->actions())
        if (sub->menu())
            for (QAction* a : sub->menu()->actions()) checked += a->isChecked();
    // Four analog submenus, each with exactly one checked entry, give four in all.
    EXPECT_EQ(checked, 4);
    for (QAction* sub : menu->actions()) {
        if (sub->menu() && sub->text().contains("Gain")) {
            // In the Gain submenu the checked entry is the last one, the factory gain.
            EXPECT_TRUE(sub->menu()->actions().last()->isChecked());
        }
    }

    // Each lock bit, the action it must block, and the message that action must show.
    struct Lock {
        std::uint8_t bit;
        std::function<void()> run;
        const char* message;
    } locks[] = {
        {headlink::ConfigRecord::LOCK_CONTEXT_MENU, [&] { window->PrepareContextMenu(QPoint(5, 5)); },
         app::texts::kContextMenuLocked},
        {headlink::ConfigRecord::LOCK_PARAMETER_MENU, [&] { window->OnCommand(app::kCmdUnitSetting); },
         app::texts::kParameterMenuLocked},
        {headlink::ConfigRecord::LOCK_EXPAND_MENU, [&] { window->OnCommand(app::kCmdExpandSetting); },
         app::texts::kExpandMenuLocked},
    };
    // Each pass sets only that lock bit. It stops the engine so its cycles send nothing and clears
    // the trace; then the action must show the lock message and send no memory write.
    for (const Lock& l : locks) {
        auto c = window->Link().Config();
        c.locks = l.bit;
        window->Link().SetConfig(c);
        window->Engine().StopAndJoin();
        head->ClearTrace();
        l.run();
        EXPECT_EQ(LastMessage(), l.message);
        for (const auto& r : WritesToHead()) EXPECT_NE(r[3], headlink::CMD_WRITE_MEM) << l.message;
    }
}

TEST_F(Commands, ExcessIndicationClearsLatchesAndFlipsTheSwitch) {
    // The first pass turns excess indication on and the second turns it off. Each pass must also
    // clear unit (0,0)'s latches and set the head's GUIOVERD to match.
    for (bool on : {true, false}) {
        window->State().Locked([](engine::StationData& d) { d.Record(0, 0)->excessLatches.fill(1); });
        window->OnCommand(app::kCmdExcessIndication);
        const auto d = window->State().Snapshot();
        EXPECT_EQ(d.Record(0, 0)->excessLatches[0], 0);
        EXPECT_EQ(d.display.excessIndication, on ? 1 : 0);
        EXPECT_EQ(head->Config().GUIOVERD, on ? 1 : 0);
    }
}

TEST_F(Commands, BuzzerAndLedOptionsReachTheHeadAndTheNextCycle) {
    // The engine is stopped, so the option write is the first report in the trace.
    window->Engine().StopAndJoin();
    head->ClearTrace();
    window->OnCommand(app::kCmdBuzzerInvert);
    const auto sent = WritesToHead();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0][3], headlink::CMD_WRITE_OPTIONS);
    EXPECT_EQ(sent[0][4], 249);
    EXPECT_EQ(sent[0][5], 0);
    EXPECT_EQ(sent[0][6], 0x02);
    EXPECT_EQ(sent[0][7], 0x02);
    EXPECT_TRUE(head->Config().Option(headlink::ConfigRecord::BUZZERINVERT));

    window->OnCommand(app::kCmdLedEnable);  // factory: on -> off
    EXPECT_FALSE(head->Config().Option(headlink::ConfigRecord::LEDENABLE));
    // With no failures counted, the cycle passes. The inverted buzzer then sounds and, with LEDs
    // disabled, the lamp byte stays 0.
    window->State().failCount = 0;
    window->Engine().RunCycle();
    EXPECT_EQ(head->Io().bytes[8], 1) << "inverted buzzer sounds on pass";
    EXPECT_EQ(head->Io().bytes[7], 0) << "lamps off";
}

// With the head silent, each command shows the write-failed message. The link's config, the menu
// checks, the shown excess state and the Chinese menu bar all stay as they were.
TEST_F(Commands, ASettingTheHeadDidNotTakeChangesNothing) {
    window->Engine().StopAndJoin();
    using headlink::ConfigRecord;
    const ConfigRecord before = window->Link().Config();
    ASSERT_EQ(before.GUIOVERD, 0);
    ASSERT_FALSE(before.English());
    const std::uint8_t excessShown = window->State().Snapshot().display.excessIndication;

    head->SetSilent(true);
    for (int command : {app::kCmdExcessIndication, app::kCmdEnglish}) {
        SCOPED_TRACE(command);
        const std::size_t shown = messages.Shown().size();
        window->OnCommand(command);
        ASSERT_EQ(messages.Shown().size(), shown + 1);
        EXPECT_EQ(LastMessage(), app::texts::kWriteFailed);
        EXPECT_EQ(window->Link().Config().GUIOVERD, 0);
        EXPECT_FALSE(window->Link().Config().English());
    }
    window->UpdateMenuChecks();
    EXPECT_FALSE(window->Menus().actions.at(app::kCmdExcessIndication)->isChecked());
    EXPECT_FALSE(window->Menus().actions.at(app::kCmdEnglish)->isChecked());
    EXPECT_EQ(window->State().Snapshot().display.excessIndication, excessShown);
    EXPECT_EQ(window->MenuBarId(), app::kMenuBarChinese);

    // Once the head answers again, an unrelated option write carries none of it.
    head->SetSilent(false);
    window->OnCommand(app::kCmdBuzzerInvert);
    EXPECT_EQ(head->Config().GUIOVERD, 0);
    EXPECT_FALSE(head->Config().English());
    EXPECT_NE(head->Config().Option(ConfigRecord::BUZZERINVERT), before.Option(ConfigRecord::BUZZERINVERT));
}

// A timer plays the operator. It fires inside the modal colour dialog's event loop, switches the
// bar off, unplugs the head and accepts. The failed write must leave both the link's bar flags and
// the shown ENABLEBAR as they were.
TEST_F(Commands, ColoursTheHeadDidNotTakeStayOffTheBarAndTheMirror) {
    window->Engine().StopAndJoin();
    const auto before = window->Link().Config();
    const auto shownBefore = window->State().Snapshot().display;
    // The operator switches the pass colour off while the head is being pulled out.
    QTimer operatorTimer;
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<settings::dialogs::CColorSetting*>(QApplication::activeModalWidget())) {
            settings::dialogs::Control<QCheckBox>(*dialog, settings::dialogs::CColorSetting::IDC_ENABLE_BAR)->toggle();
            bus->Unplug(headId);
            dialog->accept();
        }
    });
    operatorTimer.start(20);
    window->OnCommand(app::kCmdColour);
    operatorTimer.stop();
    EXPECT_EQ(LastMessage(), app::texts::kWriteFailed);
    EXPECT_EQ(window->Link().Config().barFlags, before.barFlags);
    EXPECT_EQ(window->State().Snapshot().display.ENABLEBAR, shownBefore.ENABLEBAR);

    // With no head to read from, the dialog does not open at all.
    operatorTimer.start(20);
    // The head is already unplugged, so the read fails before any dialog opens and the timer finds
    // nothing to click.
    window->OnCommand(app::kCmdColour);
    operatorTimer.stop();
    EXPECT_EQ(LastMessage(), app::texts::kReadFailed);
}

// Switching to English must change the title, the menu bar, the head's config and the status pane.
// The trace must show one boot text sent to the LCD and at least four unit parameter record
// exchanges, so the units are loaded again.
TEST_F(Commands, LanguageSwitchReloadsAndSwapsTheMenuBar) {
    head->ClearTrace();
    window->OnCommand(app::kCmdEnglish);
    ASSERT_TRUE(Pump([&] { return Title() == "USB Connected"; }));
    EXPECT_EQ(window->MenuBarId(), app::kMenuBarEnglish);
    EXPECT_TRUE(head->Config().English());
    EXPECT_EQ(window->Status().Pane(0).text, "Connected");
    int lcd = 0, loads = 0;
    for (const auto& r : WritesToHead()) {
        lcd += r[1] == 0xAA && r[3] == headlink::CMD_LCD_TEXT && r[27] == 'B';  // " BOOTING..."
        loads += r[1] != 0xAA && r[3] == 26;  // a unit parameter record exchange
    }
    EXPECT_EQ(lcd, 1);
    EXPECT_GE(loads, 4);
}

TEST_F(Commands, OneKeySettingFinishesOnceAndRefusesASecondStart) {
    head->SetPollInterval(std::chrono::microseconds(500));
    // The second start comes while the first is still running and is refused. The first must still
    // finish within 5 s.
    window->OnCommand(app::kCmdOneKey);
    window->OnCommand(app::kCmdOneKey);
    EXPECT_EQ(LastMessage(), app::texts::kOneKeyRunning);
    ASSERT_TRUE(Pump([&] { return LastMessage() == app::texts::kOneKeyDone; }, 5000));
}

// A file chooser that returns the same path for every save and open, so no dialog ever opens.
class FixedFiles : public uikit::FileChooser {
public:
    explicit FixedFiles(QString path) : path_(std::move(path)) {}
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString&) override { return path_; }
    std::optional<QString> OpenFile(QWidget*, const QString&) override { return path_; }

private:
    QString path_;
};

// The window is built by hand so options.files can point at the fixed chooser. Save and load run
// while the window stays live, each ends with a message, and loading restarts the head once, after
// which it must be brought up and measured again.
TEST_F(WindowFixture, SaveAndLoadRunBesideTheWindowAndTellTheOutcome) {
    QTemporaryDir dir;
    FixedFiles files(dir.filePath("station.ini"));
    headId = bus->AddHead(head);
    options.files = &files;
    window = std::make_unique<app::CVareredaduzudEvavDlgDlg>(app::HeadConnection{bus, bus, bus}, messages, options);
    window->Engine().SetStartupPause(std::chrono::milliseconds(0));
    window->show();
    window->OnInitDialog();
    ASSERT_TRUE(Measuring());

    window->OnCommand(app::kCmdSave);
    // Waits until the save is no longer busy and its message has been shown.
    ASSERT_TRUE(Pump([&] { return !window->ConfigBusy() && !messages.Shown().empty(); }));
    EXPECT_EQ(messages.Shown().back().text, settings::texts::kSaved);
    EXPECT_TRUE(QFile::exists(dir.filePath("station.ini")));

    window->OnCommand(app::kCmdLoad);
    ASSERT_TRUE(Pump([&] { return !window->ConfigBusy() && messages.Shown().size() == 2; }, 5000));
    EXPECT_EQ(messages.Shown().back().text, settings::texts::kLoaded);
    ASSERT_TRUE(Pump([&] { return head->RestartCount() == 1; }));
    ASSERT_TRUE(Measuring()) << "the restarted head is brought up again";
}

}  // namespace
}  // namespace apptest
