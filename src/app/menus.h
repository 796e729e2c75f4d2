#pragma once
// The main window's menu bars (129 English, 131 Chinese) and the per-unit context menu (130).
#include <QMenu>
#include <QMenuBar>
#include <map>

namespace app {

enum Command : int {
    kCmdSave = 32798,
    kCmdLoad = 32800,
    kCmdSaveOld = 57603,
    kCmdLoadOld = 32790,
    kCmdSetting = 32773,
    kCmdColour = 32811,
    kCmdExcessIndication = 32778,
    kCmdClearExcess = 32782,
    kCmdBuzzerEnable = 32784,
    kCmdBuzzerInvert = 32785,
    kCmdLedEnable = 32795,
    kCmdLedInvert = 32796,
    kCmdCamera = 32802,
    kCmdExpandSetting = 32787,
    kCmdChinese = 32807,
    kCmdEnglish = 32808,
    kCmdCheckUpdates = 32845,
    kCmdAbout = 32774,
    kCmdCertificate = 32809,
    // Context menu.
    kCmdUnitSetting = 32789,
    kCmdGainFirst = 32815,       // gain 1..7: 32815..32821
    kCmdCurrentFirst = 32823,    // current 0..7: 32823..32830
    kCmdDischargeFirst = 32832,  // discharge time 0..7: 32832..32839
    kCmdDelayFirst = 32841,      // delay time 0..3: 32841..32844
    kCmdOneKey = 32813,
    // Channel statistics (menu bar: the unit under the mouse; context menu: the clicked unit).
    kCmdStatistics = 33020,
    kCmdUnitStatistics = 33021,
    kCmdFailurePareto = 33022,
};

inline constexpr int kMenuBarEnglish = 129;
inline constexpr int kMenuContext = 130;
inline constexpr int kMenuBarChinese = 131;

// A built menu bar: its four top-level menus by position and every command's action.
struct MenuBar {
    QMenuBar* bar = nullptr;
    QMenu* menus[4] = {};
    std::map<int, QAction*> actions;
};

// Builds menu resource 129 or 131. Every action carries its command id as data.
MenuBar BuildMenuBar(int menuId, QWidget* parent);

// Builds the context menu 130; its first item is the per-unit settings item.
QMenu* BuildContextMenu(QWidget* parent, std::map<int, QAction*>& actions);

}  // namespace app
