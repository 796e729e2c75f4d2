/*
 * Gathers the service windows' user-visible texts as UTF-8 char arrays, which the windows turn
 * into QString with QString::fromUtf8. Being inline constexpr, each array has a single definition
 * however many files include the header.
 */
#pragma once
// Every user-visible text of the service windows.
namespace service::texts {

// Window titles.
inline constexpr char kLogoResourceTitle[] = "设定LOGO关键字";
inline constexpr char kRecoverResourceTitle[] = "快速恢复工具";
// Set at start when ConnectHead reports no head; the two connected titles are chosen by the config
// record's English flag.
inline constexpr char kTitleNoHead[] = "USB Disconnected";
inline constexpr char kTitleConnectedEn[] = "USB Connected";
inline constexpr char kTitleConnectedZh[] = "设备已连接";
// Removed titles are per tool: each tool passes its own to ToolWindow, which shows it after a head
// removal.
inline constexpr char kLogoTitleRemoved[] = "设备未连接";
inline constexpr char kRecoverTitleRemoved[] = "Disconnected";

// Shown as a warning when the device watcher cannot be started or there is no watcher.
inline constexpr char kRegisterFailed[] = "RegisterDeviceNotification   failed";
// Texts of the hidden buttons named "1" and "2", through which Enter and Escape close a tool
// window.
inline constexpr char kOk[] = "确定";
inline constexpr char kCancel[] = "取消";

// Logo keyword tool.
inline constexpr char kLogoLabel[] = "LOGO 关键字";
inline constexpr char kLogoSetButton[] = "设定LOGO";
inline constexpr char kLogoSetDone[] = "设置成功";
inline constexpr char kLogoSetFailed[] = "设置失败";

// Quick recovery tool.
inline constexpr const char* kRecoverModes[8] = {"一拖一", "一拖二", "一拖三", "一拖四",
                                                 "一拖五", "一拖六", "一拖七", "一拖八"};
inline constexpr char kRecoverModeLabel[] = "模式";
inline constexpr char kRecoverSwitchButton[] = "切换";
inline constexpr char kRecoverOneToOneNote[] = "切换一拖一无需插入扩展板！";
inline constexpr char kRecoverOneToNNote[] =
    "切换一拖N需插入扩展板，并且测试头数量必须与设置的测头数量一致！";
inline constexpr char kRecoverDone[] = "切换成功!";
inline constexpr char kRecoverFailed[] = "切换不成功!";
// After a one-to-N layout was written but the device type could not be confirmed; %1 is the
// mode ("一拖八").
inline constexpr char kRecoverTypeUnconfirmed[] =
    "切换不成功!\n%1的配置和测试单元表已写入测试头，但设备类型未能确认为“ZentarioV2”。";

// About dialog.
inline constexpr char kAboutTitle[] = "关于 %1";
inline constexpr char kAboutProgramLine[] = "电容触摸屏传感器测试站  Capacitive Sensor Test Station";
inline constexpr char kAboutYearLine[] = "2021 – 2026";
inline constexpr char kAboutLegalNotice[] =
    "本程序受著作权法保护。未经许可，不得复制、修改或分发本程序的全部或部分。\n"
    "This program is protected by copyright law. It may not be copied, changed or passed on, "
    "in whole or in part, without permission.";
inline constexpr char kAboutFirmwareGroup[] = "固件信息";
inline constexpr char kAboutType[] = "类型";
inline constexpr char kAboutVersion[] = "版本";
inline constexpr char kAboutTime[] = "时间";
inline constexpr char kAboutBootloader[] = "Bootloader";
inline constexpr char kAboutManufacturer[] = "制造商 / Manufacturer";
inline constexpr char kAboutSoftwareGroup[] = "软件版本信息";
inline constexpr char kAboutProgramVersion[] = "版本号";
inline constexpr char kAboutLogoGroup[] = "LOGO";
// The ampersand marks the following letter as the button's keyboard accelerator in Qt.
inline constexpr char kAboutOk[] = "&Ok";
inline constexpr char kAboutCancel[] = "&Cancel";

}  // namespace service::texts
