#pragma once
// The pieces of the update check that need neither the network nor a window: the version file's
// name and location, reading the offered version, the program's own version and the local name
// of a download.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

inline constexpr char kVersionFileName[] = "vareredaduzudevav_version_info.ini";
// The update server. Sites point the check elsewhere with STATION_UPDATE_URL (the full URL of
// the version file).
inline constexpr char kUpdateServer[] = "http://update.example.com";
inline constexpr char kVersionFilePath[] = "/software/vareredaduzudevav_version_info.ini";
inline constexpr char kUpdateUrlVariable[] = "STATION_UPDATE_URL";

// The version file: one key in each of three sections.
inline constexpr char kVersionSection[] = "VERSION";
inline constexpr char kVersionKey[] = "ver";
inline constexpr char kInfoSection[] = "INFO";
inline constexpr char kInfoKey[] = "info";
inline constexpr char kUrlSection[] = "URL";
inline constexpr char kUrlKey[] = "url";

constexpr std::uint32_t PackVersion(std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                    std::uint8_t d) {
    return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}

// The program's own version (the low byte of each of its four numbers), packed as above.
std::uint32_t OwnVersion();

// The offered version of a "ver" value: nullopt when it holds no "."; otherwise its first four
// "."-separated pieces, each read as a decimal number of which the low 8 bits count; pieces
// after the fourth are ignored and missing ones count as 0 ("1.2" is 1.2.0.0).
std::optional<std::uint32_t> ParseOfferedVersion(std::string_view text);

// The local name of a download: the part of the URL after its last "/" (the whole URL when it
// has none), so a URL ending in "/" gives the empty name.
std::string LocalNameFromUrl(std::string_view url);

// Whether `name` is a bare file name that stays in the download folder: not empty, not "." or
// "..", and without "/", "\", ":" or control characters ("setup..2.exe" is fine).
bool IsPlainFileName(std::string_view name);

}  // namespace tools
