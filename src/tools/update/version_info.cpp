#include "tools/update/version_info.h"

#include "settings/ini/ini_values.h"
#include "station_version.h"

namespace tools {

std::uint32_t OwnVersion() {
    return PackVersion(static_cast<std::uint8_t>(station::kVersionMajor),
                       static_cast<std::uint8_t>(station::kVersionMinor),
                       static_cast<std::uint8_t>(station::kVersionPatch),
                       static_cast<std::uint8_t>(station::kVersionTweak));
}

std::optional<std::uint32_t> ParseOfferedVersion(std::string_view text) {
    if (text.find('.') == std::string_view::npos) return std::nullopt;
    std::uint32_t packed = 0;
    std::size_t start = 0;
    for (int piece = 0; piece < 4; ++piece) {
        std::uint8_t value = 0;
        if (start <= text.size()) {
            const std::size_t dot = text.find('.', start);
            const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
            value = settings::ParseNumberLow8(text.substr(start, end - start));
            start = end + 1;  // past the text's end once the last piece is read
        }
        packed = packed << 8 | value;
    }
    return packed;
}

std::string LocalNameFromUrl(std::string_view url) {
    const std::size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

bool IsPlainFileName(std::string_view name) {
    // With no separator the name is one path component: only "." and ".." leave the folder
    // (and on Windows any name of dots alone, whose trailing dots are dropped). A colon would
    // name a drive ("C:setup.exe") or a stream on Windows.
    if (name.find_first_not_of('.') == std::string_view::npos) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace tools
