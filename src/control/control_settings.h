#pragma once
// The control port's station-level settings (section [control] of the per-user settings file):
//   listen=127.0.0.1:7070   the JSON port (off when unset); STATION_CONTROL_LISTEN (--control)
//                           sets it for one run
//   modbus=127.0.0.1:1502   the Modbus TCP server (off when unset)
//   bins=PASS=1,FAIL=2,...  the bins (see bins.h)
//   token=FILE              where the token is kept (default: control-token beside the
//                           settings file); STATION_CONTROL_TOKEN instead, for one run
// A port on any address other than this computer's own (127.0.0.1, ::1, localhost) must be
// written out, and then needs a token, which every client gives in its hello. The token is a
// secret: it is read like the line database's password (a file only its owner can read, or
// the environment), never stored in the settings and never shown.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

#include "control/bins.h"

namespace control {

inline constexpr const char* kListenVariable = "STATION_CONTROL_LISTEN";
inline constexpr const char* kTokenVariable = "STATION_CONTROL_TOKEN";

struct Endpoint {
    QHostAddress address;
    quint16 port = 0;
    bool Loopback() const { return address.isLoopback(); }
    QString Text() const;  // "127.0.0.1:7070", "[::1]:7070"
};

// "127.0.0.1:7070", "[::1]:7070", "localhost:7070", "0.0.0.0:7070" or a port alone (this
// computer). Nothing, with why, for anything else (a host name, port 0, no port).
std::optional<Endpoint> ParseEndpoint(const QString& text, QString* error, bool english = true);

struct ControlSettings {
    std::optional<Endpoint> listen;  // the JSON port; none: off
    std::optional<Endpoint> modbus;  // the Modbus server; none: off
    QByteArray token;                // needed in the hello when not empty
    Bins bins;
    QStringList problems;            // settings not used, and why
};

// From the settings file and the environment; problems in the station's language.
ControlSettings LoadControlSettings(bool english = true);

// The token from the environment or the file (a file others may read is refused, as libpq
// refuses such a ~/.pgpass). Empty, with why, when there is none.
QByteArray ReadToken(const QString& file, QString* error, bool english = true);
// The token file when control/token names none.
QString DefaultTokenFile();

}  // namespace control
