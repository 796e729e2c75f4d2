#pragma once
// The texts the engine shows, in both languages where the station has both.
namespace engine::texts {

inline constexpr char kConnectedZh[] = "已连接";
inline constexpr char kConnectedEn[] = "Connected";
inline constexpr char kUnsupportedBoard[] = "不支持的测试板";
inline constexpr char kFirmwareTooOld[] = "本版本需要固件版本为V0.0.5.6以上版本，请升级固件！";
inline constexpr char kLayoutRefused[] = "参数设置有误，请重新设置参数！";

// Bring-up that lost an exchange with the head (status bar), and a unit it could not load.
inline constexpr char kRetryingZh[] = "测试头没有应答，正在重试（%d/%d）…";
inline constexpr char kRetryingEn[] = "No answer from the test head, retrying (%d/%d)...";
inline constexpr char kUnitNotLoadedZh[] = "第%d行第%d列单元的数据读取失败";
inline constexpr char kUnitNotLoadedEn[] = "Row %d Col %d: the unit's data could not be read";
// The progress control while the units' set-ups are read (%v: units read, %m: all units).
inline constexpr char kLoadingUnitsZh[] = "正在载入单元 %v / %m";
inline constexpr char kLoadingUnitsEn[] = "loading unit %v of %m";

// LCD line 2 after each measurement cycle.
inline constexpr char kLcdAllPass[] = "    ALL PASS    ";
inline constexpr char kLcdFail[] = "      FAIL      ";

}  // namespace engine::texts
