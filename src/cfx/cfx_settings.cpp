/*
 * Reads the publisher settings through prefs::OpenSettings, trimming each text value. The password
 * comes from the environment variable whenever it is set, even empty, and otherwise from the
 * password file. A problem with that file lands in CfxConfig::problem rather than failing the
 * load.
 */
#include "cfx/cfx_settings.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "prefs/station_settings.h"

namespace cfx {

QString CfxConfig::Describe() const {
    return (user.isEmpty() ? QString() : user + QLatin1Char('@')) + broker + QLatin1Char(' ') +
           address;
}

QString PasswordFilePath() {
    const auto s = prefs::OpenSettings();
    const QString named = s->value(QStringLiteral("cfx/passwordFile")).toString().trimmed();
    if (!named.isEmpty()) return named;
    return QFileInfo(prefs::SettingsPath()).absolutePath() + QStringLiteral("/cfx-password");
}

// A missing file is not a problem: empty password, true. Only the first line is read, capped by
// the 4096 limit, and trimmed.
bool ReadPasswordFile(const QString& path, QString* password, QString* problem) {
    password->clear();
    const QFileInfo info(path);
    if (!info.exists()) return true;
    // Like ~/.pgpass: a file others may read is not used.
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
        *problem = QStringLiteral(
                       "%1 may be read by others (chmod 600 it); the password in it is not used")
                       .arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *password = QString::fromUtf8(file.readLine(4096)).trimmed();
    return true;
}

CfxConfig LoadCfxConfig() {
    const auto s = prefs::OpenSettings();
    CfxConfig c;
    c.handle = s->value(QStringLiteral("cfx/handle")).toString().trimmed();
    c.broker = s->value(QStringLiteral("cfx/broker")).toString().trimmed();
    c.address = s->value(QStringLiteral("cfx/address")).toString().trimmed();
    c.user = s->value(QStringLiteral("cfx/user")).toString().trimmed();
    bool ok = false;
    const int every = s->value(QStringLiteral("cfx/heartbeatSeconds"), 60).toInt(&ok);
    // A value that is not a number falls back to 60; numbers are clamped, so 0 becomes 1 and 900
    // becomes 300.
    c.heartbeatSeconds = ok ? std::clamp(every, 1, 300) : 60;
    if (qEnvironmentVariableIsSet(kPasswordVariable))
        c.password = qEnvironmentVariable(kPasswordVariable);
    else
        ReadPasswordFile(PasswordFilePath(), &c.password, &c.problem);
    return c;
}

}  // namespace cfx
