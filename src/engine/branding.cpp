/*
 * Maps a head's LOGO keyword to one of a fixed set of brandings by a linear search over a keyword
 * table, and falls back to the default branding when nothing matches. Every branding is a
 * constexpr static, so the references handed out stay valid for the whole program.
 */
#include "engine/branding.h"

#include <array>

namespace engine {
namespace {

constexpr Branding kNordlab{"诺德实验室", "Nordlab Instruments", " NORDLAB TESTER ", true};
constexpr Branding kKestrel{"红隼科技", "Kestrel Technology", "  KESTREL TECH  ", false};
constexpr Branding kBlueHarbor{"蓝港电子", "Blue Harbor Electronics", "  BLUE HARBOR   ", false};
constexpr Branding kMeridian{"子午仪器", "Meridian Devices", "    MERIDIAN    ", false};
// With no English text, Branding::Text returns the Chinese text in both languages.
constexpr Branding kHuaxing{"华星测控", nullptr, "  HUAXING TEST  ", false};
constexpr Branding kOakridge{"橡岭自动化", "Oakridge Automation", "    OAKRIDGE    ", false};

constexpr Branding kDefault{"电容触摸屏传感器测试站", "Capacitive Sensor Test Station",
                            " BOOTING...      ", false};

struct Keyword {
    std::string_view keyword;
    const Branding* branding;
};

// Seven keywords for six brandings: KESTREL and KSTL share one.
constexpr std::array<Keyword, 7> kKeywords = {{
    {"NORDLAB", &kNordlab},
    {"KESTREL", &kKestrel},
    {"KSTL", &kKestrel},
    {"BLUEHARBOR", &kBlueHarbor},
    {"MERIDIAN", &kMeridian},
    {"HUAXING", &kHuaxing},
    {"OAKRIDGE", &kOakridge},
}};

}  // namespace

const Branding& DefaultBranding() { return kDefault; }

// The match is exact and case-sensitive, so callers upper-case the keyword first: "kstl" finds
// nothing, while "KSTL" finds the same branding as "KESTREL".
const Branding& FindBranding(std::string_view upperKeyword) {
    for (const Keyword& k : kKeywords)
        if (k.keyword == upperKeyword) return *k.branding;
    return kDefault;
}

}  // namespace engine
