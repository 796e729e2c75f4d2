/*
 * Holds the fixed texts of the settings, expand-board and colour dialogs as compile-time
 * constants. A Pair carries a Chinese and an English version, and In returns one of them; plain
 * char arrays are shown unchanged whatever the language flag. Being inline constexpr, each
 * constant has one definition however many files include the header.
 */
#pragma once
// Texts of the settings dialogs. Pairs are Chinese / English, chosen by the English-language
// flag of the config record; single texts are shown in every language.
namespace settings::dialogs::texts {

// Both members point at string literals, so a Pair can be copied freely and its texts stay valid
// for the whole program.
struct Pair {
    const char* chinese;
    const char* english;
    // true gives the English text, false the Chinese; kRead.In(true), for example, gives "Read".
    const char* In(bool inEnglish) const { return inEnglish ? english : chinese; }
};

// --- settings dialog (resource 106) ---
inline constexpr char kSettingTemplateTitle[] = "Baseline setting";
// Both versions use the positional markers %1, %2 and %3 in the same order, so either text is
// filled with the same arguments.
inline constexpr Pair kSettingTitle{"[%1通道]%2行,%3列基准值设置", "[%1 Channel]Row %2,Col %3 Baseline setting"};
inline constexpr Pair kFirmwareUnreadable{" - 固件版本读取错误", " - read firmware version error"};
// Both versions carry the same two markers, separated by a dot.
inline constexpr Pair kFirmwareNote{"[当前固件版本为Ver%1.%2]", "[FW Ver%1.%2]"};
inline constexpr Pair kRead{"读取", "Read"};
inline constexpr Pair kBaseline{"求基准", "Baseline"};
inline constexpr Pair kAverageRow{"均值", "AVG"};
inline constexpr Pair kByPercentage{"按百分比", "By percentage"};
// In Qt widget texts a doubled && shows as a single &, whereas a single & would mark the next
// letter as a shortcut key.
inline constexpr Pair kByLimits{"按上下限", "By upper&&lower limits"};
inline constexpr Pair kSimilarity{"相似度阀值", "Threshold"};
inline constexpr Pair kOpenAll{"全部打开", "Open all channels"};
inline constexpr Pair kCloseAll{"全部关闭", "Close all channels"};
// Texts from here down are single-language: the same text is shown whether or not the English flag
// is set.
inline constexpr char kNumberColumn[] = "No.";
inline constexpr char kViewRangeGroup[] = "数值范围";
inline constexpr char kThresholdGroup[] = "阀值设定";
inline constexpr char kSimilarityGroup[] = "相似度";
inline constexpr char kUpper[] = "上限";
inline constexpr char kLower[] = "下限";
inline constexpr char kAllChannels[] = "所有通道按照上述参数统一设定";
inline constexpr char kSingleChannel[] = "单独设定某一条通道";
inline constexpr char kSet[] = "设定";
inline constexpr char kCustomOrder[] = "自定义线序";
inline constexpr char kOk[] = "Ok";
inline constexpr char kCancel[] = "Cancel";

inline constexpr char kAverageError[] = "ERR";
inline constexpr char kBaselineLocked[] = "求基准按钮被禁止！";
inline constexpr char kChooseChannel[] = "请选择需要单独设置的通道！";
inline constexpr char kOrderInvalid[] = "数据不合法，有大于通道数或者小于0的序号！";
inline constexpr char kEnterNumber[] = "请输入一个数字。";
inline constexpr Pair kOrderWithoutChannels{
    "该测试单元没有通道，不能设定自定义线序，未写入任何数据。",
    "This unit has no channels, so no custom channel order can be set. Nothing was written."};
inline constexpr Pair kUnitOutsideTable{
    "该测试单元不在单元表内（单元号大于63），不能读写它的设置。",
    "This unit lies outside the unit table (unit number above 63); its settings cannot be read or written."};

// --- expand-board dialog (resource 107) ---
inline constexpr Pair kExpandTitle{"扩展板参数设定", "Expand board setting"};
// The expand dialog's group titles, labels and buttons are single-language; only its window title
// and its warning messages switch with the language flag.
inline constexpr char kAddressGroup[] = "扩展板地址";
inline constexpr char kBoardCount[] = "扩展板数量";
inline constexpr char kAddress[] = "地址";
inline constexpr char kLayoutGroup[] = "行列数设置";
inline constexpr char kRows[] = "行";
inline constexpr char kCols[] = "列";
inline constexpr char kReadButton[] = "读取";
inline constexpr char kSetButton[] = "设置";
inline constexpr char kMappingGroup[] = "地址映射";
inline constexpr char kInitButton[] = "初始化";
inline constexpr char kWriteButton[] = "写入";
inline constexpr char kExpandOk[] = "OK";
// This text only reports the refusal; the check itself is engine::LayoutAccepted, called from
// CExpandDlg::LayoutRefused.
inline constexpr Pair kLayoutRefused{
    "行列数超出范围：行数和列数最多为9，且行数×列数最多为64。未写入任何数据。",
    "Rows and columns out of range: at most 9 rows, 9 columns and 64 units. Nothing was written."};
// Shown by CExpandDlg::ApplyExpandSettings when the config record could not be read as the dialog
// opened.
inline constexpr Pair kExpandNotRead{
    "打开对话框时未能从测试头读取扩展板设置，没有写入任何数据。请检查连接后关闭并重新打开本对话框。",
    "The expand-board settings could not be read from the test head when this dialog opened, so "
    "nothing was written. Check the connection, then close and open this dialog again."};
// The English version quotes the Chinese captions of kSetButton, kInitButton and kReadButton,
// because those buttons keep their Chinese captions in every language.
inline constexpr Pair kMappingIncomplete{
    "地址映射表中有测试单元没有读取或设置（行列数超出了映射表，或读取失败），没有写入任何数据。"
    "请先用“设置”、“初始化”或“读取”填好地址映射表。",
    "Some test units of the address mapping were neither read nor set (the rows and columns go "
    "beyond the list, or a read failed), so nothing was written. Fill the list first with \"设置\" (set), \"初始化\" (initialise) or "
    "\"读取\" (read)."};

// --- colour dialog (resource 157) ---
inline constexpr char kColourTitle[] = "颜色设置";
inline constexpr char kCustomColours[] = "自定义颜色";
inline constexpr char kPassColour[] = "合格颜色值";
inline constexpr char kHighColour[] = "偏高颜色值";
inline constexpr char kLowColour[] = "偏低颜色值";
inline constexpr char kCustomOver[] = "自定义超量颜色";
inline constexpr char kCustomMask[] = "自定义屏蔽颜色";
// The caption of the colour button's extra entry, which opens the standard colour chooser.
inline constexpr char kOtherColour[] = "其它";
inline constexpr char kConfirm[] = "确定";
inline constexpr char kAbort[] = "取消";

// --- head failures (every dialog) ---
inline constexpr Pair kHeadWriteFailed{
    "写入测试头失败，设置没有全部保存。请检查连接后重试。",
    "Writing to the test head failed; the settings were not all saved. Check the connection and try again."};
// Shown by CExpandDlg::Failed(false) after a failed read; the edits and list then keep whatever
// they last held.
inline constexpr Pair kHeadReadFailed{
    "从测试头读取失败，显示的数值可能不完整。",
    "Reading from the test head failed; the values shown may be incomplete."};
// The same refusal as kExpandNotRead, worded for the other dialogs that read a whole set of
// settings from the head.
inline constexpr Pair kNotReadNotWritten{
    "打开对话框时未能从测试头读取全部设置，写入会用不完整的数值覆盖测试头的数据，因此没有写入任何数据。"
    "请检查连接后关闭并重新打开本对话框。",
    "The settings could not all be read from the test head when this dialog opened; writing "
    "them would overwrite the head's data with incomplete values, so nothing was written. Check "
    "the connection, then close and open this dialog again."};

}  // namespace settings::dialogs::texts
