#pragma once
// The CFX publisher's status texts, in both languages.
#include <QString>

#include "app/record_texts.h"

namespace app::cfx_texts {

using record_texts::Text;

inline constexpr Text kOk{"CFX ok", "CFX 正常"};
inline constexpr Text kWaiting{"CFX %1 waiting", "CFX %1 条等待中"};
inline constexpr Text kAway{"CFX away (%1)", "CFX 断开（%1）"};
inline constexpr Text kStarting{"CFX connecting", "CFX 连接中"};
inline constexpr Text kSetAside{", %1 set aside", "，%1 条被拒收"};

}  // namespace app::cfx_texts
