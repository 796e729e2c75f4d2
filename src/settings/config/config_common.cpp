/*
 * Builds the section and unit names used in the configuration file, converts head colour values to
 * and from Colour, and makes the ConfigResult values that saving and loading return. The lock
 * checks read only the link's config mirror.
 */
#include "settings/config/config_common.h"

#include <cstdio>

#include "settings/config/config_texts.h"

namespace settings {

namespace configfile {

std::string UnitSection(int unit) {
    char name[32];
    // Two digits with a leading zero: unit 3 gives EXPANDBOARD_03_PARA; the 32-byte buffer holds
    // the name for any int.
    std::snprintf(name, sizeof name, "EXPANDBOARD_%02d_PARA", unit);
    return name;
}

std::optional<std::string> ReadDeviceType(headlink::CUSBChannel& link) {
    headlink::BlockInfo info;
    if (!link.ReadBlockInfo(info)) return std::nullopt;
    return headlink::UpperAscii(info.DeviceType());
}

Colour ToColour(headlink::ColourValue value) {
    // Red is the lowest byte, green the next, blue the third: 0x00332211 gives red 0x11, green
    // 0x22, blue 0x33.
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>((value >> 16) & 0xFF)};
}

headlink::ColourValue FromColour(Colour colour) {
    return headlink::MakeColour(colour.red, colour.green, colour.blue);
}

std::string Fill(std::string_view pattern, std::string_view arg) {
    std::string out(pattern);
    // Only the first "%s" is replaced; a pattern without one comes back unchanged.
    if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

std::string UnitName(int unit) {
    char name[32];
    std::snprintf(name, sizeof name, texts::kWhereUnit, unit);
    return name;
}

ConfigResult Refused(std::string text) {
    ConfigResult r;
    r.message = std::move(text);
    return r;
}

ConfigResult Succeeded(std::string text, std::string caption) {
    ConfigResult r;
    r.ok = true;
    r.message = std::move(text);
    r.caption = std::move(caption);
    r.icon = engine::MessageIcon::Information;
    return r;
}

ConfigResult Failed(std::string_view first, std::string reason) {
    ConfigResult r;
    // The two texts are joined with nothing between them.
    r.message = std::string(first) + reason;
    r.icon = engine::MessageIcon::Warning;
    return r;
}

}  // namespace configfile

namespace {

ConfigResult CheckLock(const headlink::CUSBChannel& link, std::uint8_t bit, const char* text) {
    if (link.Config().Locked(bit)) return configfile::Refused(text);
    // A passing check has ok set and an empty message.
    ConfigResult r;
    r.ok = true;
    return r;
}

}  // namespace

ConfigResult CheckSaveAllowed(const headlink::CUSBChannel& link) {
    return CheckLock(link, headlink::ConfigRecord::LOCK_SAVE, texts::kSaveLocked);
}

ConfigResult CheckLoadAllowed(const headlink::CUSBChannel& link) {
    return CheckLock(link, headlink::ConfigRecord::LOCK_LOAD, texts::kLoadLocked);
}

bool RestartAfterLoad(headlink::CUSBChannel& link, const ConfigResult& loaded) {
    // Only a complete load sets both flags, so a refused or stopped load never restarts the head.
    if (!loaded.ok || !loaded.restartHead) return false;
    return link.Restart();
}

}  // namespace settings
