#pragma once
#include <string>
// Every user-visible text of the main window and the start-up, in both languages.
namespace app::texts {

inline constexpr char kProgramName[] = "VareredaduzudEvavDlg";
inline constexpr char kInstanceMutex[] = "{A3F31077923E447CB7E532595EF67D21}";

// Start-up.
inline constexpr char kAlreadyRunning[] = "已经运行了一个程序，禁止同时开启两个相同的程序!";
inline constexpr char kUnknownArgument[] = "错误：未知参数命令！";

// Window titles.
inline constexpr char kTitleNoHead[] = "USB Disconnected";
inline constexpr char kTitleConnectedZh[] = "设备已连接";
inline constexpr char kTitleConnectedEn[] = "USB Connected";
inline constexpr char kTitleRemoved[] = "Disconnected";

// Status bar, disconnected state.
inline constexpr char kNotConnectedZh[] = "未连接";
inline constexpr char kNotConnectedEn[] = "Disconnected";

inline constexpr char kRegisterFailed[] = "RegisterDeviceNotification   failed";
inline constexpr char kAboutSystemItem[] = "关于 VareredaduzudEvavDlg(&A)...";
inline constexpr char kNoPermission[] =
    "测试头已连接，但当前用户没有打开它的权限。请安装设备规则（sudo scripts/install-udev-rules），"
    "然后重新插拔测试头。\nThe test head is plugged in, but this user may not open it. Install the "
    "device rules (sudo scripts/install-udev-rules) and plug the head in again.";

// Main-window commands.
inline constexpr char kContextMenuLocked[] = "右键菜单被禁止！";
inline constexpr char kParameterMenuLocked[] = "右键参数菜单被禁止！";
inline constexpr char kExpandMenuLocked[] = "扩展板菜单被禁止！";
inline constexpr char kUnitSettingEn[] = "Row %1 Col %2 Setting";
inline constexpr char kUnitSettingZh[] = "%1行%2列设置";
inline constexpr char kVersionCaption[] = "版本提示";
inline constexpr char kFirmwareTooOld108[] =
    "测试头固件版本太低，不支持本命令，当前固件版本为Ver%X.%02X，需要支持本命令固件版本为Ver1.08，请联系供应商升级测试头固件！";
inline constexpr char kFirmwareTooOld110[] =
    "测试头固件版本太低，不支持本命令，当前固件版本为Ver%X.%02X，需要支持本命令固件版本为Ver1.10，请联系供应商升级测试头固件！";
inline constexpr char kOneKeyDone[] = "一键设置完成!";
// %1: the number of units with fresh readings.
inline constexpr char kOneKeyAskZh[] = "用实时读数重新设置 %1 个单元的基准和上下限？";
inline constexpr char kOneKeyAskEn[] = "Re-baseline %1 units from the live readings?";
inline constexpr char kOneKeyNoReadingsZh[] = "没有单元有新的读数，基准保持不变。";
inline constexpr char kOneKeyNoReadingsEn[] = "No unit has fresh readings; every baseline stays as it is.";
// Units that fail now, named with their reasons, before the question: the unit and its reason
// ("R0C1 CH7 HIGH 2600>1703"); for several, %1 their count and %2 one line per unit.
inline constexpr char kOneKeyFailingOneEn[] = "1 unit fails now: %1";
inline constexpr char kOneKeyFailingManyEn[] = "%1 units fail now:\n%2";
inline constexpr char kOneKeyFailingOneZh[] = "1 个单元现在不合格：%1";
inline constexpr char kOneKeyFailingManyZh[] = "%1 个单元现在不合格：\n%2";
// %1: passing units with fresh readings, %2: every unit with fresh readings.
inline constexpr char kOneKeyWhichEn[] =
    "Re-baseline from the live readings: only the %1 passing units, or all %2 units (the failing "
    "readings become their baseline and the units will pass)?";
inline constexpr char kOneKeyWhichZh[] =
    "用实时读数重新设置基准：只设置 %1 个合格的单元，还是全部 %2 个单元（不合格的读数将成为基准，这些单元随后会判为合格）？";
inline constexpr char kOneKeyOnlyPassingEn[] = "Only the passing units";
inline constexpr char kOneKeyOnlyPassingZh[] = "仅合格的单元";
inline constexpr char kOneKeyAllUnitsEn[] = "All units";
inline constexpr char kOneKeyAllUnitsZh[] = "全部单元";
inline constexpr char kCancelEn[] = "Cancel";
inline constexpr char kCancelZh[] = "取消";
inline constexpr char kOneKeyNoPassingEn[] = "No passing unit has fresh readings; every baseline stays as it is.";
inline constexpr char kOneKeyNoPassingZh[] = "没有合格且有新读数的单元，基准保持不变。";
inline constexpr char kOneKeyRunning[] = "一键设置正在进行中，请等待完成后再试。";
inline constexpr char kOneKeyFailed[] = "一键设置失败：写入测试头时出错，请检查连接后重新设置。";
inline constexpr char kReadFailed[] = "读取测试头失败，没有作任何更改，请检查连接后重试。";
inline constexpr char kWriteFailed[] = "写入测试头失败，设置没有保存到测试头，请检查连接后重试。";
inline constexpr char kConfigBusy[] = "正在保存或载入配置文件，请等待完成后再试。";

// The scans' marks on the bar graph: the next scan's cell, the cue on parts just recorded.
inline constexpr char kNextScanEn[] = "next scan";
inline constexpr char kNextScanZh[] = "下一次扫描";
inline constexpr char kRecordedEn[] = "recorded";
inline constexpr char kRecordedZh[] = "已记录";
// A head is present, but from another maker than the station is set up for.
inline std::string OtherMakerText(bool english, const std::string& found, const std::string& expected) {
    return english ? "a head from '" + found + "' was found; this station expects '" + expected + "'"
                   : "找到厂商为“" + found + "”的测试头；本工位需要“" + expected + "”";
}

// LCD lines when the window closes.
inline constexpr char kLcdClosed[] = "     CLOSED     ";

}  // namespace app::texts
