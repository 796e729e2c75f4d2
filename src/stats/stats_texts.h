/*
 * Holds every text of the channel statistics window, its menus and the failure Pareto view as
 * constant English and Chinese pairs, picked at run time by one language flag. Markers such as %1
 * are numbered placeholders filled in by the code that shows the text, so each language may place
 * them in its own order. The two file filters are plain strings shared by both languages.
 */
#pragma once
// Every user-visible text of the statistics window and the Pareto view, in both languages.
namespace stats::texts {

// A pair of string literals; both have static storage, so the pointer a call returns stays valid
// for the whole run.
struct Text {
    const char* en;
    const char* zh;
    // Picks by the flag alone: kPause(true) is "Pause", and kPause(false) is the other literal.
    const char* operator()(bool english) const { return english ? en : zh; }
};

inline constexpr Text kMenuStatistics{"Channel s&tatistics", "通道统计(&T)"};  // &S is Edit > Setting
// Both languages carry the same mixed text, so the mnemonic is T whichever language is chosen.
inline constexpr Text kMenuUnitStatistics{"统计 S&tatistics", "统计 S&tatistics"};
inline constexpr Text kMenuPareto{"Failure &Pareto", "失效柏拉图(&P)"};

// %2, %3: the row and column counted from 0, as every text of the station counts them.
inline constexpr Text kWindowTitle{"Channel statistics - unit %1 (R%2C%3)", "通道统计 - 单元 %1 (R%2C%3)"};
// Twelve header pairs, from "Channel" to "Flags".
inline constexpr Text kColumns[] = {
    {"Channel", "通道"},   {"Mode", "模式"},     {"Quiet", "静止"},        {"Touched", "触摸"},
    {"Mean", "均值"},      {"Sigma", "标准差"},  {"P-P noise", "峰峰噪声"}, {"Drift", "漂移"},
    {"Ppk", "Ppk"},        {"Signal", "信号"},   {"SNR", "信噪比"},        {"Flags", "标记"},
};
inline constexpr Text kModeBoth{"both", "双限"};
inline constexpr Text kModeLowOnly{"low only", "仅下限"};
inline constexpr Text kModeHighOnly{"high only", "仅上限"};
inline constexpr Text kModeMasked{"masked", "屏蔽"};

inline constexpr Text kNotJudged{"not judged", "不判定"};
inline constexpr Text kNotDefined{"not defined", "无定义"};
inline constexpr Text kLimitsCrossed{"limits crossed", "上下限颠倒"};
inline constexpr Text kNeedsTouch{"needs a touch", "需要触摸"};
inline constexpr Text kNoRestLevel{"no quiet readings", "无静止读数"};
// %1 is the Ppk threshold the flag uses.
inline constexpr Text kFlagPpk{"Ppk < %1", "Ppk < %1"};
// The % after %1 is a literal percent sign: with 25 the English text reads "noise > 25% of band".
inline constexpr Text kFlagNoise{"noise > %1% of band", "噪声 > 限值带 %1%"};
inline constexpr Text kAboveAlways{"above limit in every cycle", "每个周期都超上限"};
// The Chinese text names %2 before %1; the markers are filled by number, so %1 stays the count of
// cycles above the limit and %2 the window's cycle count.
inline constexpr Text kAboveMostly{"above limit in %1 of %2 cycles", "%2 个周期中 %1 个超上限"};
// Worked number for the formula: with a mean of 50, limits 20 and 100, and sigma 5, Ppk is min(50,
// 30) / 15 = 2. A channel judged on one limit uses only that limit's term. %1 at the end is the
// flag threshold.
inline constexpr Text kPpkTip{
    "Ppk = min(upper limit - mean, mean - lower limit) / (3 x sigma), only the limits the channel's mode "
    "judges.\nMean and sigma (the overall standard deviation) are taken over the window's quiet readings: "
    "readings above the upper limit count as touches and are left out, so noise crossing the upper limit "
    "does not lower it (the channel is flagged when it is above the limit in most cycles).\n"
    "Flagged below %1.",
    "Ppk = min(上限 - 均值, 均值 - 下限) / (3 × 标准差)，仅计通道模式判定的限值。\n"
    "均值和标准差（总体标准差）取自窗口内的静止读数：高于上限的读数视为触摸而不计入，"
    "因此越过上限的噪声不会降低 Ppk（通道在多数周期超上限时会被标记）。\n"
    "低于 %1 时标记。"};

inline constexpr Text kNoReadings{"No readings yet.", "尚无读数。"};
// %1 is the number of cycles already held and %2 the window length, as in "40 cycles in the window
// of 100.".
inline constexpr Text kCycles{"%1 cycles in the window of %2.", "窗口 %2 个周期中已有 %1 个。"};
inline constexpr Text kPausedNote{"Paused.", "已暂停。"};
inline constexpr Text kUnitGone{"This unit is no longer part of the station: statistics stopped.",
                                "此单元已不在测试站中: 统计已停止。"};
inline constexpr Text kWindowLength{"Window (cycles)", "窗口(周期)"};
inline constexpr Text kNoiseShare{"Noise flag (% of band)", "噪声标记(限值带 %)"};
inline constexpr Text kPause{"Pause", "暂停"};
inline constexpr Text kResume{"Resume", "继续"};
inline constexpr Text kExportTable{"Export table...", "导出表格..."};
inline constexpr Text kExportChart{"Export chart...", "导出图表..."};
inline constexpr Text kChartTitle{"Last %1 minutes", "最近 %1 分钟"};
inline constexpr Text kAxisTime{"Seconds", "秒"};
inline constexpr Text kAxisReading{"Reading", "读数"};
inline constexpr Text kHighLimit{"ch %1 high", "通道 %1 上限"};
inline constexpr Text kLowLimit{"ch %1 low", "通道 %1 下限"};
inline constexpr Text kChannelSeries{"ch %1", "通道 %1"};
inline constexpr Text kWriteFailed{"Could not write %1.", "无法写入 %1。"};
inline constexpr char kCsvFilter[] = "CSV(*.csv)|*.csv||";
inline constexpr char kPngFilter[] = "PNG(*.png)|*.png||";

inline constexpr Text kParetoTitle{"Failure Pareto", "失效柏拉图"};
inline constexpr Text kParetoByChannel{"By channel", "按通道"};
inline constexpr Text kParetoByPosition{"By position", "按位置"};
// Six column pairs. The three failure kinds keep the same upper-case words in both languages.
inline constexpr Text kParetoColumns[] = {{"Channel / position", "通道 / 位置"}, {"Failure reasons", "失效原因数"},
                                          {"HIGH", "HIGH"}, {"LOW", "LOW"}, {"SIMILARITY", "SIMILARITY"},
                                          {"Cumulative", "累计"}};
inline constexpr Text kParetoSimilarity{"similarity", "相似度"};
inline constexpr Text kParetoEmpty{"No failures recorded between %1 and %2.", "%1 至 %2 之间没有失效记录。"};
inline constexpr Text kParetoTotal{"%1 failure reasons between %2 and %3.", "%2 至 %3 之间共 %1 个失效原因。"};
// This text and the next begin with a space so that they can follow another sentence on the same
// line.
inline constexpr Text kParetoFailedParts{" Failed parts: %1.", " 不合格品：%1 件。"};
inline constexpr Text kParetoSkipped{" %1 rows without a valid channel or position were left out.",
                                     " 已略过 %1 条无有效通道或位置的记录。"};
inline constexpr Text kParetoFrom{"From", "从"};
inline constexpr Text kParetoTo{"To", "到"};
inline constexpr Text kParetoShow{"Show", "显示"};

}  // namespace stats::texts
