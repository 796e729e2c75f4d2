#include "prefs/station_settings.h"

#include <QDir>
#include <QStandardPaths>

namespace prefs {

QString SettingsPath() {
    const QString chosen = qEnvironmentVariable(kSettingsFileVariable);
    if (!chosen.isEmpty()) return chosen;
    // GenericConfigLocation does not depend on the application's name being set yet.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sensor-station/station.conf");
}

std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(SettingsPath(), QSettings::IniFormat);
}

}  // namespace prefs
