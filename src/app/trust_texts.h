/*
 * Holds the texts for golden-panel checks, fixture contact counters and their two dialogs as
 * pairs, English first and Chinese second. Each one is called with the English flag to pick a
 * language. Placeholders %1, %2 and so on are filled with QString::arg, so each translation may
 * place them in its own order.
 */
#pragma once
// The texts of golden-panel checks and fixture contact counters, in both languages. The golden
// results ("GOLDEN OK", "GOLDEN FAIL CH7 +12 %") are verdict words, the same in both, as PASS
// and FAIL are.
#include "app/record_texts.h"

namespace app::trust_texts {

using record_texts::Text;

inline constexpr Text kGoldenDue{"golden check due", "需要金样检查"};
// %1 is the number of cycles taken so far and %2 the number wanted, both read from the check's
// sampler.
inline constexpr Text kGoldenRunning{"golden check %1/%2", "金样检查 %1/%2"};
// %1 is the position's contact count and %2 the shown limit. Both are already grouped number
// texts.
inline constexpr Text kContacts{"contacts %1 / %2", "触点 %1 / %2"};
// The newline adds a second line to the cell, because the cell words join their lines with
// newlines.
inline constexpr Text kContactsStopped{"contacts %1 / %2\nSTOP: reset the counter", "触点 %1 / %2\n停止：请清零计数"};

// The & marks the menu accelerator key in each language.
inline constexpr Text kMenuGolden{"&Golden panels...", "金样面板(&G)..."};
inline constexpr Text kMenuFixture{"&Fixture maintenance...", "治具维护(&F)..."};

inline constexpr Text kGoldenTitle{"Golden panels", "金样面板"};
// These are the column headers of the golden-panel list, in column order.
inline constexpr Text kGoldenColumns[] = {{"Serial", "序列号"}, {"Device type", "设备类型"}, {"Registered", "登记时间"},
                                          {"Cycles", "周期数"},  {"Channels", "通道数"},     {"State", "状态"}};
inline constexpr Text kInUse{"in use", "使用中"};
inline constexpr Text kRetired{"retired %1", "已停用 %1"};
inline constexpr Text kSerialLabel{"Serial:", "序列号："};
inline constexpr Text kPositionLabel{"Position:", "位置："};
inline constexpr Text kRegister{"&Register", "登记(&R)"};
inline constexpr Text kRetire{"Re&tire", "停用(&T)"};
inline constexpr Text kShowRetired{"Show retired", "显示已停用"};
inline constexpr Text kClose{"Close", "关闭"};
// The Chinese text puts the position (%3) first. Numbered arguments still fill the right places.
inline constexpr Text kRegistering{"Taking the reference: cycle %1 of %2 at %3...",
                                   "正在采集参考值：%3 第 %1/%2 个周期..."};
// %1 is the serial, %2 the device type, %3 the cycle count and %4 the position. The Chinese order
// differs from the English one.
inline constexpr Text kRegistered{"%1 registered as golden panel for %2 (%3 cycles at %4).",
                                  "%1 已登记为 %2 的金样（%4，%3 个周期）。"};
inline constexpr Text kNeedSerial{"Enter or scan the golden panel's serial.", "请输入或扫描金样的序列号。"};
// %1 is a position name such as "R0C2".
inline constexpr Text kNoReadings{"%1 has no fresh readings: put the golden panel in and wait for the station to read it.",
                                  "%1 没有新读数：请放入金样并等待工位读取。"};
// %1 is the serial and %2 the device type, in the order StartRegistration passes them.
inline constexpr Text kAlreadyGolden{"%1 is already a golden panel for %2; retire it first.",
                                     "%1 已是 %2 的金样；请先停用。"};
inline constexpr Text kBusyRegistering{"A reference is being taken; wait until it is done.", "正在采集参考值，请稍候。"};
inline constexpr Text kRetireAsk{"Retire golden panel %1 (%2)?", "停用金样 %1（%2）？"};
inline constexpr Text kControlCharacter{"The serial holds a control character.", "序列号含有控制字符。"};

inline constexpr Text kFixtureTitle{"Fixture maintenance", "治具维护"};
inline constexpr Text kFixtureInfo{"Fixture: %1    warn at %2, stop at %3 contact cycles",
                                   "治具：%1    %2 次接触时警告，%3 次时停止"};
// The text of an empty fixture, which also refuses a counter reset.
inline constexpr Text kNoFixture{"none (set fixture/id or scan the fixture)", "无（请设置 fixture/id 或扫描治具）"};
inline constexpr Text kOff{"off", "关"};
// Row comes before Col here, as in the cell position names.
inline constexpr Text kFixtureColumns[] = {{"Row", "行"}, {"Col", "列"}, {"Contacts", "接触次数"}, {"Since", "起始"},
                                           {"State", "状态"}};
inline constexpr Text kLevelNormal{"ok", "正常"};
inline constexpr Text kLevelWarn{"WARN", "警告"};
inline constexpr Text kLevelStop{"STOP", "停止"};
inline constexpr Text kReasonLabel{"Reason:", "原因："};
inline constexpr Text kResetPosition{"Reset &position", "清零所选位置(&P)"};
inline constexpr Text kResetAll{"Reset &all positions", "清零全部位置(&A)"};
inline constexpr Text kNeedReason{"Give the reason for the reset (new pins, fixture serviced, ...).",
                                  "请填写清零原因（更换探针、治具保养等）。"};
inline constexpr Text kNeedPosition{"Choose a position in the list.", "请在列表中选择一个位置。"};
inline constexpr Text kResetDone{"Counter reset: %1 (%2 contact cycles before).", "计数已清零：%1（清零前 %2 次）。"};
inline constexpr Text kAllPositions{"all positions", "全部位置"};

}  // namespace app::trust_texts
