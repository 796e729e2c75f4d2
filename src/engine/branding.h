#pragma once
// Distributor brandings, chosen by the LOGO keyword stored in the head.
#include <string>
#include <string_view>

namespace engine {

struct Branding {
    const char* textZh;     // status-bar text
    const char* textEn;     // nullptr: the Chinese text serves both languages
    const char* lcdBanner;  // LCD line 2, only its first 16 characters are sent
    bool logo;              // show the logo picture on the bar graph

    const char* Text(bool english) const { return english && textEn ? textEn : textZh; }
};

// The branding for an upper-cased keyword; the default branding when none matches.
const Branding& FindBranding(std::string_view upperKeyword);
const Branding& DefaultBranding();

}  // namespace engine
