#pragma once
// The CFX publisher's settings, under cfx/ in the per-user settings file: the station's CFX
// handle, the broker's address (amqp:// or amqps:// for TLS), the target address on it, the
// user and how often a heartbeat goes out. The password is never kept there: it comes from
// STATION_CFX_PASSWORD or from a file only its owner may read.
#include <QString>

namespace cfx {

inline constexpr const char* kPasswordVariable = "STATION_CFX_PASSWORD";

struct CfxConfig {
    QString handle;             // cfx/handle, e.g. plant.line3.touchtest.st07
    QString broker;             // cfx/broker, e.g. amqp://broker.line:5672 or amqps://...
    QString address;            // cfx/address, the node messages go to
    QString user;               // cfx/user; empty: an anonymous login
    QString password;           // never from the settings file
    int heartbeatSeconds = 60;  // cfx/heartbeatSeconds, 1..300 (CFX asks for at most 5 minutes)
    // Why a part of the configuration was not used (a password file others may read, ...).
    QString problem;
    bool Configured() const { return !handle.isEmpty() && !broker.isEmpty() && !address.isEmpty(); }
    bool Tls() const { return broker.startsWith(QLatin1String("amqps://"), Qt::CaseInsensitive); }
    // "user@broker address", for messages (never the password).
    QString Describe() const;
};

// The configuration from the settings file, the environment and the password file.
CfxConfig LoadCfxConfig();

// The password file: cfx/passwordFile, else cfx-password beside the settings file.
QString PasswordFilePath();
// Reads a password file. False with `problem` set when it cannot be read or others may read
// it (then it is not used); true with an empty password when there is no file.
bool ReadPasswordFile(const QString& path, QString* password, QString* problem);

}  // namespace cfx
