#pragma once
// The texts the engine shows, in both languages where the station has both.
namespace engine::texts {

inline constexpr char kConnectedZh[] = "已连接";
inline constexpr char kConnectedEn[] = "Connected";
inline constexpr char kUnsupportedBoard[] = "不支持的测试板";
inline constexpr char kFirmwareTooOld[] = "本版本需要固件版本为V0.0.5.6以上版本，请升级固件！";
inline constexpr char kLayoutRefused[] = "参数设置有误，请重新设置参数！";

// LCD line 2 after each measurement cycle.
inline constexpr char kLcdAllPass[] = "    ALL PASS    ";
inline constexpr char kLcdFail[] = "      FAIL      ";

}  // namespace engine::texts
