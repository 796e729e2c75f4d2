/*
 * Builds the menu bar and the bar graph's context menu from tables of items, each naming a command
 * and its English and Chinese labels. Every action carries its command in its data and is stored
 * in the caller's map under that command, and the window later finds the action there to connect,
 * enable or check it. Separators are not stored. The bar fills menus[0] to menus[3] as File, Edit,
 * Expand board and Help, and sets the starting checks and disabled items.
 */
#include "app/menus.h"

#include "stats/stats_texts.h"

namespace app {
namespace {

struct Item {
    // Command 0 adds a separator, and nothing is stored in the map for it.
    int command;  // 0: separator
    const char* en;
    const char* zh;
    bool checkable = false;
};

QAction* AddItem(QMenu* menu, const Item& item, bool english, std::map<int, QAction*>& actions) {
    if (item.command == 0) return menu->addSeparator();
    QAction* a = menu->addAction(QString::fromUtf8(english ? item.en : item.zh));
    a->setData(item.command);
    a->setCheckable(item.checkable);
    // A command added twice keeps only its last action in the map.
    actions[item.command] = a;
    return a;
}

void AddItems(QMenu* menu, std::initializer_list<Item> items, bool english,
              std::map<int, QAction*>& actions) {
    for (const Item& item : items) AddItem(menu, item, english, actions);
}

QMenu* AddMenu(QMenu* parent, const char* en, const char* zh, bool english) {
    return parent->addMenu(QString::fromUtf8(english ? en : zh));
}

}  // namespace

MenuBar BuildMenuBar(int menuId, QWidget* parent) {
    // Any ID other than kMenuBarEnglish gives the Chinese labels.
    const bool english = menuId == kMenuBarEnglish;
    MenuBar m;
    m.bar = new QMenuBar(parent);
    auto top = [&](const char* en, const char* zh) {
        return m.bar->addMenu(QString::fromUtf8(english ? en : zh));
    };

    m.menus[0] = top("&File", "文件(&F)");
    AddItems(m.menus[0],
             {{kCmdSave, "&Save", "保存(&S)"},
              {kCmdLoad, "&Load", "载入(&L)"},
              {0, "", ""},
              {kCmdSaveOld, "&Save as old format", "保存为旧格式(&O)"},
              {kCmdLoadOld, "&Load form old version", "从旧格式载入(&F)"}},
             english, m.actions);
    // Old-format save and load start disabled in both languages.
    m.actions[kCmdSaveOld]->setEnabled(false);
    m.actions[kCmdLoadOld]->setEnabled(false);

    m.menus[1] = top("&Edit", "编辑(&E)");
    AddItems(m.menus[1],
             {{kCmdSetting, "&Setting", "设置(&S)"},
              {kCmdColour, "&Color", "颜色(&C)"},
              {0, "", ""},
              {kCmdExcessIndication, "&Enable excess indication", "使能超量指示(&E)", true},
              {kCmdClearExcess, "&Clear excess indication", "清除超量指示(&C)"},
              {0, "", ""}},
             english, m.actions);
    // Excess indication, together with the buzzer and LED items below, starts checked.
    m.actions[kCmdExcessIndication]->setChecked(true);
    QMenu* buzzer = AddMenu(m.menus[1], "&Buzzer", "蜂鸣器(&B)", english);
    AddItems(buzzer, {{kCmdBuzzerEnable, "&Enable", "使能(&E)", true}, {kCmdBuzzerInvert, "&Invert", "反转(&I)", true}},
             english, m.actions);
    QMenu* led = AddMenu(m.menus[1], "&Indicator LED", "指示灯(&I)", english);
    AddItems(led, {{kCmdLedEnable, "&Enable", "使能(&E)", true}, {kCmdLedInvert, "Invert", "反转(&I)", true}},
             english, m.actions);
    for (int c : {kCmdBuzzerEnable, kCmdBuzzerInvert, kCmdLedEnable, kCmdLedInvert})
        m.actions[c]->setChecked(true);
    AddItems(m.menus[1], {{0, "", ""}, {kCmdCamera, "C&amera", "摄像头(&a)"}}, english, m.actions);
    AddItems(m.menus[1],
             {{kCmdStatistics, stats::texts::kMenuStatistics.en, stats::texts::kMenuStatistics.zh},
              {kCmdFailurePareto, stats::texts::kMenuPareto.en, stats::texts::kMenuPareto.zh}},
             english, m.actions);

    m.menus[2] = top("E&xpand board", "扩展板(&X)");
    AddItems(m.menus[2], {{kCmdExpandSetting, "&Setting", "设置(&S)"}}, english, m.actions);

    m.menus[3] = top("&Help", "帮助(&H)");
    QMenu* language = AddMenu(m.menus[3], "中文 &Language", "语言(&L)", english);
    AddItems(language,
             {{kCmdChinese, "&Chinese", "中文 &Chinese", true},
              {kCmdEnglish, "英语 &English", "英语 &English", true}},
             english, m.actions);
    AddItems(m.menus[3],
             {{0, "", ""},
              {kCmdCheckUpdates, "&Check updates", "检查更新(&C)"},
              {kCmdAbout, "&About", "关于(&A)"},
              {kCmdCertificate, "&Copyright", "软件著作权证书(&O)"}},
             english, m.actions);
    // Check updates is disabled only in the English bar.
    if (english) m.actions[kCmdCheckUpdates]->setEnabled(false);
    return m;
}

QMenu* BuildContextMenu(QWidget* parent, std::map<int, QAction*>& actions) {
    auto* menu = new QMenu(parent);
    // Context-menu items always take the English column, whose labels already carry both
    // languages.
    AddItem(menu, {kCmdUnitSetting, "设置 &Setting", "设置 &Setting"}, true, actions);
    struct Sub {
        const char* title;
        int first, from, to;
    };
    // Each submenu's values map to consecutive commands as first + v - from. Gain runs from 1 to
    // 7, so value 3 is kCmdGainFirst + 2. Current and discharge run from 0 to 7, which is eight
    // IDs each, and delay runs from 0 to 3, which is four IDs.
    for (const Sub& s : {Sub{"增益 &Gain", kCmdGainFirst, 1, 7}, Sub{"电流 &Current", kCmdCurrentFirst, 0, 7},
                         Sub{"放电 &Discharge Time", kCmdDischargeFirst, 0, 7},
                         Sub{"延迟 D&elay Time", kCmdDelayFirst, 0, 3}}) {
        QMenu* sub = menu->addMenu(QString::fromUtf8(s.title));
        for (int v = s.from; v <= s.to; ++v) {
            QAction* a = sub->addAction(QString::number(v));
            a->setData(s.first + v - s.from);
            a->setCheckable(true);
            actions[s.first + v - s.from] = a;
        }
    }
    AddItem(menu, {kCmdOneKey, "一键设定 One Key Setting(&F)", "一键设定 One Key Setting(&F)"}, true, actions);
    AddItem(menu, {kCmdUnitStatistics, stats::texts::kMenuUnitStatistics.en, stats::texts::kMenuUnitStatistics.zh},
            true, actions);
    return menu;
}

}  // namespace app
