// The colour dialog edits the config record mirror: all of it on OK, none of it on Cancel.
#include "settings/dialogs/color_setting.h"

#include <QCheckBox>
#include <QPushButton>

#include "dialog_fixture.h"
#include "settings/dialogs/dialog_support.h"

namespace {

using namespace dialogtest;
using headlink::ConfigRecord;
using headlink::MakeColour;
using settings::dialogs::CColorSetting;
using settings::dialogs::Control;
using Id = CColorSetting::Id;

// Answers the standard chooser with a fixed colour, or as if cancelled.
struct FakeChooser : settings::dialogs::ColourChooser {
    std::optional<headlink::ColourValue> Choose(headlink::ColourValue initial, QWidget*) override {
        asked.push_back(initial);
        return answer;
    }
    std::optional<headlink::ColourValue> answer;
    std::vector<headlink::ColourValue> asked;
};

struct ColourDialog : ::testing::Test, HeadRig {
    ColourDialog() : HeadRig(headsim::SimHead::MakeFactory()) {
        ConfigRecord config = link.Config();
        config.barFlags = ConfigRecord::ENABLEMASK | 0x80;  // bit 7 belongs to nobody here
        link.SetConfig(config);
        before = link.Config().Encode();
    }
    std::array<std::uint8_t, ConfigRecord::kSize> before;
    FakeChooser chooser;
};

TEST_F(ColourDialog, StartsFromTheMirrorAndCancelLeavesItUntouched) {
    CColorSetting dlg(link, chooser);
    EXPECT_EQ(dlg.windowTitle(), "颜色设置");
    EXPECT_EQ(dlg.Button(Id::IDC_PASS).Colour(), MakeColour(150, 150, 255));
    EXPECT_EQ(dlg.Button(Id::IDC_LOW).Colour(), MakeColour(200, 200, 100));
    EXPECT_EQ(dlg.Button(Id::IDC_MASK).Colour(), MakeColour(100, 100, 100));
    EXPECT_FALSE(Control<QCheckBox>(dlg, Id::IDC_ENABLE_BAR)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dlg, Id::IDC_ENABLE_OVER)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(dlg, Id::IDC_ENABLE_MASK)->isChecked());

    dlg.Button(Id::IDC_PASS).PickPaletteColour(6);
    chooser.answer = MakeColour(1, 2, 3);
    dlg.Button(Id::IDC_OVER).ChooseOther();
    Control<QCheckBox>(dlg, Id::IDC_ENABLE_BAR)->click();
    Control<QPushButton>(dlg, Id::IDCANCEL_BUTTON)->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(link.Config().Encode(), before);
    EXPECT_TRUE(Sent().empty());  // the dialog itself never talks to the head
}

TEST_F(ColourDialog, OkWritesAllFiveColoursAndTheThreeFlags) {
    CColorSetting dlg(link, chooser);
    dlg.Button(Id::IDC_HIGH).PickPaletteColour(6);      // red from the palette
    chooser.answer = MakeColour(1, 2, 3);
    dlg.Button(Id::IDC_OVER).ChooseOther();             // "其它": the standard chooser
    chooser.answer.reset();
    dlg.Button(Id::IDC_LOW).ChooseOther();              // cancelled there: unchanged
    EXPECT_EQ(chooser.asked, (std::vector<headlink::ColourValue>{MakeColour(100, 255, 100), MakeColour(200, 200, 100)}));
    Control<QCheckBox>(dlg, Id::IDC_ENABLE_OVER)->click();
    Control<QPushButton>(dlg, Id::IDOK_BUTTON)->click();

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const ConfigRecord config = link.Config();
    EXPECT_EQ(config.BAR, MakeColour(150, 150, 255));
    EXPECT_EQ(config.HIGH, MakeColour(255, 0, 0));
    EXPECT_EQ(config.OVER, MakeColour(1, 2, 3));
    EXPECT_EQ(config.LOW, MakeColour(200, 200, 100));
    EXPECT_EQ(config.MASK, MakeColour(100, 100, 100));
    EXPECT_EQ(config.barFlags, ConfigRecord::ENABLEOVER | ConfigRecord::ENABLEMASK | 0x80);

    // OK with nothing touched still writes every colour and flag the dialog shows.
    CColorSetting again(link, chooser);
    const auto shown = link.Config().Encode();
    ConfigRecord cleared = link.Config();
    cleared.BAR = cleared.OVER = cleared.HIGH = cleared.LOW = cleared.MASK = 0;
    cleared.barFlags = 0x80;
    link.SetConfig(cleared);
    again.accept();
    EXPECT_EQ(link.Config().Encode(), shown);
}

}  // namespace
