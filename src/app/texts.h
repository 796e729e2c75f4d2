#pragma once
// Every user-visible text of the main window and the start-up, in both languages.
namespace app::texts {

inline constexpr char kProgramName[] = "VareredaduzudEvavDlg";
inline constexpr char kInstanceMutex[] = "{A3F31077923E447CB7E532595EF67D21}";

// Start-up.
inline constexpr char kAlreadyRunning[] = "已经运行了一个程序，禁止同时开启两个相同的程序!";
inline constexpr char kUnknownArgument[] = "错误：未知参数命令！";
inline constexpr char kToolNotAvailable[] = "This tool is not available yet.";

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
    "The test head is plugged in, but this user may not open it. Install the device rules "
    "(see the README) and plug the head in again.";

// LCD lines when the window closes.
inline constexpr char kLcdClosed[] = "     CLOSED     ";

}  // namespace app::texts
