#pragma once
// The station's per-user settings file. It lives where the platform keeps a user's settings
// (on Linux $XDG_CONFIG_HOME/sensor-station/station.conf); STATION_SETTINGS_FILE names
// another file, so tests and a line's installation scripts can point a station elsewhere.
#include <QSettings>
#include <QString>
#include <memory>

namespace prefs {

inline constexpr const char* kSettingsFileVariable = "STATION_SETTINGS_FILE";

// The file the settings are read from and written to.
QString SettingsPath();

// The settings in INI form at SettingsPath(); never null. Writes reach the file when the
// object is destroyed or synced.
std::unique_ptr<QSettings> OpenSettings();

}  // namespace prefs
