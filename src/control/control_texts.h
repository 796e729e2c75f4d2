/*
 * The control port's message texts, each an English and a Chinese UTF-8 literal in one constexpr
 * Text, with the english flag choosing between them at the call. The request parser fills the %1
 * and %2 of the request texts with QString::arg. JsonProblem picks one of the kJson* texts as the
 * %1 of kNotJson. The groups follow who reports them: request parsing, the station, the server and
 * the settings.
 */
#pragma once
// The control port's messages (the "message" of an error answer, the settings' problems), in
// both languages; the station's language switch chooses. Error codes and field names are the
// protocol's and stay as they are.
#include <QString>

namespace control::texts {

// Two pointers to literals keep the struct a literal type, so each message is a compile-time
// constant and no QString exists until one is asked for.
struct Text {
    const char* en;
    const char* zh;
    // Either literal is decoded as UTF-8: true gives the English text, false the Chinese one.
    QString operator()(bool english) const { return QString::fromUtf8(english ? en : zh); }
};

// Requests. %1, %2 as noted.
inline constexpr Text kNotJson{"not JSON (%1 at byte %2)", "不是 JSON（%1，位于第 %2 字节）"};
inline constexpr Text kOneObject{"a request is one JSON object", "一个请求是一个 JSON 对象"};
inline constexpr Text kBadId{"\"id\" must be a number or a string", "\"id\" 必须是数字或字符串"};
// The parser fills %1 with the known request names in table order, joined by ", ".
inline constexpr Text kNoRequest{"\"request\" (a string) is missing; known: %1", "缺少 \"request\"（字符串）；可用：%1"};
// %1 is the name the client sent, cut by the parser to its first 64 characters; %2 is the same
// list as in kNoRequest.
inline constexpr Text kUnknownRequest{"unknown request \"%1\"; known: %2", "未知请求 \"%1\"；可用：%2"};
inline constexpr Text kBadToken{"\"token\" must be a string", "\"token\" 必须是字符串"};
// The parser takes row and col only as whole numbers from 0 to 1 << 20, so 2.5 or -1 ends here
// too.
inline constexpr Text kNeedsPosition{"\"row\" and \"col\" (whole numbers from 0) are needed",
                                     "需要 \"row\" 和 \"col\"（从 0 起的整数）"};
inline constexpr Text kNeedsSerial{"\"serial\" (a non-empty string) is needed", "需要 \"serial\"（非空字符串）"};
// %1 is kMaxSerialChars, so the English text reads "serial" is longer than 256 characters.
inline constexpr Text kSerialTooLong{"\"serial\" is longer than %1 characters", "\"serial\" 超过 %1 个字符"};
inline constexpr Text kBadTimeout{"\"timeoutMs\" must be a whole number from 0 to %1", "\"timeoutMs\" 必须是 0 到 %1 的整数"};
inline constexpr Text kEventsList{"\"events\" must be a list", "\"events\" 必须是列表"};
// %1 is the EventKinds list joined by ", ".
inline constexpr Text kUnknownEvent{"unknown event kind; known: %1", "未知事件类型；可用：%1"};
// What JSON did not parse (%1 of kNotJson).
inline constexpr Text kJsonUnclosed{"something is not closed", "有未结束的部分"};
inline constexpr Text kJsonBadText{"the text is not valid UTF-8", "文本不是有效的 UTF-8"};
inline constexpr Text kJsonBadValue{"a value or separator is not valid", "值或分隔符无效"};
// Chosen for GarbageAtEnd: more text after the closing brace on the same line.
inline constexpr Text kJsonTrailing{"more follows the object", "对象之后还有内容"};

// The station.
inline constexpr Text kHelloFirst{"this port needs a hello with its token first", "此端口需要先发送带令牌的 hello"};
inline constexpr Text kWrongToken{"wrong token", "令牌错误"};
inline constexpr Text kOutsideGrid{"position %1 is outside the %2 x %3 grid", "位置 %1 超出 %2 x %3 网格"};
inline constexpr Text kEndWaiting{"an end of test is waiting; start after it", "测试结束正在等待；请在其后开始"};
inline constexpr Text kOwnEndWaiting{"this client's end of test is already waiting", "此客户端的测试结束已在等待"};
inline constexpr Text kNotStarted{"no start since the last end of test", "上次测试结束后尚未开始"};
inline constexpr Text kNothingToEnd{"no head is measuring: nothing to end", "没有测试头在测量：无可结束"};
inline constexpr Text kNeedsStation{"no head is measuring: %1 needs a station", "没有测试头在测量：%1 需要工位"};
inline constexpr Text kSerialNotTaken{"the records took no serial for this position", "测试记录未接受此位置的序列号"};

// The server.
inline constexpr Text kTooManyClients{"%1 clients are connected, the most this station takes",
                                      "已连接 %1 个客户端，已达本工位上限"};
inline constexpr Text kLineTooLong{"a line is longer than %1 bytes", "一行超过 %1 字节"};

// Settings (%1: the setting and its value, %2: why).
inline constexpr Text kBadAddress{"not ADDRESS:PORT (127.0.0.1:7070 style)", "不是 地址:端口（如 127.0.0.1:7070）"};
inline constexpr Text kBadPort{"the port must be 1 to 65535", "端口必须在 1 到 65535 之间"};
inline constexpr Text kNotAnAddress{"\"%1\" is not an IP address of this computer", "\"%1\" 不是本机的 IP 地址"};
inline constexpr Text kNeedsToken{"control/listen %1 is open to other computers and needs a token; %2",
                                  "control/listen %1 对其他计算机开放，需要令牌；%2"};
inline constexpr Text kNoToken{"no token: set %1 or write it to %2", "没有令牌：请设置 %1 或写入 %2"};
inline constexpr Text kTokenReadable{"the token file %1 may be read by others: make it 0600", "令牌文件 %1 可被他人读取：请设为 0600"};
inline constexpr Text kTokenUnreadable{"the token file %1 cannot be read: %2", "无法读取令牌文件 %1：%2"};
inline constexpr Text kTokenEmpty{"the token file %1 is empty", "令牌文件 %1 为空"};
inline constexpr Text kBadBinsPart{"control/bins: \"%1\" is not NAME=number (0 to 65535)", "control/bins：\"%1\" 不是 名称=数字（0 到 65535）"};
inline constexpr Text kBadBinsName{"control/bins: unknown name \"%1\" (PASS, FAIL, LOAD, WAIT, REJECTED)",
                                   "control/bins：未知名称 \"%1\"（PASS、FAIL、LOAD、WAIT、REJECTED）"};
// Starts with "; " so that it reads as a tail appended to a bins problem.
inline constexpr Text kDefaultBins{"; the default bins are used", "；使用默认分箱"};

}  // namespace control::texts
