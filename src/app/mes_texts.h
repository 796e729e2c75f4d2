#pragma once
// The MES hand-off's texts on the window (cells, status bar, messages), in both languages.
#include <QRegularExpression>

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

// Why the MES seems away, as the hand-off words it (English), in the station's language: the
// known phrases are translated, the MES's own words and the HTTP status stay as they came.
inline QString Why(const QString& why, bool english) {
    if (english) return why;
    struct Phrase {
        const char* pattern;
        const char* zh;
    };
    static const Phrase kPhrases[] = {
        {"^no answer within (\\d+) ms$", "\\1 毫秒内无应答"},
        {"^the connection closed before the answer$", "应答前连接已断开"},
        {"^answer larger than (\\d+) bytes$", "应答超过 \\1 字节"},
        {"^malformed answer: (.*)$", "应答格式错误：\\1"},
        {"^the MES answered Error: (.*)$", "MES 回复 Error：\\1"},
        {"^the MES answered Error$", "MES 回复 Error"},
        {"^no HTTP answer$", "无 HTTP 应答"},
    };
    for (const Phrase& p : kPhrases) {
        const QRegularExpression re(QString::fromUtf8(p.pattern));
        if (re.match(why).hasMatch()) return QString(why).replace(re, QString::fromUtf8(p.zh));
    }
    return why;
}

}  // namespace app::mes_texts
