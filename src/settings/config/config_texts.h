#pragma once
// Every text File > Save and File > Load show, and the file dialog's filter (UTF-8).
namespace settings::texts {

// The file dialogs of both commands.
inline constexpr char kFileFilter[] = "配置文件(*.ini)|*.ini||";
inline constexpr char kDefaultExtension[] = ".ini";

// Refusals (the program's name as caption, no icon).
inline constexpr char kSaveLocked[] = "保存菜单被禁止！";
inline constexpr char kLoadLocked[] = "载入菜单被禁止！";
inline constexpr char kDeviceTypeMismatch[] = "设备类型与配置参数不符!";

// Success (information icon, own caption).
inline constexpr char kSaved[] = "文件保存成功！";
inline constexpr char kSaveCaption[] = "参数保存";
inline constexpr char kLoaded[] = "文件载入成功！";
inline constexpr char kLoadCaption[] = "参数载入";

// Failures: the first line, then the reason (warning icon, the program's name as caption).
inline constexpr char kSaveFailed[] = "文件保存失败！";
inline constexpr char kLoadFailed[] = "文件载入失败！";

inline constexpr char kSaveHeadError[] = "读取测试头数据时出错（%s），没有写入文件，原有文件保持不变。";
inline constexpr char kSaveReadError[] = "无法读取原有文件，没有写入：";
inline constexpr char kSaveWriteError[] = "无法写入文件，原有文件保持不变：";
inline constexpr char kSaveValueError[] = "参数 %s 无法写入文件，没有写入。";
inline constexpr char kSaveLayoutError[] =
    "当前的单元布局超出范围（最多9行、9列、64个单元），没有写入。";

inline constexpr char kLoadTypeReadError[] = "读取测试头的设备类型时出错，没有作任何更改。";
inline constexpr char kLoadReadError[] = "无法读取文件，没有作任何更改：";
inline constexpr char kLoadNotConfig[] = "所选文件不是配置文件（其中没有任何配置参数段），没有作任何更改：";
inline constexpr char kLoadLayoutError[] =
    "文件中的单元布局超出范围（最多9行、9列、64个单元），没有作任何更改。";
inline constexpr char kLoadHeadError[] =
    "写入测试头时出错（%s），测试头的参数可能只载入了一部分，请检查连接后重新载入。";

// What a head error names: the global part or one unit's section number.
inline constexpr char kWhereDeviceType[] = "设备类型";
inline constexpr char kWhereGlobal[] = "全局参数";
inline constexpr char kWhereUnit[] = "单元%02d";

}  // namespace settings::texts
