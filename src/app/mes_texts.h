#pragma once
// The MES hand-off's texts on the window (cells, status bar, messages), in both languages.
#include "app/record_texts.h"

namespace app::mes_texts {

using record_texts::Text;

inline constexpr Text kChecking{"CHECKING", "核对中"};
inline constexpr Text kRejected{"REJECTED", "已拒绝"};
inline constexpr Text kAway{"MES away", "MES 不可达"};
inline constexpr Text kNotCheckedIn{"not checked in", "未过站核对"};
inline constexpr Text kOk{"MES ok", "MES 正常"};
inline constexpr Text kAwayWhy{"MES away (%1)", "MES 不可达（%1）"};
inline constexpr Text kWaiting{"%1 check-outs waiting", "%1 条结果待上传"};
inline constexpr Text kRefused{"%1 check-outs refused", "%1 条结果被拒收"};
inline constexpr Text kSettingProblem{"MES setting: %1", "MES 设置：%1"};

}  // namespace app::mes_texts
