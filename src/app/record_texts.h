#pragma once
// The texts of the test records' window side (status label, export, details), in both
// languages.
#include <QString>

namespace app::record_texts {

struct Text {
    const char* en;
    const char* zh;
    QString operator()(bool english) const { return QString::fromUtf8(english ? en : zh); }
};

inline constexpr Text kDetailsTitle{"Test records", "测试记录"};
inline constexpr Text kDetailsInfo{"Station: %1\nOperator: %2\nDatabase: %3\nLine database: %4\n\n%5",
                                   "工位：%1\n操作员：%2\n数据库：%3\n产线数据库：%4\n\n%5"};
inline constexpr Text kNotConfigured{"not configured", "未配置"};
inline constexpr Text kColumns[] = {{"Row", "行"},       {"Col", "列"},         {"Tested", "测试数"},
                                    {"Passed", "合格数"}, {"Failed", "不合格数"}, {"Yield", "良率"}};
inline constexpr Text kStationRow{"Station", "工位"};
inline constexpr Text kCannotWrite{"cannot write %1: %2", "无法写入 %1：%2"};
inline constexpr Text kExported{"%1 records exported to %2", "已导出 %1 条记录到 %2"};
inline constexpr Text kNotStored{"records not stored: %1 (%2 waiting)", "记录未保存：%1（%2 条等待中）"};
inline constexpr Text kLost{"%1 records lost: memory queue full", "%1 条记录丢失：内存队列已满"};
// A scan: its serial, the position it went to and the one the next scan goes to.
inline constexpr Text kScanned{"SN %1 → %2  |  next scan → %3", "序列号 %1 → %2  |  下一次扫描 → %3"};
inline constexpr Text kNextScan{"next scan → %1", "下一次扫描 → %1"};
inline constexpr Text kDamaged{"The records database was damaged. It was moved aside to %1 and a new one started.",
                               "测试记录数据库已损坏，已移至 %1，并已新建一个数据库。"};

}  // namespace app::record_texts
