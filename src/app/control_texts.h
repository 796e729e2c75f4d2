#pragma once
// The control port's texts in the window, in both languages.
#include "app/record_texts.h"

namespace app::control_texts {

using record_texts::Text;

// %1: clients connected.
inline constexpr Text kClients{"remote: %1 clients", "远程：%1 个客户端"};
// %1: why (a setting, an address in use).
inline constexpr Text kNotStarted{"remote: not started (%1)", "远程：未启动（%1）"};

}  // namespace app::control_texts
