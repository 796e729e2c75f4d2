#pragma once
// Names and helpers shared by saving and loading the configuration file (not part of the API).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "link/usb_channel.h"
#include "settings/config/config_file.h"
#include "settings/ini/ini_values.h"

namespace settings::configfile {

inline constexpr char kGlobalSection[] = "GLOBALPARAMETER";
inline constexpr char kParameterSection[] = "PARAMETER";
inline constexpr char kBarColorSection[] = "BARCOLOR";
inline constexpr char kExpandBoardSection[] = "EXPANDBOARD";

// The pause after taking the sequence lock before a unit-area exchange.
inline constexpr std::chrono::milliseconds kUnitAreaPause{20};

// "EXPANDBOARD_%02d_PARA" of unit n.
std::string UnitSection(int unit);

// The head's device type: BLOCK_INFO bytes 48..63 up to the first NUL, upper-cased.
// nullopt when the read failed.
std::optional<std::string> ReadDeviceType(headlink::CUSBChannel& link);

Colour ToColour(headlink::ColourValue value);
headlink::ColourValue FromColour(Colour colour);

// `pattern` with its "%s" replaced by `arg`.
std::string Fill(std::string_view pattern, std::string_view arg);
std::string UnitName(int unit);  // for the head-error messages

ConfigResult Refused(std::string text);
ConfigResult Succeeded(std::string text, std::string caption);
ConfigResult Failed(std::string_view first, std::string reason);

}  // namespace settings::configfile
