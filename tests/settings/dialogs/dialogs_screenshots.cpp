// Shows every dialog in both languages on a simulated head and saves pictures of them to
// /tmp (dialog names below), for looking at the layout under a real display server.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include "dialog_fixture.h"
#include "settings/dialogs/color_setting.h"
#include "settings/dialogs/dialog_support.h"
#include "settings/dialogs/edit_list_ctrl.h"
#include "settings/dialogs/expand_dlg.h"
#include "settings/dialogs/setting_dlg.h"

namespace {

using namespace settings::dialogs;

// Runs the event loop for `ms` milliseconds in slices of up to 10 ms, so layout, painting and
// deferred events finish before a grab.
void Settle(int ms = 300) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Save(QWidget& w, const QString& name) {
    Settle();
    // The result of save is ignored, so a failed write goes unnoticed.
    w.grab().save("/tmp/" + name + ".png");
}

// Always returns no colour, so no picker window opens while the colour dialog is shown.
struct Chooser : ColourChooser {
    std::optional<headlink::ColourValue> Choose(headlink::ColourValue, QWidget*) override { return std::nullopt; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Chinese first, then English. Each round uses a fresh rig, and the ENGLISH option is written
    // to the head and read back before any dialog is built.
    for (const bool english : {false, true}) {
        const QString lang = english ? "en" : "zh";
        dialogtest::HeadRig rig(headsim::SimHead::MakeStation(2, 2, 16));
        auto config = rig.link.Config();
        config.options = english ? headlink::ConfigRecord::ENGLISH : 0;
        rig.head->SetConfig(config);
        rig.link.ReadConfigRecord();
        rig.station.Locked([](engine::StationData& d) {
            d.SetGrid(2, 2);
            d.unitFirmware[1] = 0x0108;
            // Gives unit column 1 a firmware value and 16 rising readings, from 1250 up to 1250 +
            // 9 × 15 = 1385, so the setting dialog has values to show.
            for (int c = 0; c < 16; ++c) d.records[1][0].readings[c] = static_cast<std::uint16_t>(1250 + 9 * c);
        });

        CSettingDlg setting(rig.link, rig.station, rig.messages, "ZENTARIOV2.1", 1, 0);
        setting.show();
        setting.OnRead();
        setting.OnRead();
        setting.ComputeBaseline();
        Save(setting, "setting_dlg_" + lang);

        CExpandDlg expand(rig.link, rig.messages);
        expand.show();
        Settle();
        CEditListCtrl& list = expand.MappingList();
        // The cell at row 1, column 2. The cursor is moved onto it, then the first click
        // highlights the cell and the second opens its in-place editor.
        const QPoint cell = list.visualRect(list.model()->index(1, 2)).center();
        QCursor::setPos(list.viewport()->mapToGlobal(cell));
        dialogtest::Click(list.viewport(), cell);
        Save(expand, "expand_dlg_" + lang);
        dialogtest::Click(list.viewport(), cell);
        Save(expand, "expand_dlg_editing_" + lang);

        Chooser chooser;
        CColorSetting colours(rig.link, chooser);
        colours.show();
        Save(colours, "color_setting_" + lang);
        // The palette menu is captured only in the Chinese round.
        if (!english) {
            QMenu* palette = colours.Button(CColorSetting::IDC_PASS).menu();
            palette->popup(colours.mapToGlobal(QPoint(20, 20)));
            Save(*palette, "color_palette");
            palette->hide();
        }
    }
    return 0;
}
